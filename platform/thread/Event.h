#pragma once

#include "platform/thread/MainThreadWaiters.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kalvoris {

// The outcome of a timed wait.
enum class WaitResult {
    Signaled, // the awaited state was reached
    Timeout,  // the time ran out, or the wait was cancelled
};

// A manual-reset event (TEvent): once Set, it stays set, and every wait returns at once, until
// Reset. Unnamed and process-local. Waits measure time on the current clock (Clock::Current()).
//
// The state is one word that waiters on the system clock sleep on directly (a futex), so setting
// an event nobody waits for, or one already set, costs no system call, and a woken waiter has no
// mutex to hand back. Waits on another clock (a test's manual clock) go through that clock.
class Event {
public:
    explicit Event(bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;

    // Waits until the event is set or timeoutMs (Infinite: no limit) have passed. A non-null
    // cancel that becomes true ends the wait with Timeout once WakeWaiters is called (the
    // worker threads use it so that Terminate cuts their waits short). On the thread that serves
    // a MainThreadDispatcher the wait serves synchronised calls meanwhile.
    WaitResult WaitFor(uint32_t timeoutMs, const std::atomic<bool>* cancel = nullptr);

    // Makes every waiter look at its cancel flag again.
    void WakeWaiters();

private:
    void Notify();

    // Bit 0: set. The bits above count WakeWaiters calls, so a sleeper sees the word change.
    std::atomic<uint32_t> state_;
    std::atomic<int> sleepers_{0};  // waiters on the word
    std::atomic<int> cvWaiters_{0}; // waiters through another clock
    MainThreadWaiters mainWaiters_; // waiters that serve a dispatcher meanwhile
    std::mutex mutex_;              // for those, with changed_
    std::condition_variable changed_;
};

} // namespace kalvoris
