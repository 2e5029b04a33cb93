/*
 * Fills the commands' window hooks with lambdas that open the settings dialogs, the script editor,
 * the global variables window and the tester, each parented to owner. Each lambda reads the
 * engine's parts (localizator, structure, settings and the rest) at the moment it runs, not when
 * it is bound. The lambdas keep references to engine, services, chartTimer and openTester, so all
 * of these must outlive the hooks. The tester hook and the test-finished service share openTester.
 */
#include "mainwindow/DialogWindows.h"

#include "engine/Engine.h"
#include "engine/TerminalConnections.h"
#include "mainwindow/QtMainWindowServices.h"
#include "project/forms/SettingsDialogs.h"
#include "script/forms/ScriptWindows.h"
#include "script/forms/TTesterForm.h"

namespace kalvoris {

namespace {

// Copies the engine's per-kind availability flags, one per kind code from 0 to TerminalKindCount -
// 1, and any non-zero flag counts as offered.
TerminalAvailability AvailabilityOf(Engine& engine) {
    TerminalAvailability result;
    for (std::size_t code = 0; code < TerminalKindCount; ++code)
        result.offered[code] = engine.Flags().Available[code] != 0;
    return result;
}

} // namespace

void BindDialogWindows(MainCommands::Windows& windows, QWidget* owner, Engine& engine,
                       QtMainWindowServices& services, ProjectHost& chartTimer,
                       TTesterForm*& openTester) {
    windows.CommonSettings = [owner, &engine, &services, &chartTimer](int& timeFrame,
                                                                      int& systemId) {
        ShowCommonSettingsDialog(owner, engine.Localizator(), services, engine.Structure(),
                                 engine.Settings(), chartTimer, timeFrame, systemId);
    };
    // The dialog's true or false becomes the 1 or 0 the hook returns.
    windows.InstrumentSettings = [owner, &engine](TradingStructure& copy) {
        return ShowTradeInstrumentDialog(owner, engine.Localizator(), AvailabilityOf(engine), copy,
                                         engine.Settings())
                   ? 1
                   : 0;
    };
    windows.CodeEditor = [owner, &engine](std::string& scriptText, std::string& scriptFileName,
                                          std::string& projectFileName) {
        ShowScriptEditor(owner, engine.Localizator(), scriptFileName, projectFileName, scriptText);
    };
    windows.GlobalVariables = [owner, &engine](TVariantList& variables) {
        ShowGlobalVariables(owner, variables, engine.Localizator());
    };
    // The context is built anew on each call, so the tester window gets the engine's current
    // tester, series, structure, locks and script.
    windows.Tester = [owner, &engine, &services, &openTester] {
        ShowTester(owner,
                   TesterWindowContext{engine.Tester(), engine.Series(), engine.Structure(),
                                       engine.Locks(), engine.Script(), services,
                                       engine.Localizator()},
                   openTester);
    };
    // This replaces any OnTestFinished set on services before it. While no tester window is open,
    // the notice is dropped.
    services.OnTestFinished = [&openTester] {
        if (openTester != nullptr)
            openTester->TestFinished();
    };
}

} // namespace kalvoris
