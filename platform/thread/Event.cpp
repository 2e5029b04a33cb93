#include "platform/thread/Event.h"

#include "platform/thread/Clock.h"
#include "platform/thread/MainThreadDispatcher.h"
#include "platform/thread/SystemClock.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kalvoris {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "the futex word must be a plain 32-bit word");

constexpr uint32_t SetBit = 1;
constexpr uint32_t WakeStep = 2;

uint32_t* Word(std::atomic<uint32_t>& state) {
    return reinterpret_cast<uint32_t*>(&state);
}

// Sleeps while the word holds expected, at most until the absolute CLOCK_MONOTONIC time given
// (the system clock's own); returns on a wake, a change of the word, a signal or the time.
void SleepOnWord(std::atomic<uint32_t>& state, uint32_t expected, const timespec* until) {
    syscall(SYS_futex, Word(state), FUTEX_WAIT_BITSET_PRIVATE, expected, until, nullptr,
            FUTEX_BITSET_MATCH_ANY);
}

void WakeAllOnWord(std::atomic<uint32_t>& state) {
    syscall(SYS_futex, Word(state), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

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
        WakeAllOnWord(state_);
    if (cvWaiters_.load() > 0) {
        // Taking the mutex orders this after a waiter's check of the state.
        { std::lock_guard<std::mutex> guard(mutex_); }
        changed_.notify_all();
    }
}

WaitResult Event::WaitFor(uint32_t timeoutMs, const std::atomic<bool>* cancel) {
    Clock& clock = Clock::Current();
    uint64_t deadline = clock.DeadlineAfter(timeoutMs);
    auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };

    if (MainThreadDispatcher::OfCurrentThread() != nullptr) {
        bool set =
            MainThreadDispatcher::WaitServing(deadline, [&] { return IsSet() || cancelled(); });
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
