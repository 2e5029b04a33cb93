#pragma once

#include <chrono>
#include <sched.h>

namespace kalvoris {

// Whether a CPU this process may run on is idle now, by the kernel's count of runnable threads
// (the caller's own among them). Looked up at most once a millisecond; false when it cannot
// be told.
bool SpareCpu();

// Polls `more` for up to `budget` while another CPU is idle; true as soon as it gives true.
// For a consumer about to sleep until a producer in another thread or process wakes it: one
// that sleeps as soon as it has caught up costs both sides a wake-up (system calls) for every
// few records, one that looks a little longer takes a steady stream without any. With every
// CPU busy it does not poll, which would only keep the producer from running: it gives its
// CPU up once and looks once more, so that a producer waiting for a CPU (on one CPU, the
// producer itself) adds a run of records before the consumer pays for a sleep and a wake-up.
template <typename More>
bool PollBriefly(More more, std::chrono::microseconds budget = std::chrono::microseconds(50)) {
    if (!SpareCpu()) {
        sched_yield();
        return more();
    }
    const auto end = std::chrono::steady_clock::now() + budget;
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            if (more()) {
                return true;
            }
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
    }
}

} // namespace kalvoris
