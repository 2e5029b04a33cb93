#pragma once

#include "script/forms/TFunctionParamsForm.h"
#include "script/forms/TTesterForm.h"

#include <string>

class QWidget;

namespace kalvoris {

class TLocalizator;
class TSerieFunction;
class TVariantList;

// The script's windows as the main window's commands and chart open them: one call each, modal,
// the window freed when it closes.

// The script editor over the project's script file name, project file name and script text
// (lines joined with CR LF). Saves change the file name and the text; the caller hands the
// text to the interpreter afterwards.
void ShowScriptEditor(QWidget* parent, TLocalizator& localizator, std::string& scriptFileName,
                      const std::string& projectFileName, std::string& scriptText);

// The global variables editor; true when OK wrote the rows back into variables.
bool ShowGlobalVariables(QWidget* parent, TVariantList& variables, TLocalizator& localizator);

// The tester window, prepared and shown modally; the caller sets the testing mode around it.
// open points at the window while it is shown, for the end of a test to reach it.
void ShowTester(QWidget* parent, const TesterWindowContext& context, TTesterForm*& open);

// The parameter dialog of indicator; true after OK (its values written, and the first time its
// output group, series, chart lines and menu items created, all under the series lock).
bool ShowIndicatorDialog(QWidget* parent, TSerieFunction& indicator,
                         const IndicatorDialogContext& context);

} // namespace kalvoris
