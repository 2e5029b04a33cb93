// The Ostrix poller: positions to the legs (rounded, dropped while paused), quotes queued, and
// how it suspends itself and is resumed.
#include "core/marketdata/QuoteEntryCopy.h"
#include "core/marketdata/sources/MTUpdateThread.h"
#include "core/services/PlainMainWindowServices.h"
#include "platform/thread/MainThreadDispatcher.h"

#include "support/FakeExchangeQueues.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kalvoris;

using kalvoris::WorkerThread;
using kalvoris::test::FakeExchangeQueues;
using kalvoris::test::WaitFor;

namespace {

// Key is the account of both legs, and the key every position and quote here uses.
constexpr int Key = 7;

// The fixture puts two MetaTrader legs in the structure and a poller over the fake exchange
// queues. SetMTPosition is also called on the poller directly. Connect does what the connect
// command does for it.
class MetaTraderPoller : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake queues are static, so each test starts with them emptied.
        FakeExchangeQueues::Reset();
        structure.SystemID = 2;
        eur = AddLeg("EURUSD", Key, -1);
        // Its 16-character symbol fills the whole field read back in
        // PassAppliesPositionsThenQueuesQuotes.
        longName = AddLeg("ABCDEFGHIJKLMNOP", Key, 1);
        thread =
            WorkerThread::Create<MTUpdateThread>(context, &FakeExchangeQueues::GetData,
                                                 &FakeExchangeQueues::GetPosition, familyConnected);
    }
    // Every worker thread, including any a test creates itself, is shut down before the fixture's
    // members go.
    void TearDown() override { WorkerThread::ShutdownAll(); }

    // Each leg goes into ShortLegs or LongLegs by its side, as well as into Instruments.
    // MinSharesCountStep is 1 for both.
    TradeInstrument* AddLeg(const char* code, int account, int side) {
        auto* leg = new TradeInstrument();
        leg->Terminal = TerminalMetaTrader;
        leg->SecCode = code;
        leg->Account = account;
        leg->SpredSide = side;
        leg->MinSharesCountStep = 1;
        structure.Instruments.Push(leg);
        if (side < 0)
            structure.ShortLegs.Push(leg);
        else
            structure.LongLegs.Push(leg);
        return leg;
    }

    void Connect() {
        // The flag is set before Resume, so the pass that follows does not find the family
        // disconnected and suspend again. The event then wakes that pass.
        familyConnected = 1;
        thread->Resume();
        locks.MTUpdateEvent.Set();
    }

    kalvoris::SharedLocks locks;
    kalvoris::PlainMainWindowServices services;
    TIncomingQueue history;
    TradingStructure structure;
    // The context gives the poller the shared locks, the history queue it fills, the structure and
    // services that record calls.
    QuoteSourceContext context{&locks, [this] { return &history; }, &structure, &services};
    std::atomic<uint8_t> familyConnected{0};
    std::shared_ptr<MTUpdateThread> thread;
    TradeInstrument* eur = nullptr;
    TradeInstrument* longName = nullptr;
};

