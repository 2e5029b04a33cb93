#pragma once

#include "platform/thread/Clock.h"

#include <condition_variable>
#include <mutex>

namespace kalvoris {

// A clock that only moves when told (Advance), for tests of time-outs and tick arithmetic. Timed
// waits on it end when a test advances the clock past their deadline. Install it with ScopedClock.
class ManualClock : public Clock {
public:
    // startMs near 2^32 lets a test see the 32-bit tick wrap.
    explicit ManualClock(uint64_t startMs = 0);

    uint64_t NowMs() override;

    // Waits until the clock has been advanced by ms; with auto-advance on, moves the clock itself
    // and returns at once (a polling loop with Sleep then runs through minutes in a moment).
    void SleepMs(uint32_t ms) override;

    // Re-checks ready() and the clock every real millisecond until one of them ends the wait.
    bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   uint64_t deadlineMs, const std::function<bool()>& ready) override;

    void Advance(uint64_t ms);
    void SetAutoAdvance(bool on);

    // Threads now inside SleepMs or WaitUntil of this clock.
    int Waiters();

    // Blocks (in real time) until at least count threads sleep or wait on this clock, so a test
    // advances the clock only once the worker it is testing is really waiting.
    void AwaitWaiters(int count);

private:
    void EnterWait();
    void LeaveWait();

    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t now_;
    int waiters_ = 0;
    bool autoAdvance_ = false;
};

// Installs a clock for the lifetime of this object and puts the previous one back afterwards.
// A wait keeps the clock it began on: a clock taken out while other threads run must outlive
// their waits.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : previous_(Clock::Install(&clock)) {}
    ~ScopedClock() { Clock::Install(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

} // namespace kalvoris
