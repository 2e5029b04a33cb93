/*
 * Implements a test clock whose time moves only through Advance, or through SleepMs when
 * auto-advance is on. mutex_ guards now_, waiters_ and autoAdvance_. changed_ wakes both sleepers
 * waiting for a later time and AwaitWaiters waiting for the waiter count. WaitUntil polls, because
 * the caller's condition variable is never told when the clock moves.
 */
#include "platform/thread/ManualClock.h"

#include <chrono>

namespace kalvoris {

namespace {

// How often a wait on the manual clock looks at the clock again, in real time.
constexpr std::chrono::milliseconds PollSlice{1};

} // namespace

ManualClock::ManualClock(uint64_t startMs) : now_(startMs) {}

uint64_t ManualClock::NowMs() {
    std::lock_guard<std::mutex> guard(mutex_);
    return now_;
}

void ManualClock::SleepMs(uint32_t ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    uint64_t until = now_ + ms;
    if (autoAdvance_) {
        // This keeps the clock from going back if now_ + ms wraps past 2^64.
        now_ = until > now_ ? until : now_;
        changed_.notify_all();
        return;
    }
    ++waiters_;
    changed_.notify_all();
    // Example: now_ = 1000 and ms = 250 give until = 1250. Advance(300) moves now_ to 1300 and
    // ends the wait.
    changed_.wait(lock, [&] { return now_ >= until; });
    --waiters_;
}

bool ManualClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            uint64_t deadlineMs, const std::function<bool()>& ready) {
    // The caller's mutex is held here and the clock's is taken inside it, never the other way.
    EnterWait();
    bool result = false;
    for (;;) {
        if (ready()) {
            result = true;
            break;
        }
        if (NowMs() >= deadlineMs) {
            break;
        }
        // wait_for releases the caller's lock for the slice, so other threads can make ready()
        // true in the meantime.
        cv.wait_for(lock, PollSlice);
    }
    LeaveWait();
    return result;
}

void ManualClock::Advance(uint64_t ms) {
    std::lock_guard<std::mutex> guard(mutex_);
    now_ += ms;
    changed_.notify_all();
}

void ManualClock::SetAutoAdvance(bool on) {
    std::lock_guard<std::mutex> guard(mutex_);
    autoAdvance_ = on;
}

int ManualClock::Waiters() {
    std::lock_guard<std::mutex> guard(mutex_);
    return waiters_;
}

void ManualClock::AwaitWaiters(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waiters_ >= count; });
}

void ManualClock::EnterWait() {
    std::lock_guard<std::mutex> guard(mutex_);
    ++waiters_;
    changed_.notify_all();
}

void ManualClock::LeaveWait() {
    std::lock_guard<std::mutex> guard(mutex_);
    --waiters_;
}

} // namespace kalvoris
