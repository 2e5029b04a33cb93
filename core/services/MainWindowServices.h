#pragma once

#include <functional>
#include <string>

namespace kalvoris {

class ChartMenu;
class ProjectHost;
class SeriesChart;

// The kind of a message box with an OK button.
enum class MessageKind {
    Information,
    Warning,
    Error,
};

// The one doorway from the core, the script engine and the file formats to the main window. The
// Qt main window binds it to its widgets; tests and headless hosts use PlainMainWindowServices.
//
// Every service but RunOnMainThread touches the window and is called on the main thread; a worker
// thread reaches it through RunOnMainThread (or its WorkerThread::Synchronize).
class MainWindowServices {
public:
    virtual ~MainWindowServices() = default;

    // Appends a line to the message log (the date and time are put in front by the log itself).
    virtual void AddLogLine(const std::string& message) = 0;
    // Shows a trading alert in the separate message window, with a beep.
    virtual void ShowAlert(const std::string& message) = 0;
    // Refreshes the trading panel from the project's structure.
    virtual void UpdateTradePanel() = 0;

    // Status bar: panel tableIndex + 1 shows the length of that QUIK table's queue.
    virtual void ShowQueueLength(int tableIndex, int queueLength) = 0;
    // Status bar: panel 0 shows the time of the last quote, given as HHMMSS.
    virtual void ShowLastQuoteTime(int timeCode) = 0;

    // Stops the script as the stop command does, when it runs.
    virtual void StopScript() = 0;
    // Asks for a chart refresh (the posted chart-update message); never waits.
    virtual void RefreshChart() = 0;
    // Rebuilds the window title from the project.
    virtual void UpdateTitle() = 0;
    // Disconnects every connected terminal.
    virtual void DisconnectAllTerminals() = 0;

    // The progress window: shown with its bar at minimum, stepped by one, closed.
    virtual void ShowProgress(int minimum, int maximum) = 0;
    virtual void StepProgress() = 0;
    virtual void CloseProgress() = 0;
    // The line of text above the progress bar; a window without one ignores it.
    virtual void SetProgressText(const std::string& text) { (void)text; }

    // The tester's "Script error!" box with the error text.
    virtual void ShowScriptErrorBox(const std::string& message) = 0;
    // The strategy tester's run has ended: the tester window shows the results.
    virtual void TestFinished() = 0;

    // Serves pending window events and synchronised calls; for code that polls on the main thread.
    virtual void ProcessMessages() = 0;

    // A confirmation box with Yes and No; true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // A message box with an OK button.
    virtual void ShowMessage(MessageKind kind, const std::string& text) = 0;

    // The main chart and the indicator parameter and remove submenus; null while there is none
    // (tests, headless hosts).
    virtual SeriesChart* Chart() = 0;
    virtual ChartMenu* EditChartMenu() = 0;
    virtual ChartMenu* RemoveChartMenu() = 0;
    // What opening and saving a project needs of the main window beyond these services; null
    // without a main window.
    virtual ProjectHost* Host() = 0;

    // Runs call on the main thread: with wait, returns after it ran (on the main thread it runs at
    // once; its exception reaches the caller); without, queues it and returns. False when the main
    // thread no longer takes calls and call did not run.
    virtual bool RunOnMainThread(std::function<void()> call, bool wait) = 0;
};

} // namespace kalvoris
