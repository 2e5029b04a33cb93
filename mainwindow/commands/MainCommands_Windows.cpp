// The modal windows of the program's commands, each opened straight on its form.
#include "mainwindow/commands/MainCommands.h"

#include "engine/Engine.h"
#include "engine/TerminalConnections.h"
#include "project/files/OpenProject.h"
#include "project/files/ProjectObjects.h"
#include "project/forms/ProjectWizards.h"
#include "project/forms/SettingsDialogs.h"
#include "script/forms/ScriptWindows.h"
#include "script/forms/TTesterForm.h"

#include <QMainWindow>

namespace kalvoris {

namespace {

// Copies TerminalKindCount availability flags from the engine; any nonzero flag counts as offered.
TerminalAvailability AvailabilityOf(Engine& engine) {
    TerminalAvailability result;
    for (std::size_t code = 0; code < TerminalKindCount; ++code)
        result.offered[code] = engine.Flags().Available[code] != 0;
    return result;
}

// Builds a fresh context on each call, so every dialog sees the engine's current structure,
// settings and flags. The OpenProject callback captures the engine by reference and is usable only
// while the engine lives.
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
    context.OpenProject = [&engine](const std::string& path) {
        return OpenProject(path, engine.Project(), engine.Locks());
    };
    // Sized by the context's own array rather than by TerminalKindCount as in AvailabilityOf.
    for (std::size_t i = 0; i < context.TerminalAvailable.size(); ++i)
        context.TerminalAvailable[i] = engine.Flags().Available[i] != 0;
    return context;
}

} // namespace

void MainCommands::ShowCommonSettings(int& timeFrame, int& systemId) {
    ShowCommonSettingsDialog(&window_, engine_.Localizator(), engine_.Services(),
                             engine_.Structure(), engine_.Settings(), program_, timeFrame,
                             systemId);
}

// Turns the dialog's bool into the int that CommandWindow expects: 1 when accepted, 0 otherwise.
int MainCommands::ShowInstrumentSettings(TradingStructure& copy) {
    return ShowTradeInstrumentDialog(&window_, engine_.Localizator(), AvailabilityOf(engine_), copy,
                                     engine_.Settings())
               ? 1
               : 0;
}

void MainCommands::ShowCodeEditor(std::string& scriptText, std::string& scriptFileName,
                                  std::string& projectFileName) {
    // The dialog takes its arguments in a different order from this method: file name, project
    // file name, then the script text.
    ShowScriptEditor(&window_, engine_.Localizator(), scriptFileName, projectFileName, scriptText);
}

void MainCommands::ShowGlobalVariables(TVariantList& variables) {
    kalvoris::ShowGlobalVariables(&window_, variables, engine_.Localizator());
}

// Handing over openTester_ is what lets TestFinished reach the tester window while it is open.
void MainCommands::ShowTester() {
    kalvoris::ShowTester(&window_,
                         TesterWindowContext{engine_.Tester(), engine_.Series(),
                                             engine_.Structure(), engine_.Locks(), engine_.Script(),
                                             engine_.Services(), engine_.Localizator()},
                         openTester_);
}

// Does nothing when no tester window is open.
void MainCommands::TestFinished() {
    if (openTester_ != nullptr)
        openTester_->TestFinished();
}

bool MainCommands::WizardsAvailable() const {
    return true;
}

int MainCommands::ChooseWizard() {
    return ShowProjectWizardSelection(&window_, ContextOf(engine_, programFolder_));
}

// 0 runs the arbitrage wizard and 1 the pair-trading wizard; any other value runs none. Each call
// builds its own context.
void MainCommands::ShowWizard(int wizard) {
    if (wizard == 0)
        RunArbitrageWizard(&window_, ContextOf(engine_, programFolder_));
    else if (wizard == 1)
        RunPairTradingWizard(&window_, ContextOf(engine_, programFolder_));
}

std::string MainCommands::ShowStartDialog(const std::vector<std::string>& recentProjects,
                                          bool newProjectAllowed, int& choice) {
    // Fills choice from the dialog result and returns the chosen path.
    const StartDialogResult result = kalvoris::ShowStartDialog(
        &window_, ContextOf(engine_, programFolder_), recentProjects, newProjectAllowed);
    choice = result.Choice;
    return result.Path;
}

} // namespace kalvoris
