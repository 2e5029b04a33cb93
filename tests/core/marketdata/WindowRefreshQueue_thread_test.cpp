// The refresh queue between a producing thread and a main thread that serves its posts.
#include "core/marketdata/WindowRefreshQueue.h"

#include "core/services/PlainMainWindowServices.h"
#include "platform/thread/MainThreadDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace kalvoris;

namespace {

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
        done = true;
    });
    // Never more than one post waits, however fast the producer asks.
    while (!done) {
        EXPECT_LE(mainThread.PendingCount(), 1u);
        mainThread.WaitAndServe(1);
    }
    producer.join();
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

} // namespace
