#include "platform/thread/MainThreadDispatcher.h"

#include "platform/thread/CriticalSection.h"
#include "platform/thread/Event.h"
#include "platform/thread/MainThreadWaiters.h"
#include "platform/thread/ManualClock.h"
#include "platform/thread/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace kalvoris;

namespace kalvoris {
namespace {

TEST(MainThreadDispatcher, SendRunsTheCallOnTheServingThreadAndWaitsForIt) {
    MainThreadDispatcher dispatcher;
    std::vector<std::thread::id> ranOn;
    int result = 0;
    std::thread worker([&] {
        for (int i = 1; i <= 3; ++i) {
            EXPECT_TRUE(dispatcher.Send([&, i] {
                ranOn.push_back(std::this_thread::get_id());
                result += i;
            }));
            // The call has run by now: its result is here.
            EXPECT_EQ(result, i * (i + 1) / 2);
        }
        dispatcher.Quit();
    });
    dispatcher.Run();
    worker.join();

    ASSERT_EQ(ranOn.size(), 3u);
    for (auto id : ranOn) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST(MainThreadDispatcher, SendOnTheServingThreadRunsAtOnce) {
    MainThreadDispatcher dispatcher;
    bool ran = false;
    EXPECT_TRUE(dispatcher.Send([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(dispatcher.PendingCount(), 0u);
}

TEST(MainThreadDispatcher, ExceptionOfASentCallReachesTheSender) {
    MainThreadDispatcher dispatcher;
    auto sender = std::async(std::launch::async, [&] {
        try {
            dispatcher.Send([] { throw std::runtime_error("file not opened"); });
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    });
    while (sender.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        dispatcher.WaitAndServe(1);
    }
    EXPECT_EQ(sender.get(), "file not opened");
}

TEST(MainThreadDispatcher, PostedCallsRunInOrderIncludingThoseTheyPost) {
    MainThreadDispatcher dispatcher;
    std::vector<int> order;
    int wakeUps = 0;
    dispatcher.SetWakeUp([&] { ++wakeUps; });
    EXPECT_TRUE(dispatcher.Post([&] {
        order.push_back(1);
        dispatcher.Post([&] { order.push_back(3); });
    }));
    EXPECT_TRUE(dispatcher.Post([&] { order.push_back(2); }));
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(wakeUps, 2);

    EXPECT_EQ(dispatcher.ServePending(), 3);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainThreadDispatcher, ExceptionOfAPostedCallGoesToTheHandlerAndTheQueueGoesOn) {
    MainThreadDispatcher dispatcher;
    dispatcher.Post([] { throw std::runtime_error("boom"); });
    bool laterRan = false;
    dispatcher.Post([&] { laterRan = true; });

    // Without a handler the exception leaves ServePending and the rest stays queued.
    EXPECT_THROW(dispatcher.ServePending(), std::runtime_error);
    EXPECT_EQ(dispatcher.PendingCount(), 1u);

    std::vector<std::string> errors;
    dispatcher.SetErrorHandler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    });
    dispatcher.Post([] { throw std::runtime_error("second"); });
    EXPECT_EQ(dispatcher.ServePending(), 2);
    EXPECT_TRUE(laterRan);
    EXPECT_EQ(errors, (std::vector<std::string>{"second"}));
}

TEST(MainThreadDispatcher, CloseReleasesWaitingSendersAndRefusesNewCalls) {
    MainThreadDispatcher dispatcher;
    std::atomic<bool> ran{false};
    auto sender =
        std::async(std::launch::async, [&] { return dispatcher.Send([&] { ran = true; }); });
    while (dispatcher.PendingCount() == 0) {
        std::this_thread::yield();
    }
    dispatcher.Close();
    EXPECT_FALSE(sender.get());
    EXPECT_FALSE(ran.load());

    EXPECT_FALSE(dispatcher.Post([] {}));
    EXPECT_FALSE(dispatcher.Send([] {}));
    EXPECT_FALSE(std::async(std::launch::async, [&] { return dispatcher.Send([] {}); }).get());
}

TEST(MainThreadDispatcher, MainDispatcherAndTheServedOneFollowTheirScopes) {
    EXPECT_EQ(MainThreadDispatcher::Main(), nullptr);
    {
        MainThreadDispatcher dispatcher;
        ScopedMainDispatcher main(dispatcher);
        EXPECT_EQ(MainThreadDispatcher::Main(), &dispatcher);
        EXPECT_EQ(MainThreadDispatcher::OfCurrentThread(), &dispatcher);
        // Bound to another thread, it is no longer served here.
        std::thread([&] {
            EXPECT_EQ(MainThreadDispatcher::OfCurrentThread(), nullptr);
            dispatcher.BindToCurrentThread();
            EXPECT_TRUE(dispatcher.IsServingThread());
        }).join();
        EXPECT_FALSE(dispatcher.IsServingThread());
        EXPECT_EQ(MainThreadDispatcher::OfCurrentThread(), nullptr);
        dispatcher.BindToCurrentThread();
    }
    EXPECT_EQ(MainThreadDispatcher::Main(), nullptr);
    EXPECT_EQ(MainThreadDispatcher::OfCurrentThread(), nullptr);
}

// What the main thread waits for in the tests below, made to happen by another thread.
enum class Awaited { Event, Lock, WorkerEnd };

void PrintTo(Awaited awaited, std::ostream* os) {
    *os << (awaited == Awaited::Event ? "Event" : awaited == Awaited::Lock ? "Lock" : "WorkerEnd");
}

class BodyThread : public WorkerThread {
public:
    explicit BodyThread(std::function<void()> body) : body_(std::move(body)) {}

protected:
    void Execute() override { body_(); }

private:
    std::function<void()> body_;
};

// The other thread: runs a body, then sets the event, leaves the lock it held from the start, or
// ends. The main thread waits for that without a time limit.
class OtherSide {
public:
    explicit OtherSide(Awaited awaited) : awaited_(awaited) {}
    ~OtherSide() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void Start(std::function<void()> body) {
        switch (awaited_) {
        case Awaited::Event:
            thread_ = std::thread([this, body] {
                body();
                event_.Set();
            });
            break;
        case Awaited::Lock: {
            std::promise<void> held;
            thread_ = std::thread([this, body, &held] {
                lock_.Enter();
                held.set_value();
                body();
                lock_.Leave();
            });
            held.get_future().wait();
            break;
        }
        case Awaited::WorkerEnd:
            worker_ = WorkerThread::Create<BodyThread>(body);
            worker_->Resume();
            break;
        }
    }

    void Wait() {
        switch (awaited_) {
        case Awaited::Event:
            EXPECT_EQ(event_.WaitFor(Infinite), WaitResult::Signaled);
            break;
        case Awaited::Lock:
            lock_.Enter();
            lock_.Leave();
            break;
        case Awaited::WorkerEnd:
            worker_->WaitFor();
            EXPECT_TRUE(worker_->Finished());
            break;
        }
    }

private:
    Awaited awaited_;
    Event event_;
    CriticalSection lock_;
    std::thread thread_;
    std::shared_ptr<BodyThread> worker_;
};

class MainThreadWait : public ::testing::TestWithParam<Awaited> {
protected:
    MainThreadDispatcher dispatcher;
    ScopedMainDispatcher main{dispatcher};
};

TEST_P(MainThreadWait, EndsWhenTheOtherThreadActsAndServesItsCallsMeanwhile) {
    OtherSide other(GetParam());
    std::vector<std::thread::id> ranOn;
    other.Start([&] {
        for (int i = 0; i < 3; ++i) {
            // Time for the main thread to fall asleep between the calls.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_TRUE(dispatcher.Send([&] { ranOn.push_back(std::this_thread::get_id()); }));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    other.Wait();
    EXPECT_EQ(ranOn, std::vector<std::thread::id>(3, std::this_thread::get_id()));
}

// The other thread acts just as the main thread begins to wait, before, while or after it counts
// itself among the waiters: a wake lost there would leave the main thread asleep for good.
TEST_P(MainThreadWait, NoWakeIsLostWhenTheOtherThreadActsAsTheWaitBegins) {
    for (int round = 0; round < 300; ++round) {
        OtherSide other(GetParam());
        other.Start([round] {
            for (int i = 0; i < round % 7; ++i) {
                std::this_thread::yield();
            }
        });
        other.Wait();
    }
}

INSTANTIATE_TEST_SUITE_P(Awaited, MainThreadWait,
                         ::testing::Values(Awaited::Event, Awaited::Lock, Awaited::WorkerEnd),
                         [](const auto& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

// Between its looks at the condition the waiting thread sleeps: it looks again only for a call
// to serve or a wake, never on a timer.
TEST(MainThreadDispatcher, WaitLooksAgainOnlyWhenACallComesOrItIsWoken) {
    MainThreadDispatcher dispatcher;
    MainThreadWaiters waiters;
    std::atomic<bool> done{false};
    int looks = 0;
    int served = 0;
    constexpr int Calls = 3;
    std::thread other([&] {
        for (int i = 0; i < Calls; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            dispatcher.Send([&] { ++served; });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        done = true;
        waiters.Wake();
    });
    EXPECT_TRUE(MainThreadDispatcher::WaitServing(
        NoDeadline,
        [&] {
            ++looks;
            return done.load();
        },
        waiters));
    other.join();
    EXPECT_EQ(served, Calls);
    // One look before it counts itself, then two for each call (before and after serving it),
    // two at the start of the wait and at the wake; a timer would add one every few ms.
    EXPECT_LE(looks, 3 + 2 * Calls);
}

// The deadline of a main-thread wait, on a test's clock that jumps to it and on the real clock.
TEST(MainThreadDispatcher, WaitEndsAtItsDeadlineAfterServingCalls) {
    MainThreadDispatcher dispatcher;
    Event never;
    {
        ManualClock clock;
        ScopedClock scoped(clock);
        std::vector<std::thread::id> ranOn;
        std::thread other([&] {
            // Each Send returns only once the waiting main thread has served it.
            dispatcher.Send([&] { ranOn.push_back(std::this_thread::get_id()); });
            clock.Advance(59999);
            dispatcher.Send([&] { ranOn.push_back(std::this_thread::get_id()); });
            clock.Advance(1);
        });
        EXPECT_EQ(never.WaitFor(60000), WaitResult::Timeout);
        other.join();
        EXPECT_EQ(ranOn, std::vector<std::thread::id>(2, std::this_thread::get_id()));
        EXPECT_EQ(clock.NowMs(), 60000u);
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(never.WaitFor(20), WaitResult::Timeout);
    // The clock counts whole milliseconds, so up to one of them may have passed before the start.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19));
}

} // namespace
} // namespace kalvoris
