#include "platform/thread/Clock.h"
#include "platform/thread/ManualClock.h"
#include "platform/thread/SystemClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kalvoris;

namespace kalvoris {
namespace {

TEST(Clock, TickIsTheLow32BitsOfTheClockAndWraps) {
    ManualClock clock(0xFFFFFFFFull - 5);
    ScopedClock installed(clock);

    uint32_t before = GetTickCount();
    EXPECT_EQ(before, 0xFFFFFFFAu);
    clock.Advance(10);
    uint32_t after = GetTickCount();
    EXPECT_EQ(after, 4u);
    // Elapsed time across the wrap, as every time-out check computes it.
    EXPECT_EQ(TickDiff(after, before), 10u);
}

TEST(Clock, ScopedClockPutsThePreviousClockBack) {
    EXPECT_EQ(&Clock::Current(), &SystemClock::Instance());
    ManualClock outer(100);
    {
        ScopedClock installOuter(outer);
        ManualClock inner(200);
        {
            ScopedClock installInner(inner);
            EXPECT_EQ(GetTickCount(), 200u);
        }
        EXPECT_EQ(GetTickCount(), 100u);
    }
    EXPECT_EQ(&Clock::Current(), &SystemClock::Instance());
}

TEST(Clock, DeadlineOfAnInfiniteWaitIsNeverReached) {
    ManualClock clock(0xFFFFFFFFull);
    EXPECT_EQ(clock.DeadlineAfter(Infinite), NoDeadline);
    // A finite wait that starts just before the tick wraps still ends after it.
    EXPECT_EQ(clock.DeadlineAfter(60000), 0xFFFFFFFFull + 60000);
}

TEST(Clock, AutoAdvanceLetsAPollingLoopRunThroughAMinuteAtOnce) {
    ManualClock clock(1000);
    clock.SetAutoAdvance(true);
    ScopedClock installed(clock);

    uint32_t start = GetTickCount();
    int polls = 0;
    while (TickDiff(GetTickCount(), start) < 60000) {
        ++polls;
        Sleep(100);
    }
    EXPECT_EQ(polls, 600);
    EXPECT_EQ(clock.NowMs(), 61000u);
}

TEST(Clock, SleepOnAManualClockEndsWhenTheClockHasMovedFarEnough) {
    ManualClock clock;
    ScopedClock installed(clock);
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        Sleep(100);
        woke = true;
    });

    clock.AwaitWaiters(1);
    clock.Advance(99);
    EXPECT_FALSE(woke.load());
    clock.Advance(1);
    sleeper.join();
    EXPECT_TRUE(woke.load());
    EXPECT_EQ(clock.Waiters(), 0);
}

} // namespace
} // namespace kalvoris
