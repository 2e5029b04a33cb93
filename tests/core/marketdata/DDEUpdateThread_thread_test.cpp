// The market-data thread's loop: its passes over the queues, the daily reset, QUIK blocks through
// their table, and its end, with the synchronised and posted calls served by the test's main
// thread.
#include "DDEUpdateThreadFixture.h"

#include "core/marketdata/quik/QuikTableHandlers.h"
#include "core/marketdata/quik/TDdeQueItem.h"
#include "platform/thread/MainThreadDispatcher.h"
#include "project/localization/MainFormTexts.h"

#include "peers/quik/XlTableWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using namespace kalvoris;

using kalvoris::quik::XlTableWriter;

namespace {

class MarketDataThreadTest : public MarketDataTest {
protected:
    kalvoris::MainThreadDispatcher mainThread;
    MainFormTexts texts; // outlives the thread, which TearDown stops
    TradeInstrument* sber = nullptr;

    void SetUp() override {
        dispatcher = &mainThread;
        MarketDataTest::SetUp();
        sber = AddLeg("SBER", -1, 7);
    }

    // Serves the thread's synchronised calls until done holds; false after a generous deadline.
    template <class Done> bool ServeUntil(Done done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            mainThread.WaitAndServe(5);
        }
        return true;
    }

    int PointsLocked() {
        std::lock_guard<kalvoris::CriticalSection> lock(locks.SeriesLock);
        return Points();
    }

    std::unique_ptr<TIncomingItem> MTItem(const char* symbol, double bid, int second = 0) {
        return Item(ikMTQuote, QuoteEntryCopy::From(Entry(symbol, 7, bid + 1, bid)), 12, 0, second);
    }

    // Status-bar lines of the queue lengths, in order, once the posted calls have run; then
    // every line is forgotten.
    std::vector<std::string> TakeQueueStatus() {
        mainThread.ServePending();
        auto lines = services.CallsStartingWith("ShowQueueLength");
        services.ClearCalls();
        return lines;
    }
};

TEST_F(MarketDataThreadTest, EachPassTakesOneItemFromEveryQueue) {
    TQuikTable& changes = *provider.GetTable(qtChanges);
    for (int i = 0; i < 3; ++i)
        changes.Queue.Push(MTItem("NONE", 1));
    HistoryTable().Queue.Push(MTItem("SBER", 100, 1));
    HistoryTable().Queue.Push(MTItem("SBER", 101, 2));

    EXPECT_TRUE(thread->RunPass());
    EXPECT_EQ(TakeQueueStatus(),
              (std::vector<std::string>{"ShowQueueLength 0 3", "ShowQueueLength 1 2",
                                        "ShowQueueLength 2 0", "ShowQueueLength 3 0",
                                        "ShowQueueLength 4 0"}));
    EXPECT_EQ(sber->Bid, 100);
    EXPECT_TRUE(thread->RunPass());
    EXPECT_EQ(sber->Bid, 101);
    TakeQueueStatus();
    EXPECT_TRUE(thread->RunPass());
    EXPECT_EQ(TakeQueueStatus()[0], "ShowQueueLength 0 1");
    EXPECT_FALSE(thread->RunPass());
    EXPECT_EQ(thread->TableIndex, 4);
    EXPECT_EQ(thread->QueueLength, 0);
}

TEST_F(MarketDataThreadTest, StatusBarIsCalledOnlyForAChangedValue) {
    HistoryTable().Queue.Push(MTItem("SBER", 100, 1));
    EXPECT_TRUE(thread->RunPass());
    mainThread.ServePending();
    EXPECT_EQ(services.CallsStartingWith("ShowLastQuoteTime"),
              std::vector<std::string>{"ShowLastQuoteTime 120001"});
    EXPECT_EQ(TakeQueueStatus().size(), 5u);

    // The same lengths and a quote of the same second: nothing to show again.
    HistoryTable().Queue.Push(MTItem("SBER", 101, 1));
    EXPECT_TRUE(thread->RunPass());
    EXPECT_EQ(mainThread.PendingCount(), 1u); // the trading panel alone
    mainThread.ServePending();
    EXPECT_TRUE(services.CallsStartingWith("ShowLastQuoteTime").empty());
    EXPECT_TRUE(TakeQueueStatus().empty());

    HistoryTable().Queue.Push(MTItem("SBER", 102, 1));
    HistoryTable().Queue.Push(MTItem("SBER", 103, 1));
    EXPECT_TRUE(thread->RunPass());
    EXPECT_EQ(TakeQueueStatus(),
              std::vector<std::string>{"ShowQueueLength " + std::to_string(qtParams) + " 2"});
}

TEST_F(MarketDataThreadTest, QuotesWhilePausedAreTakenAndDropped) {
    HistoryTable().Queue.Push(MTItem("SBER", 100));
    locks.DDETablesPaused = 1;
    EXPECT_TRUE(thread->RunPass());
    locks.DDETablesPaused = 0;
    EXPECT_EQ(HistoryTable().Queue.Count(), 0);
    EXPECT_EQ(sber->Bid, 0);
    EXPECT_FALSE(thread->RunPass());
}

