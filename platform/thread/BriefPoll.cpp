/*
 * Decides whether a CPU is idle by comparing the kernel's count of runnable threads with the
 * number of CPUs this process may use. The answer is cached in statics shared by all threads and
 * reused for one millisecond.
 */
#include "platform/thread/BriefPoll.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sched.h>
#include <unistd.h>

namespace kalvoris {

namespace {

int AllowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts only the CPUs in this process's affinity mask. If that call fails, it counts all
    // online processors instead.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return CPU_COUNT(&set);
    }
    return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
}

// Runnable threads now: the fourth field of /proc/loadavg is "runnable/total". -1 when unknown.
int RunnableThreads() {
    // Opened once and kept open. pread at offset 0 rereads the current contents on every call
    // without needing a seek.
    static const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    char text[128];
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) {
        return -1;
    }
    text[n] = '\0';
    const char* p = text;
    for (int field = 0; field < 3; ++field) {
        p = std::strchr(p, ' ');
        if (p == nullptr) {
            return -1;
        }
        ++p;
    }
    // atoi stops at the slash. For "0.50 0.40 0.30 3/512 1234" this gives 3.
    return std::atoi(p);
}

} // namespace

bool SpareCpu() {
    static const int cpus = AllowedCpus();
    static std::atomic<std::int64_t> checkedAt{std::numeric_limits<std::int64_t>::min()};
    static std::atomic<bool> spare{false};
    const std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    const std::int64_t last = checkedAt.load(std::memory_order_acquire);
    if (last != std::numeric_limits<std::int64_t>::min() && now - last < 1000) {
        return spare.load(std::memory_order_relaxed);
    }
    const int runnable = RunnableThreads();
    // The caller counts among the runnable threads. With 4 CPUs, 3 runnable means one CPU is free
    // and 4 means none; with one CPU the result is always false.
    const bool result = cpus > 1 && runnable > 0 && runnable < cpus;
    spare.store(result, std::memory_order_relaxed);
    // Stored with release after spare, so a thread that acquires this time also reads the result
    // that belongs to it.
    checkedAt.store(now, std::memory_order_release);
    return result;
}

} // namespace kalvoris
