// The script's trade commands as the engine binds them to its order side, with the realisation
// threads trading a fake MetaTrader library.
#include "script/ScriptTradeCommands.h"

#include "LiveOrderSide.h"
#include "script/StructureScriptMarket.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

using kalvoris::MainThreadDispatcher;

// Members are built in declaration order, so the dispatcher exists before the scoped main
// dispatcher, the services and the order side that take it. The market reference points into the
// order side's own engine.
struct TradeCommands : ::testing::Test {
    MainThreadDispatcher dispatcher;
    kalvoris::ScopedMainDispatcher scoped{dispatcher};
    kalvoris::PlainMainWindowServices services{&dispatcher};
    LiveOrderSide side{dispatcher, services};
    StructureScriptMarket& market = side.engine.Market();
};

// The target is what the short leg ends filled at, and the long leg ends at its negation. With 1
// held, "buy 2" reaches 3. "buy past the maximum" asks for 1 + 5 but stops at the maximum of 2.
// "sell past the maximum" asks for -1 - 4 and stops at -3.
TEST_F(TradeCommands, MoveTheBalanceTargetThroughTheDispatchAsThePanelButtonsDo) {
    struct Case {
        const char* name;
        int held, unbalanced, maxQuantity;
        int type, units;
        int target;
    } cases[] = {
        {"buy 2 from 1", 1, 0, 5, 1, 2, 3},
        {"sell 3 from 1 with 1 unbalanced", 1, 1, 5, -1, 3, -1},
        {"close", 2, -1, 5, 0, 0, 0},
        {"buy past the maximum", 1, 0, 2, 1, 5, 2},
        {"sell past the maximum", -1, 0, 3, -1, 4, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded calls are cleared so the trade-panel check below sees only this case's
        // calls.
        services.ClearCalls();
        side.HoldPosition(c.held);
        side.structure.UnbalancedQuantity = c.unbalanced;
        side.structure.MaxQuantity = c.maxQuantity;
        market.SpreadCommand(c.type, c.units);
        // The command marks the signal busy before any order is served.
        EXPECT_EQ(side.dispatch->SignalBusy.load(), 1);
        ASSERT_TRUE(side.ServeUntilIdle());
        // Shutting the worker threads down and then serving what they posted settles the legs
        // before their fills are read.
        kalvoris::WorkerThread::ShutdownAll();
        dispatcher.ServePending();
        EXPECT_DOUBLE_EQ(side.ShortLeg->FilledVolume.load(), c.target);
        EXPECT_DOUBLE_EQ(side.LongLeg->FilledVolume.load(), -c.target);
        EXPECT_FALSE(services.CallsStartingWith("UpdateTradePanel").empty());
    }
}

// While a signal is busy, buy, sell and close all start nothing. The busy flag stays set and no
// panel update is made.
TEST_F(TradeCommands, DoNothingWhileASignalIsBeingRealised) {
    side.HoldPosition(1);
    side.dispatch->SignalBusy = 1;
    for (int type : {1, -1, 0})
        market.SpreadCommand(type, 2);
    dispatcher.ServePending();
    EXPECT_TRUE(side.Commands().empty());
    EXPECT_EQ(side.dispatch->SignalBusy.load(), 1);
    EXPECT_DOUBLE_EQ(side.ShortLeg->FilledVolume.load(), 1);
    EXPECT_TRUE(services.Calls().empty());
}

// Closing with nothing held needs no order, so the busy flag goes back to 0 at once.
TEST_F(TradeCommands, ATargetAlreadyHeldEndsTheBusyStateAtOnce) {
    side.HoldPosition(0);
    market.SpreadCommand(0, 0);
    EXPECT_EQ(side.dispatch->SignalBusy.load(), 0);
    EXPECT_TRUE(side.Commands().empty());
}

// The panel's balance button takes the same order side: the legs go back to the balance plus the
// unbalanced units, and nothing starts while a signal is being realised.
TEST_F(TradeCommands, TheBalanceGoesThroughTheSameOrderSide) {
    side.HoldPosition(1);
    side.structure.UnbalancedQuantity = 1;
    side.dispatch->SignalBusy = 1;
    // While busy, the balance returns false and issues no command.
    EXPECT_FALSE(side.dispatch->Balance());
    dispatcher.ServePending();
    EXPECT_TRUE(side.Commands().empty());

    side.dispatch->SignalBusy = 0;
    ASSERT_TRUE(side.dispatch->Balance());
    EXPECT_FALSE(services.CallsStartingWith("UpdateTradePanel").empty());
    ASSERT_TRUE(side.ServeUntilIdle());
    kalvoris::WorkerThread::ShutdownAll();
    dispatcher.ServePending();
    // With 1 held and 1 unbalanced, the balance moves the legs to 2 and -2.
    EXPECT_DOUBLE_EQ(side.ShortLeg->FilledVolume.load(), 2);
    EXPECT_DOUBLE_EQ(side.LongLeg->FilledVolume.load(), -2);
}

} // namespace
