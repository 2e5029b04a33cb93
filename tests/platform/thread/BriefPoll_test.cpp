#include "platform/thread/BriefPoll.h"

#include <gtest/gtest.h>
#include <sched.h>

using namespace kalvoris;

namespace {

// Each test runs in a process of its own, so the CPUs are fixed before the first look at them.
bool PinToOneCpu() {
    const int cpu = sched_getcpu();
    if (cpu < 0) {
        return false;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// On one CPU the producer can only run while the consumer does not: the consumer gives the CPU
// up and looks once more, but never spins on it.
TEST(BriefPoll, OnOneCpuLooksOnceAfterGivingTheCpuUpAndNeverSpins) {
    ASSERT_TRUE(PinToOneCpu());
    ASSERT_FALSE(SpareCpu());
    struct Case {
        int trueFromCall;
        bool expected;
    };
    for (const Case c : {Case{1, true}, Case{2, false}}) {
        int calls = 0;
        const bool result =
            PollBriefly([&] { return ++calls >= c.trueFromCall; }, std::chrono::milliseconds(200));
        EXPECT_EQ(result, c.expected) << "true from call " << c.trueFromCall;
        EXPECT_EQ(calls, 1) << "true from call " << c.trueFromCall;
    }
}

} // namespace