TEST_F(MetaTraderPoller, PositionsAreRoundedToHundredthsHalvesAwayFromZero) {
    struct Case {
        double position;
        double expected;
    };
    // Positions are rounded to two places, with halves going away from zero. For example, 0.125
    // gives 0.13, -0.125 gives -0.13, 2.344 gives 2.34 and 3.0049 gives 3.0.
    const Case cases[] = {
        {0.125, 0.13}, {-0.125, -0.13}, {0.145, 0.15}, {-0.145, -0.15}, {1.0, 1.0},
        {2.344, 2.34}, {-2.346, -2.35}, {0.0, 0.0},    {3.0049, 3.0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(thread->SetMTPosition(Key, "EURUSD", c.position)) << c.position;
        EXPECT_DOUBLE_EQ(eur->Position, c.expected) << c.position;
        EXPECT_DOUBLE_EQ(eur->FilledVolume, c.expected) << c.position;
        // Only Position and FilledVolume take the value; BasePosition stays 0.
        EXPECT_EQ(eur->BasePosition, 0);
    }
}

TEST_F(MetaTraderPoller, PositionsForNoLegOrWhilePausedAreDropped) {
    // Both values are preset to 4, so a dropped position shows as an unchanged 4.
    eur->Position = 4;
    eur->FilledVolume = 4;
    struct Case {
        const char* name;
        int key;
        const char* symbol;
        bool paused;
    };
    const Case cases[] = {
        {"empty symbol", Key, "", false},
        {"other symbol", Key, "GBPUSD", false},
        {"other account", Key + 1, "EURUSD", false},
        {"paused", Key, "EURUSD", true},
    };
    for (const auto& c : cases) {
        // The pause flag is set directly, and the check after the call shows the call leaves it as
        // it was.
        locks.MTUpdatePaused = c.paused ? 1 : 0;
        EXPECT_FALSE(thread->SetMTPosition(c.key, c.symbol, 1.5)) << c.name;
        EXPECT_DOUBLE_EQ(eur->Position, 4) << c.name;
        EXPECT_DOUBLE_EQ(eur->FilledVolume, 4) << c.name;
        EXPECT_EQ(locks.MTUpdatePaused, c.paused ? 1 : 0) << c.name;
    }
}

TEST_F(MetaTraderPoller, PassAppliesPositionsThenQueuesQuotes) {
    FakeExchangeQueues::AddPosition(Key, "EURUSD", 0.5);
    // A symbol that fills its 16 bytes is read without running past them.
    FakeExchangeQueues::AddPosition(Key, "ABCDEFGHIJKLMNOP", -0.5);
    // A later position for the same symbol wins: 1.005 rounds to 1.01.
    FakeExchangeQueues::AddPosition(Key, "EURUSD", 1.005);
    FakeExchangeQueues::AddQuote(Key, "EURUSD", 1.0853, 1.0851);
    // AddQuote takes the offer before the bid. This quote's no-data status makes it queue with
    // zero prices.
    FakeExchangeQueues::AddQuote(Key, "EURUSD", 1.2, 1.1, kalvoris::exchange::QUOTE_STATUS_NO_DATA);
    Connect();

    // Once both quotes are queued, the positions from the same pass are expected on the legs.
    ASSERT_TRUE(WaitFor([&] { return history.Count() == 2; }));
    EXPECT_DOUBLE_EQ(eur->Position, 1.01);
    EXPECT_DOUBLE_EQ(longName->FilledVolume, -0.5);
    // Three positions in one pass gave a single panel refresh.
    EXPECT_EQ(services.CallsStartingWith("UpdateTradePanel").size(), 1u);
    int count = 0;
    // count is only an out parameter here.
    auto first = history.TakeFirst(count);
    auto second = history.TakeFirst(count);
    EXPECT_EQ(first->Kind, ikMTQuote);
    EXPECT_EQ(first->DataAs<QuoteEntryCopy>()->Key, Key);
    EXPECT_DOUBLE_EQ(first->DataAs<QuoteEntryCopy>()->Offer, 1.0853);
    EXPECT_DOUBLE_EQ(second->DataAs<QuoteEntryCopy>()->Offer, 0.0);
    EXPECT_DOUBLE_EQ(second->DataAs<QuoteEntryCopy>()->Bid, 0.0);

    // A pass without positions leaves the trading panel alone.
    FakeExchangeQueues::AddQuote(Key, "EURUSD", 1.3, 1.2);
    locks.MTUpdateEvent.Set();
    ASSERT_TRUE(WaitFor([&] { return history.Count() == 1; }));
    EXPECT_EQ(services.CallsStartingWith("UpdateTradePanel").size(), 1u);
}

TEST_F(MetaTraderPoller, WhileTheMainThreadReconfiguresPositionsAreDroppedNotWaitedFor) {
    // BeginPause takes MTUpdateLock and sets MTUpdatePaused, the way the main thread holds the
    // poller off while it reconfigures.
    kalvoris::BeginPause(locks.MTUpdateLock, locks.MTUpdatePaused);
    FakeExchangeQueues::AddPosition(Key, "EURUSD", 2);
    FakeExchangeQueues::AddQuote(Key, "EURUSD", 1.3, 1.2);
    Connect();
    // The pass goes on to the quotes while the main thread keeps the lock.
    ASSERT_TRUE(WaitFor([&] { return history.Count() == 1; }));
    // The poller leaves the pause flag to the main thread.
    EXPECT_EQ(locks.MTUpdatePaused, 1);
    kalvoris::EndPause(locks.MTUpdateLock, locks.MTUpdatePaused);
    // The dropped position is not applied later either, after the pause ends.
    EXPECT_EQ(eur->Position, 0);
}

// A main thread busy for as long as it likes: positions still reach the legs and the quotes
// after them are queued, and the panel, refreshed once the main thread serves, shows the newest.
TEST_F(MetaTraderPoller, PositionsNeverWaitForTheMainThread) {
    kalvoris::MainThreadDispatcher mainThread; // served by this thread only at the end
    // Each time the dispatcher runs a refresh, the panel records the leg's position, read under
    // the leg's lock.
    struct Panel : kalvoris::PlainMainWindowServices {
        using PlainMainWindowServices::PlainMainWindowServices;
        TradeInstrument* leg = nullptr;
        std::vector<double> shown;
        void UpdateTradePanel() override {
            leg->Lock();
            shown.push_back(leg->Position);
            leg->Unlock();
        }
    } panel(&mainThread);
    panel.leg = eur;
    QuoteSourceContext own{&locks, [this] { return &history; }, &structure, &panel};
    // The poller gets the dispatcher and posts its panel refreshes through it rather than calling
    // them on its own thread.
    auto poller = WorkerThread::Create<MTUpdateThread>(own, &FakeExchangeQueues::GetData,
                                                       &FakeExchangeQueues::GetPosition,
                                                       familyConnected, &mainThread);
    // Stopped before the window and the main thread it posts to go, also after a failed
    // assertion, and released should it wait for the main thread.
    struct StopAtEnd {
        MTUpdateThread& thread;
        kalvoris::MainThreadDispatcher& mainThread;
        // Close comes between Terminate and WaitFor, so a poller held by the dispatcher can end
        // before it is joined.
        ~StopAtEnd() {
            thread.Terminate();
            mainThread.Close();
            thread.WaitFor();
        }
    } stop{*poller, mainThread};
    familyConnected = 1;
    poller->Resume();
    // Each round waits for the leg to show the round's position and for one more queued quote.
    // Nothing takes from the history, so its count equals the round.
    for (int round = 1; round <= 3; ++round) {
        FakeExchangeQueues::AddPosition(Key, "EURUSD", round);
        FakeExchangeQueues::AddQuote(Key, "EURUSD", 1.0 + round, 1.0);
        locks.MTUpdateEvent.Set();
        ASSERT_TRUE(WaitFor([&] {
            eur->Lock();
            const bool applied = eur->Position == round;
            eur->Unlock();
            return applied && history.Count() == round;
        })) << round;
    }
    // One refresh waits, whatever the number of passes that asked for it.
    EXPECT_EQ(mainThread.PendingCount(), 1u);
    EXPECT_TRUE(panel.shown.empty());
    // The single refresh reads the position only now, when this thread serves it.
    mainThread.ServePending();
    ASSERT_FALSE(panel.shown.empty());
    for (double shown : panel.shown)
        EXPECT_EQ(shown, 3);
}

TEST_F(MetaTraderPoller, SuspendsWhenNoneOfTheFamilyIsConnectedAndResumesOnConnect) {
    Connect();
    for (int round = 0; round < 20; ++round) {
        FakeExchangeQueues::AddPosition(Key, "EURUSD", round);
        locks.MTUpdateEvent.Set();
        ASSERT_TRUE(WaitFor([&] { return eur->Position == round; })) << round;

        // The event keeps waking the poller, so that a pass sees the cleared flag and the thread
        // suspends.
        familyConnected = 0;
        ASSERT_TRUE(WaitFor([&] {
            locks.MTUpdateEvent.Set();
            return thread->Suspended();
        })) << round;
        FakeExchangeQueues::AddPosition(Key, "EURUSD", 100);
        locks.MTUpdateEvent.Set();
        // This is checked at once: the suspended poller has not applied the 100.
        EXPECT_EQ(eur->Position, round) << round;
        Connect();
        // Connect resumes the poller and the waiting 100 is then applied. Twenty rounds repeat the
        // suspend and resume cycle.
        ASSERT_TRUE(WaitFor([&] { return eur->Position == 100; })) << round;
    }
}

} // namespace
