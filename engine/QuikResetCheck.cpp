#include "engine/QuikResetCheck.h"

#include <algorithm>

namespace kalvoris {

QuikResetCheck::QuikResetCheck(std::function<void()> requestReset, TimeOfDay timeOfDay)
    : requestReset_(std::move(requestReset)), timeOfDay_(std::move(timeOfDay)) {}

void QuikResetCheck::Start() {
    previous_ = timeOfDay_();
}

bool QuikResetCheck::Tick(double resetTime) {
    const double now = timeOfDay_();
    const bool passedMidnight = now < previous_;
    // At or past the reset time: a tick landing exactly on it must not miss the day.
    const bool fire = previous_ < resetTime && (now >= resetTime || passedMidnight);
    previous_ = now;
    if (fire) {
        requestReset_();
    }
    return fire;
}

QuikResetTimer::QuikResetTimer(Clock& clock, std::function<void()> tick)
    : clock_(clock), tick_(std::move(tick)) {}

void QuikResetTimer::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    stopChanged_.notify_all();
    Terminate();
    WaitFor();
}

void QuikResetTimer::Execute() {
    uint64_t next = clock_.NowMs() + PeriodMs;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (clock_.WaitUntil(stopChanged_, lock, next,
                                 [this] { return stop_ || Terminated(); })) {
                return;
            }
        }
        if (Terminated()) {
            return;
        }
        Synchronize(tick_);
        // A late tick does not bring on a burst of ticks to catch up.
        next = std::max(next + PeriodMs, clock_.NowMs());
    }
}

} // namespace kalvoris
