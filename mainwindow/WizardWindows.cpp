/*
 * Connects the main commands' window hooks to the start dialog, the wizard selection and the two
 * project wizards. Each hook builds a fresh WizardContext from the engine when it runs, so a
 * dialog sees the engine's services, settings, terminal availability and Ostrix entries as they
 * stand at that moment. The lambdas hold the engine by reference and the owner widget by pointer,
 * so both must outlive the hooks.
 */
#include "mainwindow/WizardWindows.h"

#include "engine/Engine.h"
#include "engine/TerminalConnections.h"
#include "project/OpenProject.h"
#include "project/ProjectObjects.h"
#include "project/forms/ProjectWizards.h"

namespace kalvoris {

namespace {

WizardContext ContextOf(Engine& engine, const std::string& programFolder) {
    WizardContext context(engine.Services(), engine.Structure(), engine.Settings(),
                          engine.GlobalVariables());
    context.Localizator = &engine.Localizator();
    // The wizard asks the terminals through these entries; without any of them it lists none.
    const exchange::OstrixLibrary& ostrix = engine.Ostrix();
    const bool wizardEntries = ostrix.GetActiveTerminalList && ostrix.SetRelation &&
                               ostrix.DeleteRelation && ostrix.SetCommand && ostrix.GetReply &&
                               ostrix.GetExtendedReply;
    context.Ostrix = wizardEntries ? &engine.Ostrix() : nullptr;
    context.ProgramFolder = programFolder;
    // Opens the chosen path into the engine's project under the engine's locks.
    context.OpenProject = [&engine](const std::string& path) {
        return OpenProject(path, engine.Project(), engine.Locks());
    };
    // Copies each availability flag as a bool; the size of TerminalAvailable sets how many flags
    // are read.
    for (std::size_t i = 0; i < context.TerminalAvailable.size(); ++i)
        context.TerminalAvailable[i] = engine.Flags().Available[i] != 0;
    return context;
}

} // namespace

void BindWizardWindows(MainCommands::Windows& windows, QWidget* owner, Engine& engine,
                       const std::string& programFolder) {
    windows.StartDialog = [owner, &engine, programFolder](const std::vector<std::string>& recent,
                                                          bool newAllowed, int& choice) {
        // The dialog's choice goes back through the out parameter, and its path is the hook's
        // result.
        const StartDialogResult result =
            ShowStartDialog(owner, ContextOf(engine, programFolder), recent, newAllowed);
        choice = result.Choice;
        return result.Path;
    };
    windows.ChooseWizard = [owner, &engine, programFolder] {
        return ShowProjectWizardSelection(owner, ContextOf(engine, programFolder));
    };
    windows.Wizard = [owner, &engine, programFolder](int wizard) {
        // Index 0 runs the arbitrage wizard and 1 the pair-trading wizard; any other index does
        // nothing.
        if (wizard == 0)
            RunArbitrageWizard(owner, ContextOf(engine, programFolder));
        else if (wizard == 1)
            RunPairTradingWizard(owner, ContextOf(engine, programFolder));
    };
}

} // namespace kalvoris
