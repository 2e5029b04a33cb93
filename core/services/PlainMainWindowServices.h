#pragma once

#include "core/services/MainWindowServices.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace kalvoris {

class MainThreadDispatcher;

// The main-window services of tests and headless hosts: records each call as a line of text,
// answers questions from a queue of answers set by the test, and runs calls on the main thread
// through a MainThreadDispatcher. Safe to call from any thread.
//
// Recorded lines: "AddLogLine <message>", "ShowAlert <message>", "UpdateTradePanel",
// "ShowQueueLength <table> <length>", "ShowLastQuoteTime <code>", "StopScript", "RefreshChart",
// "UpdateTitle", "DisconnectAllTerminals", "ShowProgress <min> <max>", "StepProgress",
// "CloseProgress", "SetProgressText <text>", "ShowScriptErrorBox <message>", "TestFinished",
// "AskYesNo <text>", "ShowMessage <Information|Warning|Error> <text>". ProcessMessages and
// RunOnMainThread are not recorded. Derive from it to act on a call as well.
class PlainMainWindowServices : public MainWindowServices {
public:
    // dispatcher: the main thread's; nullptr: MainThreadDispatcher::Main() at the time of a call,
    // and without one the calls run on the calling thread.
    explicit PlainMainWindowServices(MainThreadDispatcher* dispatcher = nullptr);

    void AddLogLine(const std::string& message) override;
    void ShowAlert(const std::string& message) override;
    void UpdateTradePanel() override;
    void ShowQueueLength(int tableIndex, int queueLength) override;
    void ShowLastQuoteTime(int timeCode) override;
    void StopScript() override;
    void RefreshChart() override;
    void UpdateTitle() override;
    void DisconnectAllTerminals() override;
    void ShowProgress(int minimum, int maximum) override;
    void StepProgress() override;
    void CloseProgress() override;
    void SetProgressText(const std::string& text) override;
    void ShowScriptErrorBox(const std::string& message) override;
    void TestFinished() override;
    void ProcessMessages() override;
    bool AskYesNo(const std::string& text) override;
    void ShowMessage(MessageKind kind, const std::string& text) override;
    bool RunOnMainThread(std::function<void()> call, bool wait) override;
    SeriesChart* Chart() override { return chart_; }
    ChartMenu* EditChartMenu() override { return editMenu_; }
    ChartMenu* RemoveChartMenu() override { return removeMenu_; }
    ProjectHost* Host() override { return host_; }

    // The facets the services hand out; each may stay null.
    void BindChart(SeriesChart* chart, ChartMenu* editMenu, ChartMenu* removeMenu) {
        chart_ = chart;
        editMenu_ = editMenu;
        removeMenu_ = removeMenu;
    }
    void BindHost(ProjectHost* host) { host_ = host; }

    // The answers of the next questions, in order; once used up, the default answer (No unless
    // set otherwise).
    void QueueAnswers(std::initializer_list<bool> answers);
    void SetDefaultAnswer(bool yes);

    std::vector<std::string> Calls() const;
    // The messages of the recorded AddLogLine calls.
    std::vector<std::string> LogLines() const;
    // Recorded lines that begin with prefix (e.g. "ShowMessage Error").
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
    void ClearCalls();

protected:
    void Record(std::string line);

private:
    SeriesChart* chart_ = nullptr;
    ChartMenu* editMenu_ = nullptr;
    ChartMenu* removeMenu_ = nullptr;
    ProjectHost* host_ = nullptr;
    MainThreadDispatcher* Dispatcher() const;

    MainThreadDispatcher* dispatcher_;
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::deque<bool> answers_;
    bool defaultAnswer_ = false;
};

} // namespace kalvoris
