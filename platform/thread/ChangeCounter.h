#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kalvoris {

// A count of the changes of something that other threads of the process wait on. A waiter takes
// Count() before it looks at the thing and then waits for the count to move from it, so a change
// made between its look and its wait is never missed. Any number of threads may wait at once.
class ChangeCounter {
public:
    std::uint64_t Count() const;

    // Counts a change and wakes every waiter; to be called after the change is made. Costs no
    // system call while nobody waits.
    void Notify();

    // Waits until the count differs from seen, at most timeoutMs of real time. True when it does.
    bool WaitChange(std::uint64_t seen, std::uint32_t timeoutMs);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t count_ = 0;
    int waiters_ = 0;
};

} // namespace kalvoris
