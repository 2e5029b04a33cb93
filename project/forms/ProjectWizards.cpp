/*
 * Opens the start dialog and the project wizards modally and turns how they closed into plain
 * results. Each function builds its form on the stack and runs exec, ignoring its return value. It
 * then reads the outcome from the form after it closes. RunProjectWizard chains the selection to
 * one of the two wizards.
 */
#include "project/forms/ProjectWizards.h"

#include "project/forms/TPairTradingProjectWizardForm.h"
#include "project/forms/TProjectWizardForm.h"
#include "project/forms/TProjectWizardSelectionForm.h"
#include "project/forms/TWelcomeForm.h"

namespace kalvoris {

StartDialogResult ShowStartDialog(QWidget* parent, const WizardContext& context,
                                  const std::vector<std::string>& recent, bool newProjectEnabled) {
    TWelcomeForm form(parent, context.Localizator, recent, context.ProgramFolder,
                      newProjectEnabled);
    form.exec();
    return {form.Choice().Choice, form.Choice().Path};
}

int ShowProjectWizardSelection(QWidget* parent, const WizardContext& context) {
    TProjectWizardSelectionForm form(parent, context.Localizator, context.ProgramFolder);
    form.exec();
    return form.Choice();
}

bool RunArbitrageWizard(QWidget* parent, const WizardContext& context) {
    TProjectWizardForm form(parent, context);
    form.exec();
    // A wizard counts as done when it closed with its next step set to finish.
    return form.Wizard().NextIsFinish;
}

bool RunPairTradingWizard(QWidget* parent, const WizardContext& context) {
    TPairTradingProjectWizardForm form(parent, context);
    form.exec();
    return form.Wizard().NextIsFinish;
}

bool RunProjectWizard(QWidget* parent, const WizardContext& context) {
    switch (ShowProjectWizardSelection(parent, context)) {
    case 0:
        return RunArbitrageWizard(parent, context);
    case 1:
        return RunPairTradingWizard(parent, context);
    // -1, or any other choice, makes no project.
    default:
        return false;
    }
}

} // namespace kalvoris
