#pragma once

#include "engine/CommandWindow.h"
#include "engine/ProgramCommands.h"

#include <QObject>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QTextEdit;
class QTimer;

namespace kalvoris {

class Engine;
class TSplashScreenForm;
class TTesterForm;

// The menus that hold the program's commands.
enum class CommandMenu { File, Script, Settings, Help };

// One command of the menus: its action's name (the key of its texts in the language files), its
// built-in caption, its menu, whether a separator comes before it, and what it runs.
struct MenuCommand {
    const char* Name;
    const char* Caption;
    CommandMenu Menu;
    bool NewGroup;
    void (ProgramCommands::*Run)();
};

// Every command of the four menus, each menu's in its order.
extern const std::array<MenuCommand, 15> kMenuCommands;

// The main window's side of the program's commands: makes the actions of the "Файл", "Скрипт",
// "Настройки" and "Справка" menus from kMenuCommands, each running its ProgramCommands member,
// and gives the commands what they need of the window: the chart timer "Timer", the log
// "LogMemo", the caption, file dialogs, the splash window and the windows of the settings, the
// script and the wizards, each opened by its own override straight on its form.
//
// The main form derives from it for what only the form has: the start language, the connection
// actions of the terminals found and its message log.
//
//   MainCommands commands(mainWindow, engine, programFolder);
//   commands.AddActions(CommandMenu::File, *fileMenu);   // and the other three menus
//   commands.EnableActions();
//   commands.Program().StartUp();   // the shut-down: commands.Program().ShutDown()
class MainCommands : public QObject, public CommandWindow {
    Q_OBJECT
public:
    MainCommands(QMainWindow& window, Engine& engine, std::string programFolder);
    ~MainCommands() override;

    ProgramCommands& Program() { return program_; }

    // Adds the menu's commands to it as actions of the window, each running its command.
    void AddActions(CommandMenu menu, QMenu& into);
    // The script's start action on and its stop action off.
    void EnableActions();
    // A command's action by its name; null before AddActions made it.
    QAction* Action(const char* name) const;
    // Tells the tester window, while it is open, that its test has finished.
    void TestFinished();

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
    void SetLogProject(const std::string& projectFileName) override;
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
    QTimer* ChartTimer() const;

    QMainWindow& window_;
    Engine& engine_;
    const std::string programFolder_;
    ProgramCommands program_;
    std::unique_ptr<TSplashScreenForm> splash_;
    // The tester window while it is open.
    TTesterForm* openTester_ = nullptr;
};

} // namespace kalvoris
