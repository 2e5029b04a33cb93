#include "platform/ipc/WakeWord.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kalvoris::ipc {

namespace {

std::uint32_t* address(WakeWord& word) {
    return reinterpret_cast<std::uint32_t*>(&word.state);
}

// Not the private form: the word is shared between processes.
long futex(std::uint32_t* word, int op, std::uint32_t value, const timespec* timeout) {
    return syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

timespec monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

} // namespace

// Both sides meet in read-modify-writes of the word itself rather than in fences: either the
// sleeper's mark comes first and the writer sees it, or the writer's comes first and the sleeper,
// reading it, sees the record published before it.
void wakeSleepers(WakeWord& word) {
    if (!sleeperAnnounced(word)) {
        return;
    }
    if (word.state.exchange(0, std::memory_order_seq_cst) != 0) {
        futex(address(word), FUTEX_WAKE, INT_MAX, nullptr);
    }
}

bool sleeperAnnounced(WakeWord& word) {
    return word.state.fetch_add(0, std::memory_order_seq_cst) != 0;
}

void announceSleeper(WakeWord& word) {
    word.state.exchange(1, std::memory_order_seq_cst);
}

bool sleepAnnounced(WakeWord& word, int timeoutMs) {
    return sleepAnnouncedUs(word, timeoutMs < 0 ? -1 : std::int64_t{timeoutMs} * 1000);
}

bool sleepAnnouncedUs(WakeWord& word, std::int64_t timeoutUs) {
    const bool limited = timeoutUs >= 0;
    // The time-out is kept on the monotonic clock across interruptions.
    timespec deadline = monotonicNow();
    if (limited) {
        deadline.tv_sec += static_cast<time_t>(timeoutUs / 1000000);
        deadline.tv_nsec += static_cast<long>(timeoutUs % 1000000) * 1000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_nsec -= 1000000000L;
            ++deadline.tv_sec;
        }
    }
    for (;;) {
        if (word.state.load(std::memory_order_acquire) != 1) {
            return true;
        }
        timespec left{};
        if (limited) {
            const timespec now = monotonicNow();
            left.tv_sec = deadline.tv_sec - now.tv_sec;
            left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
            if (left.tv_nsec < 0) {
                left.tv_nsec += 1000000000L;
                --left.tv_sec;
            }
            if (left.tv_sec < 0) {
                return false;
            }
        }
        const long rc = futex(address(word), FUTEX_WAIT, 1, limited ? &left : nullptr);
        if (rc == 0) {
            // Woken. Another sleeper may have set the word again since: not looked at.
            return true;
        }
        if (errno == ETIMEDOUT) {
            return word.state.load(std::memory_order_acquire) != 1;
        }
        // EAGAIN: the word changed before the sleep; EINTR: looked at again.
    }
}

} // namespace kalvoris::ipc
