// The Venlow poller: what it queues, and how it suspends itself and is resumed.
#include "core/marketdata/QuoteEntryCopy.h"
#include "core/marketdata/sources/SaxoUpdateThread.h"

#include "support/FakeExchangeQueues.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

using namespace kalvoris;

using kalvoris::WorkerThread;
using kalvoris::test::FakeExchangeQueues;
using kalvoris::test::WaitFor;

namespace {

// The fixture runs a Venlow poller over the fake quote queue, woken by SaxoUpdateEvent. The poller
// is resumed by setting either of its two connection flags.
class SaxoPoller : public ::testing::Test {
protected:
    void SetUp() override {
        FakeExchangeQueues::Reset();
        structure.SystemID = 3;
        // The SaxoTrader and Integral flags both go to the same poller.
        thread = WorkerThread::Create<SaxoUpdateThread>(context, &FakeExchangeQueues::GetData,
                                                        saxoConnected, integralConnected);
    }
    void TearDown() override {
        WorkerThread::ShutdownAll();
        // Each thread must have finished by now, unless it was never started.
        EXPECT_TRUE(thread->Finished() || !thread->Started());
    }

    // What the connect command does for the thread.
    void Connect(std::atomic<uint8_t>& flag) {
        flag = 1;
        thread->Resume();
        locks.SaxoUpdateEvent.Set();
    }

    std::unique_ptr<TIncomingItem> Next() {
        std::unique_ptr<TIncomingItem> item;
        // Polls the history until an item can be taken. If the wait gives up, item stays null and
        // the caller's ASSERT fails.
        WaitFor([&] {
            int count = 0;
            item = history.TakeFirst(count);
            return item != nullptr;
        });
        return item;
    }

    kalvoris::SharedLocks locks;
    TIncomingQueue history;
    TradingStructure structure;
    // No services are given, since these tests check only the queue and the events.
    QuoteSourceContext context{&locks, [this] { return &history; }, &structure, nullptr};
    std::atomic<uint8_t> saxoConnected{0};
    std::atomic<uint8_t> integralConnected{0};
    std::shared_ptr<SaxoUpdateThread> thread;
};

TEST_F(SaxoPoller, QueuesEveryWaitingQuoteAndNoDataAsZeroPrices) {
    struct Case {
        const char* symbol;
        int status;
        double offer, bid;
        double expectedOffer, expectedBid;
    };
    // Live quotes keep their prices, while no-data and closing quotes are queued with zero prices.
    // The 16-character symbol comes back whole.
    const Case cases[] = {
        {"EUR/USD", kalvoris::exchange::QUOTE_STATUS_LIVE, 1.0853, 1.0851, 1.0853, 1.0851},
        {"GBP/USD", kalvoris::exchange::QUOTE_STATUS_NO_DATA, 1.26, 1.25, 0.0, 0.0},
        {"USD/JPY", kalvoris::exchange::QUOTE_STATUS_CLOSING, 150.1, 150.0, 0.0, 0.0},
        {"SIXTEENCHARSLONG", kalvoris::exchange::QUOTE_STATUS_LIVE, 2.5, 2.25, 2.5, 2.25},
    };
    for (const auto& c : cases)
        FakeExchangeQueues::AddQuote(0, c.symbol, c.offer, c.bid, c.status);
    // Only the Integral flag is set, and it is enough to start the poller.
    Connect(integralConnected);
    for (const auto& c : cases) {
        auto item = Next();
        ASSERT_TRUE(item) << c.symbol;
        EXPECT_EQ(item->Kind, ikSaxoQuote);
        const auto* quote = item->DataAs<QuoteEntryCopy>();
        EXPECT_EQ(quote->Symbol, c.symbol);
        EXPECT_EQ(quote->Key, 0);
        EXPECT_EQ(quote->Year, 2026);
        EXPECT_EQ(quote->Second, 15);
        EXPECT_DOUBLE_EQ(quote->Offer, c.expectedOffer) << c.symbol;
        EXPECT_DOUBLE_EQ(quote->Bid, c.expectedBid) << c.symbol;
    }
    // A later quote is queued when the library's message wakes the thread.
    FakeExchangeQueues::AddQuote(0, "EUR/USD", 1.09, 1.08);
    locks.SaxoUpdateEvent.Set();
    auto item = Next();
    ASSERT_TRUE(item);
    EXPECT_DOUBLE_EQ(item->DataAs<QuoteEntryCopy>()->Bid, 1.08);
    // Besides queueing the quote, the poller leaves DDEUpdateEvent set.
    EXPECT_TRUE(locks.DDEUpdateEvent.IsSet());
}

TEST_F(SaxoPoller, SuspendsAfterTheLastConnectionClosesAndEveryConnectResumesIt) {
    Connect(saxoConnected);
    for (int round = 0; round < 20; ++round) {
        // Rounds alternate which flag is set, so both are shown to resume the poller.
        auto& flag = round % 2 == 0 ? saxoConnected : integralConnected;
        flag = 1;
        FakeExchangeQueues::AddQuote(0, "EUR/USD", 1.1, 1.0);
        locks.SaxoUpdateEvent.Set();
        ASSERT_TRUE(Next()) << round;

        // The last connection closes: the pass after it is the thread's last.
        saxoConnected = 0;
        integralConnected = 0;
        ASSERT_TRUE(WaitFor([&] {
            locks.SaxoUpdateEvent.Set();
            return thread->Suspended();
        })) << round;

        // Suspended, it takes nothing, whatever wakes the library's message would give.
        FakeExchangeQueues::AddQuote(0, "GBP/USD", 1.3, 1.2);
        locks.SaxoUpdateEvent.Set();
        // The GBP quote is still waiting in the fake queue, untaken.
        EXPECT_EQ(FakeExchangeQueues::QuotesWaiting(), 1u);

        // Connecting again with the round's flag resumes the poller, and the waiting GBP quote is
        // the next item.
        Connect(flag);
        auto item = Next();
        ASSERT_TRUE(item) << round;
        EXPECT_EQ(item->DataAs<QuoteEntryCopy>()->Symbol, "GBP/USD");
    }
}

TEST_F(SaxoPoller, ShutDownEndsTheThreadWhileItWaitsOrIsSuspended) {
    Connect(saxoConnected);
    // Once the event has been consumed, the poller is waiting on it when ShutdownAll runs.
    ASSERT_TRUE(WaitFor([&] { return !locks.SaxoUpdateEvent.IsSet(); }));
    WorkerThread::ShutdownAll();
    EXPECT_TRUE(thread->Finished());

    // A second poller, this time shut down while suspended.
    thread = WorkerThread::Create<SaxoUpdateThread>(context, &FakeExchangeQueues::GetData,
                                                    saxoConnected, integralConnected);
    // With both flags 0, the passes after Resume end with the poller suspended.
    saxoConnected = 0;
    thread->Resume();
    ASSERT_TRUE(WaitFor([&] {
        locks.SaxoUpdateEvent.Set();
        return thread->Suspended();
    }));
    WorkerThread::ShutdownAll();
    EXPECT_TRUE(thread->Finished());
}

} // namespace
