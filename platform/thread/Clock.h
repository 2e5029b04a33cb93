#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace kalvoris {

// A wait of this many milliseconds has no time limit (the INFINITE of the wait functions).
inline constexpr uint32_t Infinite = 0xFFFFFFFFu;

// A deadline that is never reached.
inline constexpr uint64_t NoDeadline = UINT64_MAX;

// A monotonic millisecond clock. Everything that measures or waits out time asks the current
// clock (Clock::Current()), so a test installs a ManualClock and a 60 s time-out passes in a
// moment, without real sleeps.
class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start; never goes backwards.
    virtual uint64_t NowMs() = 0;

    // Blocks the calling thread for ms milliseconds of this clock.
    virtual void SleepMs(uint32_t ms) = 0;

    // Waits on cv, with lock (of the mutex that guards the state ready() reads) held by the caller,
    // until ready() holds or the clock reaches deadlineMs (NoDeadline: no limit). Returns ready().
    // Whoever makes ready() true must notify cv under the same mutex.
    virtual bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           uint64_t deadlineMs, const std::function<bool()>& ready) = 0;

    // The deadline timeoutMs from now on this clock (NoDeadline for Infinite).
    uint64_t DeadlineAfter(uint32_t timeoutMs);

    // The process-wide clock: the system clock unless another one is installed.
    static Clock& Current();

    // Makes clock the process-wide clock (nullptr: the system clock again); returns the clock
    // installed before. Install before any thread waits on the clock, and keep it alive while
    // installed (ScopedClock does both for a test).
    static Clock* Install(Clock* clock);
};

// The 32-bit millisecond tick of the current clock (GetTickCount). It wraps every 49.7 days, so
// compare ticks only through TickDiff.
uint32_t GetTickCount();

// Blocks the calling thread for ms milliseconds of the current clock.
void Sleep(uint32_t ms);

// The pause of a polling loop, Sleep(ms), for a caller that can instead wait for what it polls
// for: on the system clock `wait(turnMs)` is tried first (it may end early, when the thing
// comes), and only when it says it could not wait does the pause fall back to Sleep(ms). A
// test's clock passes ms as Sleep does, so time-outs on it still come.
void PollPause(uint32_t ms, uint32_t turnMs, const std::function<bool(uint32_t)>& wait);

// Milliseconds from the tick `since` to the tick `now`, also across a wrap of the tick.
inline uint32_t TickDiff(uint32_t now, uint32_t since) {
    return now - since;
}

} // namespace kalvoris
