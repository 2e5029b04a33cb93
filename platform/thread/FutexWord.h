#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kalvoris {

// The sleeps on a 32-bit word of this process that the event and the lock are built on.

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "a futex word must be a plain 32-bit word");

// Sleeps while the word holds expected, at most until the absolute CLOCK_MONOTONIC time given
// (nullptr: no limit); returns on a wake, a change of the word, a signal or the time.
inline void SleepOnWord(std::atomic<uint32_t>& word, uint32_t expected,
                        const timespec* until = nullptr) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_BITSET_PRIVATE, expected,
            until, nullptr, FUTEX_BITSET_MATCH_ANY);
}

// Wakes up to count sleepers on the word.
inline void WakeOnWord(std::atomic<uint32_t>& word, int count = INT_MAX) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr,
            nullptr, 0);
}

} // namespace kalvoris
