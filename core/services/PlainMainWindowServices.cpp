/*
 * Implements the main-window services without a window. Each call is recorded as a text line under
 * a mutex, and AskYesNo answers from a queue of preset answers, then from a default. Calls meant
 * for the main thread go through a dispatcher, either the one given or the process-wide main one.
 * Calls, LogLines and CallsStartingWith let a caller read back what was recorded.
 */
#include "core/services/PlainMainWindowServices.h"

#include "platform/thread/MainThreadDispatcher.h"

namespace kalvoris {

namespace {

const char* KindName(MessageKind kind) {
    switch (kind) {
    case MessageKind::Information:
        return "Information";
    case MessageKind::Warning:
        return "Warning";
    case MessageKind::Error:
        return "Error";
    }
    // A value outside the three enumerators gets a question mark.
    return "?";
}

const std::string LogPrefix = "AddLogLine ";

} // namespace

PlainMainWindowServices::PlainMainWindowServices(MainThreadDispatcher* dispatcher)
    : dispatcher_(dispatcher) {}

void PlainMainWindowServices::Record(std::string line) {
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.push_back(std::move(line));
}

void PlainMainWindowServices::AddLogLine(const std::string& message) {
    Record(LogPrefix + message);
}

void PlainMainWindowServices::ShowAlert(const std::string& message) {
    Record("ShowAlert " + message);
}

void PlainMainWindowServices::UpdateTradePanel() {
    Record("UpdateTradePanel");
}

void PlainMainWindowServices::ShowQueueLength(int tableIndex, int queueLength) {
    Record("ShowQueueLength " + std::to_string(tableIndex) + " " + std::to_string(queueLength));
}

void PlainMainWindowServices::ShowLastQuoteTime(int timeCode) {
    Record("ShowLastQuoteTime " + std::to_string(timeCode));
}

void PlainMainWindowServices::StopScript() {
    Record("StopScript");
}

void PlainMainWindowServices::RefreshChart() {
    Record("RefreshChart");
}

void PlainMainWindowServices::UpdateTitle() {
    Record("UpdateTitle");
}

void PlainMainWindowServices::DisconnectAllTerminals() {
    Record("DisconnectAllTerminals");
}

void PlainMainWindowServices::ShowProgress(int minimum, int maximum) {
    Record("ShowProgress " + std::to_string(minimum) + " " + std::to_string(maximum));
}

void PlainMainWindowServices::SetProgressText(const std::string& text) {
    Record("SetProgressText " + text);
}

void PlainMainWindowServices::StepProgress() {
    Record("StepProgress");
}

void PlainMainWindowServices::CloseProgress() {
    Record("CloseProgress");
}

void PlainMainWindowServices::ShowScriptErrorBox(const std::string& message) {
    Record("ShowScriptErrorBox " + message);
}

void PlainMainWindowServices::TestFinished() {
    Record("TestFinished");
}

MainThreadDispatcher* PlainMainWindowServices::Dispatcher() const {
    // A null dispatcher given at construction falls back to the main one on each call.
    return dispatcher_ != nullptr ? dispatcher_ : MainThreadDispatcher::Main();
}

void PlainMainWindowServices::ProcessMessages() {
    MainThreadDispatcher* dispatcher = Dispatcher();
    // Off the serving thread nothing is served, so polling from a worker does nothing.
    if (dispatcher != nullptr && dispatcher->IsServingThread()) {
        dispatcher->ServePending();
    }
}

bool PlainMainWindowServices::AskYesNo(const std::string& text) {
    // This locks directly rather than through Record, because it also reads the answers under the
    // same lock and std::mutex is not recursive.
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.push_back("AskYesNo " + text);
    // An empty queue gives the default answer; for example, two queued answers serve two questions
    // and the default serves the rest.
    if (answers_.empty()) {
        return defaultAnswer_;
    }
    bool answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void PlainMainWindowServices::ShowMessage(MessageKind kind, const std::string& text) {
    Record(std::string("ShowMessage ") + KindName(kind) + " " + text);
}

bool PlainMainWindowServices::RunOnMainThread(std::function<void()> call, bool wait) {
    MainThreadDispatcher* dispatcher = Dispatcher();
    if (dispatcher == nullptr) {
        // With no dispatcher at all, the call runs at once on the calling thread, whatever wait
        // says, and counts as run.
        call();
        return true;
    }
    // Send waits for the call and Post only queues it; either one's result is returned as it is.
    return wait ? dispatcher->Send(std::move(call)) : dispatcher->Post(std::move(call));
}

void PlainMainWindowServices::QueueAnswers(std::initializer_list<bool> answers) {
    std::lock_guard<std::mutex> guard(mutex_);
    answers_.insert(answers_.end(), answers.begin(), answers.end());
}

void PlainMainWindowServices::SetDefaultAnswer(bool yes) {
    std::lock_guard<std::mutex> guard(mutex_);
    defaultAnswer_ = yes;
}

std::vector<std::string> PlainMainWindowServices::Calls() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return calls_;
}

std::vector<std::string> PlainMainWindowServices::LogLines() const {
    std::vector<std::string> lines;
    // No lock is taken here, because CallsStartingWith takes the mutex itself.
    for (const std::string& call : CallsStartingWith(LogPrefix)) {
        // Cutting off the prefix turns "AddLogLine text" back into "text".
        lines.push_back(call.substr(LogPrefix.size()));
    }
    return lines;
}

std::vector<std::string>
PlainMainWindowServices::CallsStartingWith(const std::string& prefix) const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::string> found;
    for (const std::string& call : calls_) {
        // A line shorter than the prefix compares unequal and is left out.
        if (call.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(call);
        }
    }
    return found;
}

void PlainMainWindowServices::ClearCalls() {
    std::lock_guard<std::mutex> guard(mutex_);
    calls_.clear();
}

} // namespace kalvoris
