#pragma once

#include <chrono>
#include <sched.h>

namespace kalvoris {

// Whether a CPU this process may run on is idle now, by the kernel's count of runnable threads
// (the caller's own among them). Looked up at most once a millisecond; false when it cannot
// be told.
bool SpareCpu();

// Polls `more` about once every `gap` for up to `budget` while another CPU is idle; true as
// soon as it gives true. For a consumer about to sleep until a producer in another thread or
// process wakes it: one that sleeps as soon as it has caught up costs both sides a wake-up
// (system calls) for every few records, one that looks a little longer takes a steady stream
// without any. The looks are spaced, so that the producer writes a run of records between two
// of them rather than having the lines it writes pulled over to the consumer after each one;
// the first comes after one gap, as the caller has just looked. With every CPU busy it does
// not poll, which would only keep the producer from running: it gives its CPU up once and
// looks once more, so that a producer waiting for a CPU (on one CPU, the producer itself) adds
// a run of records before the consumer pays for a sleep and a wake-up.
template <typename More>
bool PollBriefly(More more, std::chrono::microseconds budget = std::chrono::microseconds(50),
                 std::chrono::nanoseconds gap = std::chrono::microseconds(4)) {
    if (!SpareCpu()) {
        sched_yield();
        return more();
    }
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + budget;
    for (auto next = start + gap;; next += gap) {
        auto now = start;
        do {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            now = std::chrono::steady_clock::now();
        } while (now < next && now < end);
        if (more()) {
            return true;
        }
        if (now >= end) {
            return false;
        }
    }
}

} // namespace kalvoris
