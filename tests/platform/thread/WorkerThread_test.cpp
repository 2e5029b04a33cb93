#include "platform/thread/WorkerThread.h"

#include "platform/thread/MainThreadDispatcher.h"
#include "platform/thread/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace kalvoris;

namespace kalvoris {
namespace {

// A worker whose Execute is given by the test.
class LambdaThread : public WorkerThread {
public:
    explicit LambdaThread(std::function<void(LambdaThread&)> body) : body_(std::move(body)) {}

    using WorkerThread::CheckGate;
    using WorkerThread::Synchronize;
    using WorkerThread::WaitForEvent;
    using WorkerThread::WaitForEventOrWake;

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(LambdaThread&)> body_;
};

std::shared_ptr<LambdaThread> MakeThread(std::function<void(LambdaThread&)> body) {
    return WorkerThread::Create<LambdaThread>(std::move(body));
}

class WorkerThreadTest : public ::testing::Test {
protected:
    void TearDown() override {
        WorkerThread::ShutdownAll();
        EXPECT_EQ(WorkerThread::RunningCount(), 0);
    }
};

TEST_F(WorkerThreadTest, CreatedSuspendedAndStartedByTheFirstResume) {
    Event ran;
    auto thread = MakeThread([&](LambdaThread&) { ran.Set(); });
    EXPECT_TRUE(thread->Suspended());
    EXPECT_FALSE(thread->Started());
    EXPECT_EQ(WorkerThread::RunningCount(), 0);
    EXPECT_FALSE(ran.IsSet());

    thread->Resume();
    EXPECT_EQ(ran.WaitFor(Infinite), WaitResult::Signaled);
    thread->WaitFor();
    EXPECT_TRUE(thread->Finished());
    EXPECT_EQ(WorkerThread::RunningCount(), 0);
}

TEST_F(WorkerThreadTest, TerminatedBeforeItsFirstResumeNeverRuns) {
    bool ran = false;
    auto thread = MakeThread([&](LambdaThread&) { ran = true; });
    thread->Terminate();
    thread->Resume();
    thread->WaitFor();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(thread->Finished());
}

// A thread that suspends itself after each pass, like the update threads with no terminal up.
TEST_F(WorkerThreadTest, ResumeGivenJustBeforeTheThreadSuspendsItselfIsNotLost) {
    std::atomic<int> passes{0};
    Event aboutToSuspend;
    Event mayGoOn;
    auto thread = MakeThread([&](LambdaThread& self) {
        while (!self.Terminated()) {
            ++passes;
            aboutToSuspend.Set();
            mayGoOn.WaitFor(Infinite);
            mayGoOn.Reset();
            self.Suspend();
        }
    });
    thread->Resume();

    // The connect action resumes the thread while it is still running its pass.
    EXPECT_EQ(aboutToSuspend.WaitFor(Infinite), WaitResult::Signaled);
    aboutToSuspend.Reset();
    EXPECT_EQ(passes.load(), 1);
    thread->Resume();
    mayGoOn.Set();
    // Its Suspend returns at once, so a second pass follows without another Resume.
    EXPECT_EQ(aboutToSuspend.WaitFor(Infinite), WaitResult::Signaled);
    aboutToSuspend.Reset();
    EXPECT_EQ(passes.load(), 2);

    // Now with no Resume: the thread stays suspended until one comes.
    mayGoOn.Set();
    while (!thread->Suspended()) {
        std::this_thread::yield();
    }
    EXPECT_EQ(passes.load(), 2);
    thread->Resume();
    EXPECT_EQ(aboutToSuspend.WaitFor(Infinite), WaitResult::Signaled);
    EXPECT_EQ(passes.load(), 3);
    thread->Terminate();
    mayGoOn.Set();
    thread->WaitFor();
}

// The stop-script command suspends the script thread from the main thread; the thread stops at
// its gate, so an event set meanwhile starts no pass until it is resumed.
TEST_F(WorkerThreadTest, SuspendFromAnotherThreadStopsTheThreadAtItsGate) {
    Event scriptEvent;
    Event passDone;
    std::atomic<int> passes{0};
    auto thread = MakeThread([&](LambdaThread& self) {
        while (self.WaitForEvent(scriptEvent, Infinite) == WaitResult::Signaled) {
            scriptEvent.Reset();
            ++passes;
            passDone.Set();
        }
    });
    thread->Resume();
    scriptEvent.Set();
    EXPECT_EQ(passDone.WaitFor(Infinite), WaitResult::Signaled);
    passDone.Reset();

    thread->Suspend();
    EXPECT_TRUE(thread->Suspended());
    scriptEvent.Set();
    EXPECT_EQ(passDone.WaitFor(0), WaitResult::Timeout);
    EXPECT_EQ(passes.load(), 1);

    thread->Resume();
    EXPECT_EQ(passDone.WaitFor(Infinite), WaitResult::Signaled);
    EXPECT_EQ(passes.load(), 2);
    // The events are locals: the thread must be gone before they are.
    thread->Terminate();
    thread->WaitFor();
}

// The update threads wait at most 60000 ms per pass; the manual clock runs that in a moment.
TEST_F(WorkerThreadTest, SixtySecondWaitsPassOnTheManualClock) {
    ManualClock clock;
    ScopedClock installed(clock);
    Event updateEvent;
    std::atomic<int> timeouts{0};
    std::atomic<int> wakeUps{0};
    auto thread = MakeThread([&](LambdaThread& self) {
        while (!self.Terminated()) {
            WaitResult result = self.WaitForEvent(updateEvent, 60000);
            if (self.Terminated()) {
                break;
            }
            if (result == WaitResult::Timeout) {
                ++timeouts;
            } else {
                updateEvent.Reset();
                ++wakeUps;
            }
        }
    });
    thread->Resume();

    clock.AwaitWaiters(1);
    clock.Advance(60000);
    while (timeouts.load() == 0) {
        std::this_thread::yield();
    }
    clock.AwaitWaiters(1);
    updateEvent.Set();
    while (wakeUps.load() == 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(timeouts.load(), 1);
    thread->Terminate();
    thread->WaitFor();
}

TEST_F(WorkerThreadTest, TerminateCutsShortAnInfiniteWaitAndASelfSuspension) {
    Event neverSet;
    auto waiting = MakeThread([&](LambdaThread& self) {
        while (!self.Terminated()) {
            self.WaitForEvent(neverSet, Infinite);
        }
    });
    auto suspended = MakeThread([&](LambdaThread& self) {
        while (!self.Terminated()) {
            self.Suspend();
        }
    });
    waiting->Resume();
    suspended->Resume();
    waiting->Terminate();
    suspended->Terminate();
    waiting->WaitFor();
    suspended->WaitFor();
    EXPECT_FALSE(neverSet.IsSet());
}

// A thread asleep on a wake-up beside its event (one shared with other processes): Terminate
// runs the wake, so a sleep that nothing else would end is cut short.
TEST_F(WorkerThreadTest, TerminateRunsTheWakeOfASleepBesideTheEvent) {
    Event neverSet;
    Event asleep;
    Event woken;
    auto thread = MakeThread([&](LambdaThread& self) {
        while (!self.Terminated()) {
            self.WaitForEventOrWake(
                neverSet, Infinite,
                [&](uint32_t) {
                    asleep.Set();
                    woken.WaitFor(Infinite);
                    return 1;
                },
                [&] { woken.Set(); }, 10);
        }
    });
    thread->Resume();
    ASSERT_EQ(asleep.WaitFor(20000), WaitResult::Signaled);
    thread->Terminate();
    thread->WaitFor();
    EXPECT_TRUE(woken.IsSet());
}

// The event, set by the window message of a writer that knows no wake-up, is seen between two
// turns of the sleep; a sleep that cannot be made leaves the thread waiting on the event.
TEST_F(WorkerThreadTest, EventSetWhileTheThreadSleepsBesideItEndsTheWait) {
    struct Case {
        const char* what;
        int sleepResult;
    };
    const Case cases[] = {{"turns that time out", 0}, {"no sleep to be had", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Event event;
        Event sleeping;
        std::atomic<int> result{-1};
        auto thread = MakeThread([&](LambdaThread& self) {
            const WaitResult r = self.WaitForEventOrWake(
                event, Infinite,
                [&](uint32_t ms) {
                    sleeping.Set();
                    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                    return c.sleepResult;
                },
                [] {}, 5);
            result = r == WaitResult::Signaled ? 1 : 0;
        });
        thread->Resume();
        ASSERT_EQ(sleeping.WaitFor(20000), WaitResult::Signaled);
        event.Set();
        thread->WaitFor();
        EXPECT_EQ(result.load(), 1);
    }
}

// The main thread waits for a worker that is itself waiting for a synchronised call.
TEST_F(WorkerThreadTest, WaitForOnTheMainThreadServesSynchronisedCalls) {
    MainThreadDispatcher dispatcher;
    ScopedMainDispatcher main(dispatcher);
    std::vector<std::thread::id> ranOn;
    auto thread = MakeThread([&](LambdaThread& self) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(self.Synchronize([&] { ranOn.push_back(std::this_thread::get_id()); }));
        }
    });
    thread->Resume();
    thread->WaitFor();
    ASSERT_EQ(ranOn.size(), 3u);
    EXPECT_EQ(ranOn[2], std::this_thread::get_id());
}

// Shut-down: workers in every state are woken and joined, and threads whose owners let go
// (FreeOnTerminate) are released once they have ended.
TEST_F(WorkerThreadTest, ShutdownWakesAndJoinsEveryWorker) {
    MainThreadDispatcher dispatcher;
    ScopedMainDispatcher main(dispatcher);
    Event neverSet;
    std::atomic<int> syncCalls{0};
    std::atomic<int> running{0};

    auto waiter = MakeThread([&](LambdaThread& self) {
        ++running;
        while (!self.Terminated()) {
            self.WaitForEvent(neverSet, 60000);
        }
    });
    auto selfSuspended = MakeThread([&](LambdaThread& self) {
        ++running;
        while (!self.Terminated()) {
            self.Suspend();
        }
    });
    auto synchronizing = MakeThread([&](LambdaThread& self) {
        ++running;
        while (!self.Terminated()) {
            self.Synchronize([&] { ++syncCalls; });
        }
    });
    auto neverResumed = MakeThread([&](LambdaThread&) { ADD_FAILURE() << "never resumed"; });
    std::weak_ptr<LambdaThread> released = waiter;
    for (auto* thread : {&waiter, &selfSuspended, &synchronizing}) {
        (*thread)->Resume();
    }
    waiter.reset(); // its owner lets go while it runs
    while (running.load() < 3 || syncCalls.load() == 0) {
        dispatcher.WaitAndServe(1);
    }
    EXPECT_FALSE(released.expired());

    WorkerThread::ShutdownAll();
    EXPECT_EQ(WorkerThread::RunningCount(), 0);
    EXPECT_TRUE(released.expired());
    EXPECT_TRUE(selfSuspended->Finished());
    EXPECT_TRUE(synchronizing->Finished());
    EXPECT_FALSE(neverResumed->Started());
}

TEST_F(WorkerThreadTest, ExceptionInExecuteGoesToTheHandler) {
    std::atomic<int> handled{0};
    WorkerThread::SetExceptionHandler([&](WorkerThread&, std::exception_ptr) { ++handled; });
    auto thread = MakeThread([](LambdaThread&) { throw std::runtime_error("bad pass"); });
    thread->Resume();
    thread->WaitFor();
    WorkerThread::SetExceptionHandler(nullptr);

    EXPECT_EQ(handled.load(), 1);
    ASSERT_TRUE(thread->FatalException());
    EXPECT_THROW(std::rethrow_exception(thread->FatalException()), std::runtime_error);
}

TEST_F(WorkerThreadTest, FinishedThreadsAreReapedWhenAnotherStarts) {
    Event done;
    std::weak_ptr<LambdaThread> first;
    {
        auto thread = MakeThread([&](LambdaThread&) { done.Set(); });
        first = thread;
        thread->Resume();
    }
    done.WaitFor(Infinite);
    while (!first.expired() && !first.lock()->Finished()) {
        std::this_thread::yield();
    }
    auto second = MakeThread([](LambdaThread&) {});
    second->Resume(); // reaps the first
    EXPECT_TRUE(first.expired());
    second->WaitFor();
}

} // namespace
} // namespace kalvoris
