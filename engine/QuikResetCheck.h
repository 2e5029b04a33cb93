#pragma once

#include "platform/thread/Clock.h"
#include "platform/thread/WorkerThread.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace kalvoris {

// The daily QUIK table reset: asks for it at the first tick at or past the reset time, and also
// at a tick that finds the clock has passed midnight since the tick before while the reset time
// was still ahead. A reset time of 00:00:00 therefore never fires.
class QuikResetCheck {
public:
    // The local time of day as a fraction of a day.
    using TimeOfDay = std::function<double()>;

    QuikResetCheck(std::function<void()> requestReset, TimeOfDay timeOfDay);

    // Takes the time now as the previous tick, so a reset time already passed fires only on the
    // next day.
    void Start();
    // One tick against the reset time (a fraction of a day); true when it asked for a reset.
    bool Tick(double resetTime);
    double PreviousTick() const { return previous_; }

private:
    std::function<void()> requestReset_;
    TimeOfDay timeOfDay_;
    double previous_ = 0;
};

// Paces a tick once a second of the clock and runs it on the main thread (a synchronised call).
// Create it with WorkerThread::Create; Stop ends its wait at once.
class QuikResetTimer : public WorkerThread {
public:
    static constexpr std::uint32_t PeriodMs = 1000;

    QuikResetTimer(Clock& clock, std::function<void()> tick);

    // Ends the thread and waits for it.
    void Stop();

protected:
    void Execute() override;

private:
    Clock& clock_;
    std::function<void()> tick_;
    std::mutex mutex_;
    std::condition_variable stopChanged_;
    bool stop_ = false;
};

} // namespace kalvoris
