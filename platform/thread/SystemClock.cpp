/*
 * Provides the real clock. Time is steady_clock milliseconds since its epoch, and a timed wait is
 * a condition-variable wait with a deadline on that scale.
 */
#include "platform/thread/SystemClock.h"

#include <chrono>
#include <thread>

namespace kalvoris {

uint64_t SystemClock::NowMs() {
    auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

void SystemClock::SleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SystemClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            uint64_t deadlineMs, const std::function<bool()>& ready) {
    if (deadlineMs == NoDeadline) {
        cv.wait(lock, ready);
        // cv.wait with a predicate returns only once ready() holds, so true is the only result.
        return true;
    }
    // NowMs counts from the same steady_clock epoch, so a deadline built from NowMs maps back to
    // the same instant.
    std::chrono::steady_clock::time_point deadline{std::chrono::milliseconds(deadlineMs)};
    return cv.wait_until(lock, deadline, ready);
}

SystemClock& SystemClock::Instance() {
    static SystemClock clock;
    return clock;
}

} // namespace kalvoris
