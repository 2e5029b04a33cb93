#pragma once

#include "platform/dde/DdeTypes.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kalvoris {

// A plain owner's loop for tests: callbacks posted through Executor() run on the thread that
// calls Serve or ServeUntil, as they would on a program's main thread.
class OwnerLoop {
public:
    kalvoris::dde::DdeExecutor Executor() {
        return [this](std::function<void()> fn) {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back(std::move(fn));
            cv_.notify_all();
        };
    }

    // Runs posted callbacks until pred holds or the time is up; gives pred's last value.
    bool ServeUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (pred())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return pred();
            // Short slices, so a condition that no callback signals is seen soon too.
            std::unique_lock<std::mutex> lock(mutex_);
            auto slice =
                std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(2));
            if (!cv_.wait_until(lock, slice, [&] { return !tasks_.empty(); }))
                continue;
            auto fn = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            fn();
        }
    }

    // Runs what is queued now and what arrives within the time given.
    void Serve(int ms) {
        ServeUntil([] { return false; }, ms);
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
};

} // namespace kalvoris
