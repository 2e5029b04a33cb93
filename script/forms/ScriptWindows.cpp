/*
 * Each function builds its form on the stack, prepares it and runs it modally, so the window is
 * destroyed when the call returns.
 */
#include "script/forms/ScriptWindows.h"

#include "script/forms/TCodeEditorForm.h"
#include "script/forms/TGlobalVariablesEditorForm.h"

namespace kalvoris {

void ShowScriptEditor(QWidget* parent, TLocalizator& localizator, std::string& scriptFileName,
                      const std::string& projectFileName, std::string& scriptText) {
    TCodeEditorForm form(localizator, scriptFileName, projectFileName, scriptText, parent);
    form.PrepareEditor();
    form.exec();
}

bool ShowGlobalVariables(QWidget* parent, TVariantList& variables, TLocalizator& localizator) {
    TGlobalVariablesEditorForm form(variables, localizator, parent);
    form.LoadVariables();
    return form.exec() == QDialog::Accepted;
}

void ShowTester(QWidget* parent, const TesterWindowContext& context, TTesterForm*& open) {
    TTesterForm form(context, parent);
    form.PrepareTester();
    open = &form;
    // The guard clears open on the way out, also when exec throws, so the caller's pointer never
    // outlives the form.
    struct Closed {
        TTesterForm*& open;
        ~Closed() { open = nullptr; }
    } closed{open};
    form.exec();
}

bool ShowIndicatorDialog(QWidget* parent, TSerieFunction& indicator,
                         const IndicatorDialogContext& context) {
    int result = 0;
    TFunctionParamsForm form(context, parent);
    form.BuildParamFrames(indicator, result);
    form.exec();
    // The result comes from the value handed to BuildParamFrames, not from exec's return code.
    return result == 1;
}

} // namespace kalvoris
