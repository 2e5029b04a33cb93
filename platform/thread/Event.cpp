#include "platform/thread/Event.h"

#include "platform/thread/Clock.h"
#include "platform/thread/FutexWord.h"
#include "platform/thread/MainThreadDispatcher.h"
#include "platform/thread/SystemClock.h"

#include <ctime>

namespace kalvoris {

namespace {

constexpr uint32_t SetBit = 1;
constexpr uint32_t WakeStep = 2;

} // namespace

Event::Event(bool initiallySet) : state_(initiallySet ? SetBit : 0) {}

void Event::Set() {
    // Already set: every sleeper was woken when it was set, and a new one will not sleep.
    if ((state_.fetch_or(SetBit) & SetBit) == 0)
        Notify();
}

void Event::Reset() {
    state_.fetch_and(~SetBit);
}

bool Event::IsSet() const {
    return (state_.load() & SetBit) != 0;
}

void Event::WakeWaiters() {
    state_.fetch_add(WakeStep);
    Notify();
}

void Event::Notify() {
    // A waiter counts itself before it looks at the word (both sequentially consistent), so a
    // waiter not counted here sees the new state before it sleeps.
    if (sleepers_.load() > 0)
        WakeOnWord(state_);
    if (cvWaiters_.load() > 0) {
        // Taking the mutex orders this after a waiter's check of the state.
        { std::lock_guard<std::mutex> guard(mutex_); }
        changed_.notify_all();
    }
    mainWaiters_.Wake();
}

WaitResult Event::WaitFor(uint32_t timeoutMs, const std::atomic<bool>* cancel) {
    Clock& clock = Clock::Current();
    uint64_t deadline = clock.DeadlineAfter(timeoutMs);
    auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };

    if (MainThreadDispatcher::OfCurrentThread() != nullptr) {
        bool set = MainThreadDispatcher::WaitServing(
            deadline, [&] { return IsSet() || cancelled(); }, mainWaiters_);
        return set && IsSet() ? WaitResult::Signaled : WaitResult::Timeout;
    }

    if (&clock != &SystemClock::Instance()) {
        std::unique_lock<std::mutex> lock(mutex_);
        cvWaiters_.fetch_add(1);
        clock.WaitUntil(changed_, lock, deadline, [&] { return IsSet() || cancelled(); });
        cvWaiters_.fetch_sub(1);
        return IsSet() ? WaitResult::Signaled : WaitResult::Timeout;
    }

    // The system clock's deadline is in milliseconds of CLOCK_MONOTONIC, the futex's clock.
    timespec until{};
    if (deadline != NoDeadline) {
        until.tv_sec = static_cast<time_t>(deadline / 1000);
        until.tv_nsec = static_cast<long>(deadline % 1000) * 1000000L;
    }
    sleepers_.fetch_add(1);
    for (;;) {
        const uint32_t seen = state_.load();
        if ((seen & SetBit) != 0 || cancelled())
            break;
        if (deadline != NoDeadline && clock.NowMs() >= deadline)
            break;
        SleepOnWord(state_, seen, deadline != NoDeadline ? &until : nullptr);
    }
    sleepers_.fetch_sub(1);
    return IsSet() ? WaitResult::Signaled : WaitResult::Timeout;
}

} // namespace kalvoris
