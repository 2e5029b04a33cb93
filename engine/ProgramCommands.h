#pragma once

#include "core/services/ProjectHost.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalvoris {

class CommandWindow;
class Engine;
enum class MessageKind;
struct UnreadFile;

// The main window's commands of the "Файл", "Скрипт", "Настройки" and "Справка" menus, the
// window title, the reconfiguration around a change of the data set-up, and the program's
// start-up and shut-down, over the headless engine. Everything runs on the main thread; the
// window's part is reached through CommandWindow, questions and message boxes through the
// engine's services. It is also the project host that opening and saving a project use.
class ProgramCommands : public ProjectHost {
public:
    // The application settings file, the help file and the default project lie in programFolder.
    ProgramCommands(Engine& engine, CommandWindow& window, std::string programFolder);
    ProgramCommands(const ProgramCommands&) = delete;
    ProgramCommands& operator=(const ProgramCommands&) = delete;

    // The window the commands reach from now on; a test puts a double of the main window's in
    // its place. The window outlives the commands or the next SetWindow.
    void SetWindow(CommandWindow& window) { window_ = &window; }

    // The fixed part of the main window's title.
    static constexpr const char* ProgramTitle = "Kalvoris 2.2";
    static constexpr const char* HelpFileName = "Kalvoris 1.4.html";
    static constexpr const char* DefaultProjectFileName = "NewProject.ini";
    static constexpr const char* DefaultDataFileName = "data.txt";
    static constexpr const char* DefaultScriptFileName = "NewScript.txt";

    // "Kalvoris 2.2 - ID:<system id>" and the short and long legs' codes.
    std::string TitleText() const;
    void UpdateTitle();

    // The sequence around a change of the data set-up: the chart timer off, every terminal but
    // QUIK disconnected, the market data paused (and the quotes held), the script stopped. Returns
    // whether the script was running.
    bool BeginReconfiguration(bool holdQuotes);
    void EndReconfiguration(bool holdQuotes, bool scriptWasRunning, bool notice);
    void ShowRealTimeNotice();

    // "Скрипт"
    bool ScriptRunning() const;
    void StartScript();
    void StopScript();
    // Stops the script only when it runs (for a window's work, a project opened, the script's own
    // end); returns whether it ran.
    bool StopScriptIfRunning();
    void CodeEditor();
    void GlobalVariablesEditor();
    void TestScript();

    // "Настройки"
    void CommonSettings();
    void InstrumentSettings();

    // "Файл"
    void NewProject();
    void LoadProject();
    void SaveProject();
    void ClearData();
    void LoadData();
    void SaveData();
    void Exit();

    // "Справка"
    void OpenHelp();

    // The start-up from the application settings to the title; a step that throws is shown in an
    // error box and the steps after it still run.
    void StartUp();
    // The shut-down: names and saves an unnamed project on request, saves the project, script,
    // data, application settings and log, then disconnects every terminal and ends every worker.
    void ShutDown();

    // The script text, lines joined with CR LF.
    const std::string& ScriptText() const { return scriptText_; }

    // ProjectHost
    int ChartTimerInterval() const override;
    void SetChartTimerInterval(int intervalMs) override;
    bool ChartTimerEnabled() const override;
    void SetChartTimerEnabled(bool enabled) override;
    void SetScriptText(const std::string& text) override;
    void DisconnectTerminalsButQuik() override;
    void ResetQuikTables(std::uint8_t historySource) override;

private:
    std::string Text(const std::string& key) const;
    bool Ask(const std::string& text);
    void Show(MessageKind kind, const std::string& text);
    std::string ProjectFolder() const;
    std::string LogFileName() const;
    void ResumeScriptIfItRan(bool wasRunning);
    void SuspendScriptThread();
    void BlankProject();
    // The data or script file of a project saved into its folder: a name asked for when there is
    // none; a file elsewhere moves beside the project unless that would write over another file
    // the user keeps.
    void PlaceBesideProject(std::string& fileName, std::vector<UnreadFile>& unread,
                            const char* notificationKey, const char* questionKey,
                            const char* defaultName);
    // For a file with no name yet: asks whether to save it and, if so, for its name in the
    // project's folder. A file chosen there may be written over even when it failed to read.
    void AskFileName(std::string& fileName, std::vector<UnreadFile>& unread,
                     const char* notificationKey, const char* questionKey, const char* defaultName);
    bool SaveScriptFile();
    bool SaveData(bool lockSeries);
    // Writes the log to the open project's log file, reading that file first when the log is not
    // yet the project's; a failed write is reported.
    void SaveLog();
    // Makes the log the open project's once its file exists: the project's log file is read and
    // the lines logged since the log last changed hands follow its lines; from then on every line
    // is written to it. A log file that cannot be read whole is never written.
    void BindLog();
    // The log of the project about to be opened or made: the lines shown so far stay in the file
    // of the project they belong to.
    void StartNewLog();
    void OpenStartProject();
    void LoadStartProject();
    void NameUnsavedProject();
    // Saves the open project as the window's close does: a named one with its script, data,
    // application settings and log; an unnamed one only once the user has named it.
    void SaveOpenProject();
    // Whether the file reads as a project: one that does not would be read as defaults, which the
    // next save would write over it.
    static bool ReadsAsProject(const std::string& path);
    void NameUnsavedFile(std::string& fileName, std::vector<UnreadFile>& unread,
                         const char* notificationKey, const char* questionKey,
                         const char* defaultName);

    Engine& engine_;
    CommandWindow* window_;
    std::string programFolder_;
    std::string scriptText_;
    // The project whose log file has been read into the log and gets its lines; none before.
    std::optional<std::string> logProject_;
};

} // namespace kalvoris
