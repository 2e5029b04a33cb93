/*
 * Carries out the main window's script, help and title commands and the pause around a change of
 * the data set-up, over the engine's objects and the window reached through window_.
 * BeginReconfiguration and EndReconfiguration form a pair: the first turns the chart timer off,
 * disconnects every terminal but QUIK, pauses the DDE tables and then the MT updates, may enter
 * QuotesLock and stops the script; the second undoes these in reverse order. The script runs and
 * stops by resuming and suspending the engine's script thread. The editors and the tester stop a
 * running script first and resume it afterwards.
 */
#include "engine/ProgramCommands.h"

#include "core/marketdata/quik/QuikTableHandlers.h"
#include "core/services/MainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradingStructure.h"
#include "engine/CommandWindow.h"
#include "engine/Engine.h"
#include "engine/ScriptPassStop.h"
#include "engine/TerminalConnections.h"
#include "project/localization/MainFormTexts.h"
#include "script/ScriptThread.h"
#include "script/TCInterp.h"

#include <filesystem>

namespace kalvoris {

ProgramCommands::ProgramCommands(Engine& engine, CommandWindow& window, std::string programFolder)
    : engine_(engine), window_(&window), programFolder_(std::move(programFolder)) {}

std::string ProgramCommands::Text(const std::string& key) const {
    return engine_.Texts().Text(key);
}

bool ProgramCommands::Ask(const std::string& text) {
    return engine_.Services().AskYesNo(text);
}

void ProgramCommands::Show(MessageKind kind, const std::string& text) {
    engine_.Services().ShowMessage(kind, text);
}

// With no project file name the program folder is used; otherwise the folder part of the project's
// path, so "C:/p/a.ini" gives "C:/p".
std::string ProgramCommands::ProjectFolder() const {
    const std::string& project = engine_.Settings().ProjectFileName;
    if (project.empty())
        return programFolder_;
    return std::filesystem::path(project).parent_path().string();
}

std::string ProgramCommands::TitleText() const {
    const TradingStructure& structure = engine_.Structure();
    // With ID 7, short legs A and B and long leg C this builds "Kalvoris 2.2 - ID:7 - [A, B - C]".
    // With no long legs it builds "... - [A, B]". With no instruments at all it stops after the
    // ID.
    std::string title = std::string(ProgramTitle) + " - ID:" + std::to_string(structure.SystemID);
    if (structure.Instruments.Count == 0)
        return title;
    const auto codes = [](const DynArray<TradeInstrument*>& legs) {
        std::string joined;
        for (int i = 0; i < legs.Count; ++i) {
            if (i > 0)
                joined += ", ";
            joined += legs.Items[i]->SecCode;
        }
        return joined;
    };
    title += " - [" + codes(structure.ShortLegs);
    // The " - " separator appears only when both sides have legs, so one-sided structures show
    // just one list of codes.
    if (structure.ShortLegs.Count > 0 && structure.LongLegs.Count > 0)
        title += " - ";
    title += codes(structure.LongLegs) + "]";
    return title;
}

void ProgramCommands::UpdateTitle() {
    window_->SetTitle(TitleText());
}

bool ProgramCommands::BeginReconfiguration(bool holdQuotes) {
    SharedLocks& locks = engine_.Locks();
    if (window_->ChartTimerEnabled())
        window_->SetChartTimerEnabled(false);
    engine_.Connections().DisconnectAllButQuik();
    // The DDE tables are paused before the MT updates, and EndReconfiguration resumes them in the
    // opposite order, so the two pauses nest.
    BeginPause(locks.DDETablesLock, locks.DDETablesPaused);
    BeginPause(locks.MTUpdateLock, locks.MTUpdatePaused);
    // QuotesLock is entered here and left in EndReconfiguration, so the caller must pass the same
    // holdQuotes to both calls.
    if (holdQuotes)
        locks.QuotesLock.Enter();
    // The returned flag is what EndReconfiguration expects as scriptWasRunning.
    const bool wasRunning = ScriptRunning();
    if (wasRunning)
        StopScript();
    return wasRunning;
}

void ProgramCommands::EndReconfiguration(bool holdQuotes, bool scriptWasRunning, bool notice) {
    SharedLocks& locks = engine_.Locks();
    // The QUIK handlers are set to cleared 0 and waiting 1 while the quotes and both pauses are
    // still held.
    engine_.QuikHandlers().SetQuikTablesCleared(0);
    engine_.QuikHandlers().SetQuikTablesWaiting(1);
    if (holdQuotes)
        locks.QuotesLock.Leave();
    EndPause(locks.MTUpdateLock, locks.MTUpdatePaused);
    EndPause(locks.DDETablesLock, locks.DDETablesPaused);
    // No lock is held while a box waits for an answer: the market data goes on meanwhile, and a
    // close on a signal must not wait for a box. The script resumes once the notice is read.
    if (notice)
        ShowRealTimeNotice();
    if (scriptWasRunning)
        StartScript();
    // The chart timer is turned back on only when ChartUpdateMode is 1, whatever its state was
    // before BeginReconfiguration.
    if (engine_.Settings().ChartUpdateMode == 1)
        window_->SetChartTimerEnabled(true);
}

void ProgramCommands::ShowRealTimeNotice() {
    Show(MessageKind::Information, Text("RS_Real_Time_Conditions") + "\n" +
                                       Text("RS_Real_Time_Cond1") + "\n" +
                                       Text("RS_Real_Time_Cond2"));
}

bool ProgramCommands::ScriptRunning() const {
    ScriptThread* thread = engine_.Script();
    // Before Start there is no thread, so the script never counts as running then.
    return thread != nullptr && !thread->Suspended();
}

void ProgramCommands::StartScript() {
    // Both script actions are turned off while the change is under way. The call at the end leaves
    // the opposite pair to the one StopScript leaves.
    window_->SetScriptActions(false, false);
    ScriptThread* thread = engine_.Script();
    if (thread != nullptr && thread->Suspended()) {
        // ScriptEvent is reset before Resume, so the resumed thread starts from an unset event.
        engine_.Locks().ScriptEvent.Reset();
        thread->Resume();
    }
    // The log line is written even when there is no thread or it was already running.
    engine_.Services().AddLogLine(Text("RS_Script_Run"));
    window_->SetScriptActions(false, true);
}

void ProgramCommands::SuspendScriptThread() {
    ScriptThread* thread = engine_.Script();
    if (thread == nullptr)
        return;
    SharedLocks& locks = engine_.Locks();
    // A pass that loops would hold ScriptLock for ever; while the lock is awaited, the pass's
    // synchronised calls are served, so one that waits for the main thread finishes too.
    RequestScriptPassStop(engine_.Interpreter(), true);
    // ScriptLock is taken only after the stop request. The stop request is withdrawn before the
    // lock is released, so a later resume starts with no stop pending.
    locks.ScriptLock.Enter();
    thread->Suspend();
    RequestScriptPassStop(engine_.Interpreter(), false);
    locks.ScriptLock.Leave();
}

void ProgramCommands::StopScript() {
    window_->SetScriptActions(false, false);
    if (ScriptRunning())
        SuspendScriptThread();
    engine_.Services().AddLogLine(Text("RS_Stop_Script"));
    window_->SetScriptActions(true, false);
}

bool ProgramCommands::StopScriptIfRunning() {
    const bool wasRunning = ScriptRunning();
    if (wasRunning)
        StopScript();
    return wasRunning;
}

void ProgramCommands::ResumeScriptIfItRan(bool wasRunning) {
    if (wasRunning)
        StartScript();
}

void ProgramCommands::CodeEditor() {
    // The editor gets scriptText_ and the script file name by reference and may change either one.
    const bool wasRunning = StopScriptIfRunning();
    ProjectSettings& settings = engine_.Settings();
    const std::string textBefore = scriptText_;
    const std::string fileBefore = settings.ScriptFileName;
    window_->ShowCodeEditor(scriptText_, settings.ScriptFileName, settings.ProjectFileName);
    // The editor saved a script on purpose: the script file gets what is held now.
    if (scriptText_ != textBefore || settings.ScriptFileName != fileBefore)
        settings.UnreadScriptFiles.clear();
    // Whatever the editor did, the interpreter runs the text that is there now.
    SetScriptText(scriptText_);
    ResumeScriptIfItRan(wasRunning);
}

void ProgramCommands::GlobalVariablesEditor() {
    const bool wasRunning = StopScriptIfRunning();
    window_->ShowGlobalVariables(engine_.GlobalVariables());
    ResumeScriptIfItRan(wasRunning);
}

void ProgramCommands::TestScript() {
    const bool wasRunning = StopScriptIfRunning();
    SharedLocks& locks = engine_.Locks();
    // Test mode is 1 only while the tester window is open. It is back to 0 before the script is
    // resumed.
    locks.ScriptTestMode = 1;
    locks.ScriptEvent.Reset();
    window_->ShowTester();
    // A test the window left running ends here; the thread stays stopped.
    SuspendScriptThread();
    locks.ScriptTestMode = 0;
    ResumeScriptIfItRan(wasRunning);
}

int ProgramCommands::ChartTimerInterval() const {
    return window_->ChartTimerInterval();
}

void ProgramCommands::SetChartTimerInterval(int intervalMs) {
    window_->SetChartTimerInterval(intervalMs);
}

bool ProgramCommands::ChartTimerEnabled() const {
    return window_->ChartTimerEnabled();
}

void ProgramCommands::SetChartTimerEnabled(bool enabled) {
    window_->SetChartTimerEnabled(enabled);
}

void ProgramCommands::SetScriptText(const std::string& text) {
    scriptText_ = text;
    engine_.Interpreter().SetProgram(scriptText_);
    // An empty text leaves the thread marked as having no script.
    if (ScriptThread* thread = engine_.Script())
        thread->HasScriptText = !scriptText_.empty();
}

void ProgramCommands::DisconnectTerminalsButQuik() {
    engine_.Connections().DisconnectAllButQuik();
}

// The history source argument is not used here. Only the handlers' cleared and waiting flags are
// set, as in EndReconfiguration.
void ProgramCommands::ResetQuikTables(std::uint8_t) {
    // The history queue follows the structure's history source by itself.
    engine_.QuikHandlers().SetQuikTablesCleared(0);
    engine_.QuikHandlers().SetQuikTablesWaiting(1);
}

void ProgramCommands::Exit() {
    window_->CloseWindow();
}

void ProgramCommands::OpenHelp() {
    const std::string path = programFolder_ + "/" + HelpFileName;
    // The error_code overload keeps a failed check from throwing, so a path that cannot be checked
    // is reported as a missing help file.
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        Show(MessageKind::Error, Text("RS_Help_File_Absence"));
        return;
    }
    // A desktop without a viewer for the guide opens nothing: say where the guide is.
    if (!window_->OpenDocument(path))
        Show(MessageKind::Error, Text("RS_Help_Viewer_Absence") + "\n" + path);
}

} // namespace kalvoris