TEST_F(MarketDataThreadTest, QuotesQueuedBySourcesAreServed) {
    thread->Resume();
    // Two sources queue as they do: under QuotesLock, waking the thread after each item.
    auto source = [&](const char* symbol, int firstSecond) {
        for (int i = 0; i < 20; ++i) {
            std::lock_guard<kalvoris::CriticalSection> quotes(locks.QuotesLock);
            HistoryTable().Queue.Push(MTItem(symbol, 100 + firstSecond + i, firstSecond + i));
            thread->Wake();
        }
    };
    std::thread mt(source, "SBER", 0);
    std::thread other(source, "NONE", 30);
    mt.join();
    other.join();
    ASSERT_TRUE(
        ServeUntil([&] { return HistoryTable().Queue.Count() == 0 && PointsLocked() > 0; }));
    ASSERT_TRUE(ServeUntil([&] {
        sber->Lock();
        double bid = sber->Bid;
        sber->Unlock();
        return bid == 119;
    }));
}

// The main thread may be busy for as long as it likes: quotes still become points and wake the
// script, and the window catches up with the last state once the main thread serves it.
TEST_F(MarketDataThreadTest, QuotesNeverWaitForTheMainThread) {
    points.InSession = true;
    for (int i = 0; i < 3; ++i)
        HistoryTable().Queue.Push(MTItem("SBER", 100 + i, i));
    thread->Resume();
    thread->Wake();
    // Watched from a thread that serves nothing: the main thread stays away meanwhile.
    bool allPoints = false, woken = false;
    std::thread watcher([&] {
        woken = locks.ScriptEvent.WaitFor(30000) == kalvoris::WaitResult::Signaled;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            allPoints = PointsLocked() == 3;
            if (allPoints || std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::yield();
        }
    });
    watcher.join();
    EXPECT_TRUE(woken);
    EXPECT_TRUE(allPoints);
    EXPECT_TRUE(services.CallsStartingWith("UpdateTradePanel").empty());
    EXPECT_TRUE(services.CallsStartingWith("ShowLastQuoteTime").empty());

    thread->Terminate();
    thread->WaitFor();
    mainThread.ServePending();
    EXPECT_FALSE(services.CallsStartingWith("UpdateTradePanel").empty());
    EXPECT_EQ(services.CallsStartingWith("ShowLastQuoteTime").back(), "ShowLastQuoteTime 120002");
    EXPECT_EQ(services.CallsStartingWith("ShowQueueLength " + std::to_string(qtParams)).back(),
              "ShowQueueLength " + std::to_string(qtParams) + " 0");
}

TEST_F(MarketDataThreadTest, DailyResetClearsTheTablesAndRebasesQuikLegs) {
    texts.UseBuiltIn();
    text = [this](const std::string& key) { return texts.Text(key); };
    TradeInstrument* quik = AddLeg("GAZP", 1, 0, TerminalQuik);
    quik->BasePosition = 5;
    quik->FilledVolume = 2.6;
    quik->ActiveVolume = 1;
    sber->FilledVolume = 3; // not a QUIK leg
    provider.GetTable(qtSpot)->Table.SetRowCount(3);

    thread->Resume();
    thread->RequestReset();
    ASSERT_TRUE(ServeUntil([&] { return !services.LogLines().empty(); }));
    EXPECT_EQ(services.LogLines(), std::vector<std::string>{"Выполнен сброс таблиц Quik"});
    std::lock_guard<kalvoris::CriticalSection> tables(locks.DDETablesLock);
    EXPECT_EQ(provider.GetTable(qtSpot)->Table.RowCount, 0);
    EXPECT_DOUBLE_EQ(quik->Position, 7.6);
    EXPECT_EQ(quik->BasePosition, 7);
    EXPECT_EQ(quik->FilledVolume, 0);
    EXPECT_EQ(quik->ActiveVolume, 0);
    EXPECT_EQ(sber->FilledVolume, 3);
    EXPECT_FALSE(thread->ResetRequested);
}

TEST_F(MarketDataThreadTest, QuikBlockGoesThroughItsTableAndHandlers) {
    QuikTableHandlers handlers(structure, locks, series, settings, points);
    handlers.Bind(provider, *thread);
    TradeInstrument* quik = AddLeg("GAZP", 1, 0, TerminalQuik);

    auto block = std::make_unique<TDdeQueItem>();
    block->Data = XlTableWriter::Encode(
        {{std::string("INDEX"), std::string("SECURITY"), std::string("CURRENTBAL")},
         {1.0, std::string("GAZP"), 30.0}});
    block->Topic = provider.GetTable(qtSpot)->Name;
    block->Item = "R1C1:R2C3";
    provider.GetTable(qtSpot)->Queue.Push(
        TIncomingItem::Make(ikQuikBlock, std::move(*block), EncodeDate(2024, 12, 16)));
    thread->Resume();
    thread->Wake();
    ASSERT_TRUE(
        ServeUntil([&] { return !services.CallsStartingWith("UpdateTradePanel").empty(); }));
    quik->Lock();
    EXPECT_EQ(quik->Position, 30);
    quik->Unlock();
    // The handlers go before the thread could call them again.
    thread->Terminate();
    thread->WaitFor();
}

TEST_F(MarketDataThreadTest, TerminateEndsTheWait) {
    thread->Resume();
    // The first pass has shown every queue; the thread now waits for up to a minute.
    ASSERT_TRUE(
        ServeUntil([&] { return services.CallsStartingWith("ShowQueueLength").size() >= 5; }));
    thread->Terminate();
    thread->WaitFor();
    EXPECT_TRUE(thread->Finished());
    EXPECT_EQ(thread->FatalException(), nullptr);
}

} // namespace
