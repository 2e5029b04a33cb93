#pragma once

#include "project/wizards/WizardContext.h"

#include <string>
#include <vector>

class QWidget;

namespace kalvoris {

// The doors of the main window's commands to the start dialog and the project wizards. Each
// shows its window modally over parent and returns when it has closed.

// The start dialog. Choice 1: a new project; 2: open Path (empty: nothing chosen). recent: the
// recent projects as full paths, most recent first (LoadLastProjects). newProjectEnabled false
// for "Открыть проект". Closing the dialog gives choice 2 and an empty path.
struct StartDialogResult {
    int Choice = 2;
    std::string Path;
};
StartDialogResult ShowStartDialog(QWidget* parent, const WizardContext& context,
                                  const std::vector<std::string>& recent,
                                  bool newProjectEnabled = true);

// The wizard selection: 0 arbitrage, 1 pair trading, -1 none.
int ShowProjectWizardSelection(QWidget* parent, const WizardContext& context);

// The wizards. True when a project was made and opened (the caller then refreshes the title and
// the trading panel); false when the user left without one.
bool RunArbitrageWizard(QWidget* parent, const WizardContext& context);
bool RunPairTradingWizard(QWidget* parent, const WizardContext& context);

// The selection, then the chosen wizard; false when none made a project.
bool RunProjectWizard(QWidget* parent, const WizardContext& context);

} // namespace kalvoris
