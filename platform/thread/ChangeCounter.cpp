/*
 * Counts changes under one mutex and wakes waiters through a condition variable, but only when
 * some are registered.
 */
#include "platform/thread/ChangeCounter.h"

#include <chrono>

namespace kalvoris {

std::uint64_t ChangeCounter::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

void ChangeCounter::Notify() {
    bool anyone;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        // Read under the same lock a waiter holds while it counts itself and tests the count. A
        // waiter this read misses therefore sees the new count before it sleeps.
        anyone = waiters_ > 0;
    }
    if (anyone) {
        changed_.notify_all();
    }
}

bool ChangeCounter::WaitChange(std::uint64_t seen, std::uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiters_;
    const bool moved = changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                         [&] { return count_ != seen; });
    --waiters_;
    return moved;
}

} // namespace kalvoris
