#include "platform/thread/LoopWake.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <pthread.h>

using namespace kalvoris;

namespace {

// A wake given while the loop works is kept for its next sleep, once.
TEST(LoopWake, WakeBeforeTheSleepIsKept) {
    LoopWake wake;
    EXPECT_FALSE(wake.Sleep(0));
    EXPECT_FALSE(wake.Sleep(20));
    wake.Wake();
    wake.Wake();
    EXPECT_TRUE(wake.Sleep(600000));
    EXPECT_FALSE(wake.Sleep(0)) << "both wakes taken";
}

LoopWake* signalled = nullptr;

void OnSignal(int) {
    signalled->Wake();
}

// A thread asleep without limit is woken by another thread and by a signal handler.
TEST(LoopWake, ThreadsAndSignalHandlersWakeASleeper) {
    LoopWake wake;
    signalled = &wake;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGUSR2, &action, &before), 0);
    for (bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "signal" : "thread");
        std::promise<pthread_t> self;
        auto sleeper = std::async(std::launch::async, [&] {
            self.set_value(pthread_self());
            return wake.Sleep(-1);
        });
        const pthread_t thread = self.get_future().get();
        if (bySignal) {
            ASSERT_EQ(pthread_kill(thread, SIGUSR2), 0);
        } else {
            wake.Wake();
        }
        EXPECT_TRUE(sleeper.get());
    }
    sigaction(SIGUSR2, &before, nullptr);
}

} // namespace
