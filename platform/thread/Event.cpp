#include "platform/thread/Event.h"

#include "platform/thread/Clock.h"
#include "platform/thread/MainThreadDispatcher.h"

namespace kalvoris {

Event::Event(bool initiallySet) : set_(initiallySet) {}

void Event::Set() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        set_ = true;
    }
    changed_.notify_all();
}

void Event::Reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    set_ = false;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return set_;
}

void Event::WakeWaiters() {
    // Taking the mutex orders this after a waiter's check of its cancel flag.
    { std::lock_guard<std::mutex> guard(mutex_); }
    changed_.notify_all();
}

WaitResult Event::WaitFor(uint32_t timeoutMs, const std::atomic<bool>* cancel) {
    Clock& clock = Clock::Current();
    uint64_t deadline = clock.DeadlineAfter(timeoutMs);
    auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };

    if (MainThreadDispatcher::OfCurrentThread() != nullptr) {
        bool set =
            MainThreadDispatcher::WaitServing(deadline, [&] { return IsSet() || cancelled(); });
        return set && IsSet() ? WaitResult::Signaled : WaitResult::Timeout;
    }

    std::unique_lock<std::mutex> lock(mutex_);
    clock.WaitUntil(changed_, lock, deadline, [&] { return set_ || cancelled(); });
    return set_ ? WaitResult::Signaled : WaitResult::Timeout;
}

} // namespace kalvoris
