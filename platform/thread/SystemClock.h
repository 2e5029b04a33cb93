#pragma once

#include "platform/thread/Clock.h"

namespace kalvoris {

// The real monotonic clock (CLOCK_MONOTONIC: milliseconds since boot, like the Windows tick).
class SystemClock : public Clock {
public:
    uint64_t NowMs() override;
    void SleepMs(uint32_t ms) override;
    bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   uint64_t deadlineMs, const std::function<bool()>& ready) override;

    static SystemClock& Instance();
};

} // namespace kalvoris
