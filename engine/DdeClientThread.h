#pragma once

#include "platform/dde/DdeTypes.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kalvoris {

// Runs the quote DDE clients' callbacks one after another on a thread of their own, so that a
// quote server that is slow to answer their requests never holds up the window. CallbackLock is
// held while a callback runs: the connect and disconnect commands take it before they change the
// clients' items.
class DdeClientThread {
public:
    DdeClientThread();
    // Runs nothing more: the callbacks still queued are dropped.
    ~DdeClientThread();
    DdeClientThread(const DdeClientThread&) = delete;
    DdeClientThread& operator=(const DdeClientThread&) = delete;

    dde::DdeExecutor Executor();
    std::mutex& CallbackLock() { return callbackLock_; }

private:
    void Run();

    std::mutex callbackLock_;
    std::mutex queueMutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace kalvoris
