#include "platform/thread/MainThreadDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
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

} // namespace
} // namespace kalvoris
