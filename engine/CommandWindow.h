#pragma once

#include <string>
#include <vector>

namespace kalvoris {

class TradingStructure;
class TVariantList;

// A file dialog's set-up: the filter as "Text files (*.txt)|*.txt", the extension added to a
// name typed without one, the proposed file (full path) or, without one, the folder to start in.
struct FileDialogRequest {
    std::string Filter;
    std::string DefaultExtension;
    std::string FileName;
    std::string InitialFolder;
};

// What the program's commands, start-up and shut-down need of the main window beyond its services:
// the chart timer, file dialogs, the script actions, the caption, the message log, the splash
// window and the windows of the settings, the script and the wizards. The Qt main window implements
// it, opening each window in its own override; tests answer it.
class CommandWindow {
public:
    virtual ~CommandWindow() = default;

    // The chart refresh timer.
    virtual bool ChartTimerEnabled() const = 0;
    virtual void SetChartTimerEnabled(bool enabled) = 0;
    virtual int ChartTimerInterval() const = 0;
    virtual void SetChartTimerInterval(int intervalMs) = 0;

    // The chosen file's full path; empty when the dialog was cancelled.
    virtual std::string OpenFileDialog(const FileDialogRequest& request) = 0;
    virtual std::string SaveFileDialog(const FileDialogRequest& request) = 0;

    // The start and stop actions of the script.
    virtual void SetScriptActions(bool startEnabled, bool stopEnabled) = 0;
    // The main window's caption and the application's title.
    virtual void SetTitle(const std::string& title) = 0;

    // The message log's lines, oldest first.
    virtual std::vector<std::string> LogLines() const = 0;
    // Replaces the log's lines and scrolls to the last one.
    virtual void SetLogLines(const std::vector<std::string>& lines) = 0;
    // The project whose log file gets the log's lines as each new line comes, while that
    // project's file exists; "" for none. The commands name a project only once its log file has
    // been read into the log.
    virtual void SetLogProject(const std::string& projectFileName) = 0;

    // Steps of the start-up that only the window can take: the language from the application
    // settings, the splash window, the connection actions of the terminals found.
    virtual void ApplyStartLanguage() = 0;
    virtual void ShowSplash() = 0;
    virtual void CloseSplash() = 0;
    virtual void ShowAvailableTerminals() = 0;

    // The modal windows, each shown by one function. On OK the common settings write the project
    // settings themselves and the time frame and system id into the two places.
    virtual void ShowCommonSettings(int& timeFrame, int& systemId) = 0;
    // Edits the copy; 1 when it was accepted.
    virtual int ShowInstrumentSettings(TradingStructure& copy) = 0;
    // The script editor on the script text (lines joined with CR LF) and the script and project
    // file names, which it may change.
    virtual void ShowCodeEditor(std::string& scriptText, std::string& scriptFileName,
                                std::string& projectFileName) = 0;
    virtual void ShowGlobalVariables(TVariantList& variables) = 0;
    virtual void ShowTester() = 0;
    // Whether the project wizards are there to be offered.
    virtual bool WizardsAvailable() const = 0;
    // The project wizard chosen: 0 arbitrage, 1 pair trading, -1 none.
    virtual int ChooseWizard() = 0;
    // The wizard opens the project it makes itself.
    virtual void ShowWizard(int wizard) = 0;
    // The start dialog over the recent projects: the chosen path ("" for none) and the choice
    // (1 new project, 2 a project or nothing chosen). newProjectAllowed offers the new project.
    virtual std::string ShowStartDialog(const std::vector<std::string>& recentProjects,
                                        bool newProjectAllowed, int& choice) = 0;

    // Opens a document with the desktop's program for it; false when that failed.
    virtual bool OpenDocument(const std::string& path) = 0;
    // Closes the main window; the shut-down follows.
    virtual void CloseWindow() = 0;
};

} // namespace kalvoris
