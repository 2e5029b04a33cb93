/*
 * Tests that WindowRefreshQueue merges window requests into one post until the poster's call runs.
 * The run shows only the last values, in a fixed order: queue lengths by table, then quote time,
 * trade panel and chart. Once the call has run, nothing is shown again until a new request
 * arrives. A request that the poster refuses is kept for the next post.
 */
#include "core/marketdata/WindowRefreshQueue.h"

#include "core/services/PlainMainWindowServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace kalvoris;

namespace {

// A queue whose posts are kept here until the test runs them, as a main thread that is busy.
class WindowRefreshQueueTest : public ::testing::Test {
protected:
    PlainMainWindowServices services;
    std::vector<std::function<void()>> posts;
    bool refuse = false;
    // Returning false refuses the post, as a main thread that cannot take one.
    WindowRefreshQueue queue{services, [this](std::function<void()> call) {
                                 if (refuse)
                                     return false;
                                 posts.push_back(std::move(call));
                                 return true;
                             }};

    // Runs the posts made so far, as the main thread would; gives the window's calls.
    std::vector<std::string> Serve() {
        services.ClearCalls();
        // The posts are moved out before they run, so a post made during a run waits for the next
        // Serve.
        auto waiting = std::move(posts);
        posts.clear();
        for (auto& post : waiting)
            post();
        return services.Calls();
    }
};

TEST_F(WindowRefreshQueueTest, BurstIsOnePostShowingTheLastValues) {
    queue.TradePanel();
    queue.QuoteTime(100000);
    queue.QueueLength(1, 3);
    queue.QueueLength(3, 2);
    queue.TradePanel();
    queue.Chart();
    queue.QueueLength(1, 0);
    queue.QuoteTime(100001);
    queue.Chart();
    EXPECT_EQ(posts.size(), 1u);
    // The output order is fixed whatever the request order was. Table 1 shows its last length, 0,
    // and the quote time shows 100001.
    EXPECT_EQ(Serve(), (std::vector<std::string>{"ShowQueueLength 1 0", "ShowQueueLength 3 2",
                                                 "ShowLastQuoteTime 100001", "UpdateTradePanel",
                                                 "RefreshChart"}));
    // Shown once: nothing is posted again until something is asked for.
    EXPECT_TRUE(Serve().empty());
    queue.QueueLength(0, 4);
    EXPECT_EQ(Serve(), std::vector<std::string>{"ShowQueueLength 0 4"});
}

TEST_F(WindowRefreshQueueTest, AQuoteAtMidnightShowsItsTime) {
    // Time 0 (midnight) replaces 235959 and is shown, so zero is not taken to mean that nothing
    // was requested.
    queue.QuoteTime(235959);
    queue.QuoteTime(0);
    EXPECT_EQ(Serve(), std::vector<std::string>{"ShowLastQuoteTime 0"});
}

TEST_F(WindowRefreshQueueTest, RequestWhileTheWindowRefreshesIsPostedAgain) {
    // The main thread is showing the first state when the market-data thread asks again.
    struct Reentrant : PlainMainWindowServices {
        std::function<void()> during;
        void UpdateTradePanel() override {
            PlainMainWindowServices::UpdateTradePanel();
            if (auto call = std::exchange(during, nullptr))
                call();
        }
    } window;
    std::vector<std::function<void()>> queued;
    WindowRefreshQueue refresh(window, [&](std::function<void()> call) {
        queued.push_back(std::move(call));
        return true;
    });
    window.during = [&] { refresh.QuoteTime(120000); };
    refresh.TradePanel();
    ASSERT_EQ(queued.size(), 1u);
    // Running the first post calls UpdateTradePanel, which asks for QuoteTime. That request needs
    // a second post because the first one is already running.
    queued[0]();
    ASSERT_EQ(queued.size(), 2u);
    queued[1]();
    EXPECT_EQ(window.Calls(),
              (std::vector<std::string>{"UpdateTradePanel", "ShowLastQuoteTime 120000"}));
}

TEST_F(WindowRefreshQueueTest, RefusedPostDoesNotStopLaterOnes) {
    refuse = true;
    queue.TradePanel();
    EXPECT_TRUE(posts.empty());
    refuse = false;
    queue.QuoteTime(90000);
    ASSERT_EQ(posts.size(), 1u);
    // The refused TradePanel request was kept and is shown along with the later quote time.
    EXPECT_EQ(Serve(), (std::vector<std::string>{"ShowLastQuoteTime 90000", "UpdateTradePanel"}));
}

TEST_F(WindowRefreshQueueTest, NegativeTableIsIgnored) {
    // A negative table index is ignored, so nothing is posted.
    queue.QueueLength(-1, 5);
    EXPECT_TRUE(posts.empty());
}

} // namespace
