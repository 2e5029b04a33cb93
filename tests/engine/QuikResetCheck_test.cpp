// The daily QUIK reset check over a day of ticks, and its timer paced by a manual clock.
#include "engine/QuikResetCheck.h"

#include "platform/text/DateTime.h"
#include "platform/thread/ManualClock.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace kalvoris;

namespace {

// Tests the daily QUIK reset check and the timer that drives it. The parameterised suite builds a
// QuikResetCheck whose clock lambda returns a local time, calls Start, then moves that time
// through a day of ticks, recording which ticks made Tick return true. After every tick it also
// checks PreviousTick and the count of reset requests. The timer test runs QuikResetTimer on a
// ManualClock and advances the clock only once the timer is waiting on it, expecting one callback
// per period until Stop.
double At(int hour, int minute, int second) {
    return EncodeTime(hour, minute, second, 0);
}

// One day of ticks and the indexes among them that must request a reset.
struct ResetCase {
    const char* name;
    double resetTime;
    double startTime;
    std::vector<double> ticks;
    std::vector<int> firedAt; // indexes of the ticks that asked for a reset
};

// Gives each parameter its case name in failure output instead of a byte dump.
void PrintTo(const ResetCase& c, std::ostream* os) {
    *os << c.name;
}

class QuikResetCheckDay : public ::testing::TestWithParam<ResetCase> {};

TEST_P(QuikResetCheckDay, FiresAtTheFirstTickPastTheResetTime) {
    const ResetCase& c = GetParam();
    // The clock lambda reads now by reference, so Start sees startTime and each later assignment
    // moves the check's clock.
    double now = c.startTime;
    int requests = 0;
    QuikResetCheck check([&] { ++requests; }, [&] { return now; });
    check.Start();
    std::vector<int> fired;
    for (size_t i = 0; i < c.ticks.size(); ++i) {
        now = c.ticks[i];
        if (check.Tick(c.resetTime))
            fired.push_back(static_cast<int>(i));
        // Whether or not a tick fires, the check must remember it as the previous tick for the
        // next comparison.
        EXPECT_EQ(check.PreviousTick(), now);
    }
    EXPECT_EQ(fired, c.firedAt);
    // Each firing tick must call the request callback exactly once, so the count equals the number
    // of fired indexes.
    EXPECT_EQ(requests, static_cast<int>(c.firedAt.size()));
}

// In OnceADay, with a reset at 9:55:00, the tick at 9:55:01 (index 1) fires and 9:55:02 does not.
// The clock then wraps past midnight, and 9:55:01 fires again at index 5, giving {1, 5}.
INSTANTIATE_TEST_SUITE_P(
    QuikResetCheck, QuikResetCheckDay,
    ::testing::Values(ResetCase{"OnceADay",
                                At(9, 55, 0),
                                At(9, 54, 58),
                                {At(9, 54, 59), At(9, 55, 1), At(9, 55, 2), At(23, 59, 59),
                                 At(0, 0, 0), At(9, 55, 1), At(9, 55, 2)},
                                {1, 5}},
                      ResetCase{"MidnightNeverFires",
                                0,
                                At(23, 59, 58),
                                {At(23, 59, 59), At(0, 0, 0), At(0, 0, 1), At(12, 0, 0)},
                                {}},
                      ResetCase{"PassedAtStartFiresTheNextDay",
                                At(9, 55, 0),
                                At(10, 0, 0),
                                {At(10, 0, 1), At(23, 59, 59), At(0, 0, 1), At(9, 55, 1)},
                                {3}},
                      // A tick landing exactly on the reset time fires; the next day as well.
                      ResetCase{
                          "TickExactlyOnTheResetTime",
                          At(9, 55, 0),
                          At(9, 54, 59),
                          {At(9, 55, 0), At(9, 55, 1), At(23, 59, 59), At(9, 54, 59), At(9, 55, 0)},
                          {0, 4}},
                      ResetCase{"BeforeTheResetTimeNeverFires",
                                At(9, 55, 0),
                                At(9, 0, 0),
                                {At(9, 30, 0), At(9, 54, 59)},
                                {}},
                      // A tick that jumps from before the reset time past midnight still resets.
                      ResetCase{"ClockPassedMidnightBeforeTheResetTime",
                                At(23, 59, 59),
                                At(23, 59, 58),
                                {At(0, 0, 1), At(0, 0, 2)},
                                {0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuikResetTimer, TicksOnceASecondOfItsClockUntilStopped) {
    ManualClock clock;
    std::atomic<int> ticks{0};
    auto timer = WorkerThread::Create<QuikResetTimer>(clock, [&] { ++ticks; });
    timer->Resume();
    // Waiting until the timer thread blocks on the clock keeps an advance from being applied
    // before the timer starts waiting.
    clock.AwaitWaiters(1);
    // The period is reached in two steps, and the wait below expects exactly one tick after both.
    clock.Advance(QuikResetTimer::PeriodMs - 1);
    clock.Advance(1);
    ASSERT_TRUE(test::WaitFor([&] { return ticks == 1; }));
    // The timer must be waiting again before the next period is added, or that advance could be
    // missed.
    clock.AwaitWaiters(1);
    clock.Advance(QuikResetTimer::PeriodMs);
    ASSERT_TRUE(test::WaitFor([&] { return ticks == 2; }));
    timer->Stop();
    EXPECT_TRUE(timer->Finished());
    // After Stop the count stays at two, so no tick slipped in during the shutdown.
    EXPECT_EQ(ticks, 2);
}

} // namespace
