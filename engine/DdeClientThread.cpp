/*
 * Runs DDE client callbacks on one thread of their own. The executor appends each call to a queue
 * under queueMutex_, and Run takes them in order and runs each under callbackLock_. The destructor
 * sets stop_, drops what is queued and joins.
 */
#include "engine/DdeClientThread.h"

#include <cstdio>
#include <exception>

namespace kalvoris {

// thread_ is declared last, so the mutexes, queue and flag exist before Run starts.
DdeClientThread::DdeClientThread() : thread_([this] { Run(); }) {}

DdeClientThread::~DdeClientThread() {
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        stop_ = true;
        queue_.clear();
    }
    queued_.notify_all();
    thread_.join();
}

dde::DdeExecutor DdeClientThread::Executor() {
    return [this](std::function<void()> call) {
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            // After stop_, new calls are dropped without running.
            if (stop_)
                return;
            queue_.push_back(std::move(call));
        }
        queued_.notify_one();
    };
}

void DdeClientThread::Run() {
    for (;;) {
        std::function<void()> call;
        {
            std::unique_lock<std::mutex> lock(queueMutex_);
            queued_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            // stop_ is tested before the queue, so nothing queued runs once the destructor has
            // begun.
            if (stop_)
                return;
            call = std::move(queue_.front());
            queue_.pop_front();
        }
        // Taken after the queue mutex is released, so posting a call never waits for one that is
        // running.
        std::lock_guard<std::mutex> lock(callbackLock_);
        try {
            call();
        } catch (const std::exception& e) {
            // A bad quote must not end the thread that serves every later one.
            std::fprintf(stderr, "DDE client callback: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "DDE client callback failed\n");
        }
    }
}

} // namespace kalvoris
