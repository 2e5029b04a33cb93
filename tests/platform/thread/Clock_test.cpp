#include "platform/thread/Clock.h"
#include "platform/thread/ManualClock.h"
#include "platform/thread/SystemClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

// A polling loop's pause: on the system clock the time goes to the caller's wait when it can
// make one; a test's clock passes the pause as Sleep does, so its time-outs still come.
TEST(Clock, PollPauseWaitsOnTheSystemClockAndSleepsOnATestClock) {
    std::vector<uint32_t> turns;
    auto wait = [&](bool can) {
        return [&turns, can](uint32_t ms) {
            turns.push_back(ms);
            return can;
        };
    };
    PollPause(1, 10, wait(true));
    EXPECT_EQ(turns, std::vector<uint32_t>{10});

    const uint64_t before = Clock::Current().NowMs();
    PollPause(20, 10, wait(false));
    EXPECT_EQ(turns.size(), 2u);
    EXPECT_GE(Clock::Current().NowMs() - before, 20u) << "no wait to be had: a plain sleep";

    ManualClock clock(1000);
    clock.SetAutoAdvance(true);
    ScopedClock installed(clock);
    PollPause(1, 10, wait(true));
    EXPECT_EQ(turns.size(), 2u) << "a test's clock is never waited on";
    EXPECT_EQ(clock.NowMs(), 1001u);
}

} // namespace
} // namespace kalvoris
