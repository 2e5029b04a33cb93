/*
 * Keeps the process-wide clock in one atomic pointer, where null means the system clock. The free
 * tick, sleep and poll functions all go through it.
 */
#include "platform/thread/Clock.h"

#include "platform/thread/SystemClock.h"

#include <atomic>

namespace kalvoris {

namespace {

std::atomic<Clock*> installedClock{nullptr};

} // namespace

uint64_t Clock::DeadlineAfter(uint32_t timeoutMs) {
    if (timeoutMs == Infinite) {
        return NoDeadline;
    }
    return NowMs() + timeoutMs;
}

Clock& Clock::Current() {
    // The acquire pairs with Install's exchange, so a clock installed by another thread is seen
    // fully built.
    Clock* clock = installedClock.load(std::memory_order_acquire);
    if (clock != nullptr) {
        return *clock;
    }
    return SystemClock::Instance();
}

Clock* Clock::Install(Clock* clock) {
    return installedClock.exchange(clock, std::memory_order_acq_rel);
}

uint32_t GetTickCount() {
    // Truncated to 32 bits, so the tick wraps the way TickDiff expects.
    return static_cast<uint32_t>(Clock::Current().NowMs());
}

void Sleep(uint32_t ms) {
    Clock::Current().SleepMs(ms);
}

void PollPause(uint32_t ms, uint32_t turnMs, const std::function<bool(uint32_t)>& wait) {
    Clock& clock = Clock::Current();
    // Only the system clock tries wait. On a test clock, with an empty wait, or when wait returns
    // false, the call falls through to SleepMs.
    if (&clock == &SystemClock::Instance() && wait && wait(turnMs)) {
        return;
    }
    clock.SleepMs(ms);
}

} // namespace kalvoris
