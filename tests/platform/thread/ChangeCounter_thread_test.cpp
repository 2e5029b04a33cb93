#include "platform/thread/ChangeCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

using namespace kalvoris;

namespace {

// A change made after the waiter's look and before its wait still ends the wait; without one the
// wait ends by its time-out.
TEST(ChangeCounter, ChangeBeforeTheWaitIsNotMissed) {
    ChangeCounter counter;
    const std::uint64_t seen = counter.Count();
    EXPECT_FALSE(counter.WaitChange(seen, 20));
    counter.Notify();
    EXPECT_TRUE(counter.WaitChange(seen, 600000));
    EXPECT_FALSE(counter.WaitChange(counter.Count(), 0));
}

// Every thread waiting when the change comes is woken, each from what it saw.
TEST(ChangeCounter, NotifyWakesEveryWaiter) {
    ChangeCounter counter;
    std::atomic<int> looked{0};
    std::vector<std::future<bool>> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.push_back(std::async(std::launch::async, [&] {
            const std::uint64_t seen = counter.Count();
            ++looked;
            return counter.WaitChange(seen, 60000);
        }));
    }
    while (looked.load() < 4) {
        std::this_thread::yield();
    }
    counter.Notify();
    for (auto& waiter : waiters) {
        EXPECT_TRUE(waiter.get());
    }
}

} // namespace
