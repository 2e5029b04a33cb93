#pragma once

#include "engine/CommandWindow.h"
#include "engine/ProgramCommands.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMainWindow;
class QPlainTextEdit;
class QTextEdit;
class QTimer;

namespace kalvoris {

class Engine;
class TSplashScreenForm;

// The main window's side of the program's commands: binds the actions of the "Файл", "Скрипт",
// "Настройки" and "Справка" menus (found by their names) to ProgramCommands and gives the commands
// what they need of the window: the chart timer "Timer", the log "LogMemo", the caption, file
// dialogs, the splash window and the windows of the settings, the script and the wizards.
//
// Each of those windows is reached through one function of Windows; an action whose window is
// not there stays disabled.
//
//   MainCommands commands(mainWindow, engine, programFolder);
//   commands.SetWindows(windows);   // as they exist
//   commands.BindActions();
//   commands.Program().StartUp();   // the shut-down: commands.Program().ShutDown()
class MainCommands : public QObject, public CommandWindow {
    Q_OBJECT
public:
    struct Windows {
        // On OK: the settings written, the time frame and system id in the two places.
        std::function<void(int& timeFrame, int& systemId)> CommonSettings;
        // 1 when the copy was accepted.
        std::function<int(TradingStructure& copy)> InstrumentSettings;
        std::function<void(std::string& scriptText, std::string& scriptFileName,
                           std::string& projectFileName)>
            CodeEditor;
        std::function<void(TVariantList& variables)> GlobalVariables;
        std::function<void()> Tester;
        // 0 arbitrage, 1 pair trading, -1 none.
        std::function<int()> ChooseWizard;
        std::function<void(int wizard)> Wizard;
        std::function<std::string(const std::vector<std::string>& recent, bool newAllowed,
                                  int& choice)>
            StartDialog;
        // The file dialogs; null: Qt's.
        std::function<std::string(bool save, const FileDialogRequest& request)> FileDialog;
        // The language chosen at start-up, and the connection actions of the terminals found.
        std::function<void()> ApplyStartLanguage;
        std::function<void()> ShowAvailableTerminals;
        // The message log's lines and their replacement (scrolled to the end); null: the
        // window's "LogMemo" as it stands.
        std::function<std::vector<std::string>()> LogLines;
        std::function<void(const std::vector<std::string>& lines)> SetLogLines;
    };

    MainCommands(QMainWindow& window, Engine& engine, std::string programFolder);
    ~MainCommands() override;

    ProgramCommands& Program() { return program_; }

    void SetWindows(Windows windows);
    // The windows as they stand, to replace one of them (then EnableActions).
    Windows& CurrentWindows() { return windows_; }
    // Connects every action of the four menus that the window holds to its command, then
    // EnableActions. A window that calls the commands from handlers of its own only enables.
    void BindActions();
    // The script's start action on and its stop action off; the actions of windows not there off.
    void EnableActions();

    // CommandWindow
    bool ChartTimerEnabled() const override;
    void SetChartTimerEnabled(bool enabled) override;
    int ChartTimerInterval() const override;
    void SetChartTimerInterval(int intervalMs) override;
    std::string OpenFileDialog(const FileDialogRequest& request) override;
    std::string SaveFileDialog(const FileDialogRequest& request) override;
    void SetScriptActions(bool startEnabled, bool stopEnabled) override;
    void SetTitle(const std::string& title) override;
    std::vector<std::string> LogLines() const override;
    void SetLogLines(const std::vector<std::string>& lines) override;
    void ApplyStartLanguage() override;
    void ShowSplash() override;
    void CloseSplash() override;
    void ShowAvailableTerminals() override;
    void ShowCommonSettings(int& timeFrame, int& systemId) override;
    int ShowInstrumentSettings(TradingStructure& copy) override;
    void ShowCodeEditor(std::string& scriptText, std::string& scriptFileName,
                        std::string& projectFileName) override;
    void ShowGlobalVariables(TVariantList& variables) override;
    void ShowTester() override;
    bool WizardsAvailable() const override;
    int ChooseWizard() override;
    void ShowWizard(int wizard) override;
    std::string ShowStartDialog(const std::vector<std::string>& recentProjects,
                                bool newProjectAllowed, int& choice) override;
    bool OpenDocument(const std::string& path) override;
    void CloseWindow() override;

    TSplashScreenForm* Splash() const { return splash_.get(); }

private:
    QAction* Action(const char* name) const;
    void Bind(const char* name, void (ProgramCommands::*command)());
    void UpdateWindowActions();
    QTimer* ChartTimer() const;

    QMainWindow& window_;
    Engine& engine_;
    ProgramCommands program_;
    Windows windows_;
    std::unique_ptr<TSplashScreenForm> splash_;
};

} // namespace kalvoris
