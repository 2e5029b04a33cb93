#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace kalvoris::ipc {

// A word in memory shared between processes, on which a reader of a shared queue sleeps while
// the queue is empty and which the queue's writers use to wake it (a futex). 0: nobody sleeps;
// 1: a sleeper has announced itself. A sleeper that leaves by its time-out leaves the 1 behind,
// and the next wake clears it; so does one that dies asleep. A writer whose readers are awake
// pays one load of a line that they seldom write.
//
// The order that keeps a wake-up from being lost: the writer publishes its record, then looks
// at the word; the sleeper sets the word, then looks at the queue. One of the two sees the
// other's store, as both put a full fence between their store and their load.
struct WakeWord {
    std::atomic<std::uint32_t> state;
};
static_assert(sizeof(WakeWord) == 4 && std::atomic<std::uint32_t>::is_always_lock_free);

// Wakes every sleeper of the word; to be called after the record is published.
void wakeSleepers(WakeWord& word);

// Whether a sleeper has announced itself, looked at as wakeSleepers looks: after the record is
// published, for a writer that may leave a sleeper to its time-out.
bool sleeperAnnounced(WakeWord& word);

// Announces a sleeper on the word; ready() is to be looked at after it, and sleepAnnounced()
// called only when it said no.
void announceSleeper(WakeWord& word);

// Sleeps until a wakeSleepers, or timeoutMs (negative: without limit) has passed. True when
// woken (or never asleep, as a wake came first); false on the time-out.
bool sleepAnnounced(WakeWord& word, int timeoutMs);
// As sleepAnnounced, for at most timeoutUs microseconds (not negative).
bool sleepAnnouncedUs(WakeWord& word, std::int64_t timeoutUs);

// Sleeps on the word until woken or timeoutMs has passed, unless ready() is true once the
// sleep is announced. True when ready or woken, false on the time-out.
template <typename Ready> bool sleepUnless(WakeWord& word, int timeoutMs, Ready ready) {
    announceSleeper(word);
    if (ready()) {
        return true;
    }
    return sleepAnnounced(word, timeoutMs);
}

// Sleeps until ready() is true or timeoutMs has passed (negative: without limit), going back to
// sleep when the word is woken for something else. True when ready, false on the time-out.
template <typename Ready> bool sleepUntilReady(WakeWord& word, int timeoutMs, Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int left = -1;
        if (timeoutMs >= 0) {
            const auto rest = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            left = static_cast<int>(std::max<std::int64_t>(0, rest.count()));
        }
        const bool woken = sleepUnless(word, left, ready);
        if (ready()) {
            return true;
        }
        if (!woken || left == 0) {
            return false;
        }
    }
}

} // namespace kalvoris::ipc
