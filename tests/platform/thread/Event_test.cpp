#include "platform/thread/Event.h"
#include "platform/thread/MainThreadDispatcher.h"
#include "platform/thread/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace kalvoris;

namespace kalvoris {
namespace {

TEST(Event, StaysSetForEveryWaitUntilReset) {
    Event event;
    EXPECT_FALSE(event.IsSet());
    EXPECT_EQ(event.WaitFor(0), WaitResult::Timeout);

    event.Set();
    EXPECT_EQ(event.WaitFor(0), WaitResult::Signaled);
    EXPECT_EQ(event.WaitFor(Infinite), WaitResult::Signaled);

    event.Reset();
    EXPECT_EQ(event.WaitFor(0), WaitResult::Timeout);

    Event initiallySet(true);
    EXPECT_EQ(initiallySet.WaitFor(0), WaitResult::Signaled);
}

TEST(Event, SetReleasesEveryWaiter) {
    Event event;
    std::vector<std::future<WaitResult>> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.push_back(std::async(std::launch::async, [&] { return event.WaitFor(Infinite); }));
    }
    event.Set();
    for (auto& waiter : waiters) {
        EXPECT_EQ(waiter.get(), WaitResult::Signaled);
    }
}

TEST(Event, SixtySecondWaitEndsOnlyWhenTheClockPassesItsDeadline) {
    ManualClock clock(0xFFFFFFFFull - 100); // the deadline lies beyond a wrap of the tick
    ScopedClock installed(clock);
    Event event;
    std::atomic<bool> done{false};
    auto waiter = std::async(std::launch::async, [&] {
        WaitResult result = event.WaitFor(60000);
        done = true;
        return result;
    });

    clock.AwaitWaiters(1);
    clock.Advance(59999);
    EXPECT_FALSE(done.load());
    clock.Advance(1);
    EXPECT_EQ(waiter.get(), WaitResult::Timeout);
}

TEST(Event, SetBeforeTheDeadlineEndsATimedWaitWithSignaled) {
    ManualClock clock;
    ScopedClock installed(clock);
    Event event;
    auto waiter = std::async(std::launch::async, [&] { return event.WaitFor(60000); });
    clock.AwaitWaiters(1);
    event.Set();
    EXPECT_EQ(waiter.get(), WaitResult::Signaled);
}

// On the system clock a waiter sleeps on the event's own word: its deadline is still kept, and a
// Set from another thread still ends the wait before it.
TEST(Event, TimedWaitOnTheSystemClockRunsOutOrEndsWithSet) {
    Event event;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(event.WaitFor(30), WaitResult::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));

    auto waiter = std::async(std::launch::async, [&] { return event.WaitFor(600000); });
    event.Set();
    EXPECT_EQ(waiter.get(), WaitResult::Signaled);
}

TEST(Event, CancelFlagEndsAnInfiniteWait) {
    Event event;
    std::atomic<bool> cancel{false};
    auto waiter = std::async(std::launch::async, [&] { return event.WaitFor(Infinite, &cancel); });
    cancel = true;
    event.WakeWaiters();
    EXPECT_EQ(waiter.get(), WaitResult::Timeout);
    EXPECT_FALSE(event.IsSet());
}

// The producer queues first and sets the event after; the consumer resets at the start of a
// pass. An item queued right after the reset is served in that pass or ends the next wait at once.
TEST(Event, ItemQueuedAfterTheResetIsNeverLeftWaiting) {
    Event event;
    std::mutex queueMutex;
    std::vector<int> queue;
    std::atomic<int> served{0};
    constexpr int Items = 2000;

    std::thread consumer([&] {
        while (served < Items) {
            event.Reset();
            std::vector<int> taken;
            {
                std::lock_guard<std::mutex> guard(queueMutex);
                taken.swap(queue);
            }
            served += static_cast<int>(taken.size());
            if (served < Items) {
                event.WaitFor(Infinite); // would hang if an item slipped between take and wait
            }
        }
    });
    for (int i = 0; i < Items; ++i) {
        {
            std::lock_guard<std::mutex> guard(queueMutex);
            queue.push_back(i);
        }
        event.Set();
    }
    consumer.join();
    EXPECT_EQ(served.load(), Items);
}

TEST(Event, MainThreadWaitServesSynchronisedCalls) {
    MainThreadDispatcher dispatcher;
    Event event;
    std::thread::id ranOn;
    std::thread worker([&] {
        // Waits for the main thread, which is itself waiting for this event.
        dispatcher.Send([&] { ranOn = std::this_thread::get_id(); });
        event.Set();
    });
    EXPECT_EQ(event.WaitFor(Infinite), WaitResult::Signaled);
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(Event, FailingPostedCallServedDuringAWaitDoesNotSurfaceInTheWaiter) {
    MainThreadDispatcher dispatcher;
    Event event;
    std::thread worker([&] {
        dispatcher.Post([] { throw std::runtime_error("posted call failed"); });
        dispatcher.Send([] {});
        event.Set();
    });
    EXPECT_EQ(event.WaitFor(Infinite), WaitResult::Signaled);
    worker.join();
    EXPECT_EQ(dispatcher.PendingCount(), 0u);
}

} // namespace
} // namespace kalvoris
