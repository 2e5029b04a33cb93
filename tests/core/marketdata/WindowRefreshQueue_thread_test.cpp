// The refresh queue between a producing thread and a main thread that serves its posts.
#include "core/marketdata/WindowRefreshQueue.h"

#include "core/services/PlainMainWindowServices.h"
#include "platform/thread/MainThreadDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kalvoris;

namespace {

// Each of the 20000 rounds asks for three refreshes; with i % 3, the last length for each index
// comes from i = 19998, 19999 and 20000, and the last quote time is 100000 + 20000 = 120000.
TEST(WindowRefreshQueueThreads, MainThreadEndsWithTheLastValues) {
    MainThreadDispatcher mainThread;
    PlainMainWindowServices window(&mainThread);
    WindowRefreshQueue refresh(
        window, [&](std::function<void()> call) { return mainThread.Post(std::move(call)); });
    constexpr int Quotes = 20000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 1; i <= Quotes; ++i) {
            refresh.QueueLength(i % 3, i);
            refresh.QuoteTime(100000 + i);
            refresh.TradePanel();
        }
        // Atomic so the main loop sees the end of production without a data race.
        done = true;
    });
    // Never more than one post waits, however fast the producer asks.
    while (!done) {
        EXPECT_LE(mainThread.PendingCount(), 1u);
        mainThread.WaitAndServe(1);
    }
    producer.join();
    // Serves the post still left after the producer's final requests, so the window ends with the
    // final values.
    mainThread.ServePending();
    std::vector<std::string> lastLengths(3);
    for (const std::string& line : window.CallsStartingWith("ShowQueueLength"))
        lastLengths[static_cast<size_t>(line[16] - '0')] = line;
    EXPECT_EQ(lastLengths,
              (std::vector<std::string>{"ShowQueueLength 0 19998", "ShowQueueLength 1 19999",
                                        "ShowQueueLength 2 20000"}));
    EXPECT_EQ(window.CallsStartingWith("ShowLastQuoteTime").back(), "ShowLastQuoteTime 120000");
    EXPECT_FALSE(window.CallsStartingWith("UpdateTradePanel").empty());
    EXPECT_EQ(window.Calls().back(), "UpdateTradePanel");
}

// Chart refreshes join while one is queued; the last one still repaints the newest point.
TEST(WindowRefreshQueueThreads, JoinedChartRefreshShowsTheNewestPoint) {
    MainThreadDispatcher mainThread;
    struct Chart : PlainMainWindowServices {
        using PlainMainWindowServices::PlainMainWindowServices;
        // Set after construction, once the lock and the series below exist.
        std::mutex* seriesLock = nullptr;
        const std::vector<int>* points = nullptr;
        std::vector<int> drawn; // the newest point at each repaint
        void RefreshChart() override {
            // Runs on the main thread while the producer appends; both take this mutex, so back()
            // never reads the vector mid-push.
            std::lock_guard<std::mutex> lock(*seriesLock);
            drawn.push_back(points->empty() ? 0 : points->back());
        }
    } window(&mainThread);
    std::mutex seriesLock;
    std::vector<int> points;
    window.seriesLock = &seriesLock;
    window.points = &points;
    WindowRefreshQueue refresh(
        window, [&](std::function<void()> call) { return mainThread.Post(std::move(call)); });
    constexpr int Points = 20000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 1; i <= Points; ++i) {
            {
                std::lock_guard<std::mutex> lock(seriesLock);
                points.push_back(i);
            }
            // Asked after the lock is released, so each request follows the point it should show.
            refresh.Chart();
        }
        done = true;
    });
    while (!done) {
        EXPECT_LE(mainThread.PendingCount(), 1u);
        mainThread.WaitAndServe(1);
    }
    producer.join();
    mainThread.ServePending();
    ASSERT_FALSE(window.drawn.empty());
    // A refresh joined into a queued one must still draw 20000, because the point is read when the
    // repaint runs, not when it is asked.
    EXPECT_EQ(window.drawn.back(), Points);
}

} // namespace
