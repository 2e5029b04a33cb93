#pragma once

#include "core/services/MainWindowServices.h"

#include <functional>
#include <string>

namespace kalvoris {

class MainThreadDispatcher;
class TMainForm;

// The services doorway bound to the main window. A call from another thread than the window's
// is queued onto the window's thread and never touches a widget itself.
class QtMainWindowServices : public MainWindowServices {
public:
    QtMainWindowServices(TMainForm& form, MainThreadDispatcher& dispatcher);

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
    SeriesChart* Chart() override { return chart_; }
    ChartMenu* EditChartMenu() override { return editMenu_; }
    ChartMenu* RemoveChartMenu() override { return removeMenu_; }
    ProjectHost* Host() override { return host_; }
    bool RunOnMainThread(std::function<void()> call, bool wait) override;

    // The facets the chart view and the commands bind; each may stay null.
    void BindChart(SeriesChart* chart, ChartMenu* editMenu, ChartMenu* removeMenu) {
        chart_ = chart;
        editMenu_ = editMenu;
        removeMenu_ = removeMenu;
    }
    void BindHost(ProjectHost* host) { host_ = host; }
    // Tests answer the questions and take the message boxes; null: the boxes are shown.
    std::function<bool(const std::string& text)> Answer;
    std::function<void(MessageKind kind, const std::string& text)> Message;
    // What runs the test-finished and stop-script services (the tester window, the script
    // commands); null: nothing.
    std::function<void()> OnTestFinished;
    std::function<void()> OnStopScript;

private:
    bool OnWindowThread() const;
    // Runs call now on the window's thread, else queues it there.
    void OnWindow(std::function<void()> call);

    TMainForm& form_;
    MainThreadDispatcher& dispatcher_;
    SeriesChart* chart_ = nullptr;
    ChartMenu* editMenu_ = nullptr;
    ChartMenu* removeMenu_ = nullptr;
    ProjectHost* host_ = nullptr;
};

} // namespace kalvoris
