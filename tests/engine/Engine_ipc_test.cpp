// The engine's start-up and shut-down with the real exchange libraries of the build's program
// folder, and the daily QUIK reset through its market-data thread.
#include "engine/Engine.h"

#include "core/execution/PositionDispatch.h"
#include "core/marketdata/DDEUpdateThread.h"
#include "core/marketdata/quik/QuikTables.h"
#include "core/marketdata/sources/MTUpdateThread.h"
#include "core/marketdata/sources/SaxoUpdateThread.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunction.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/TradingStructure.h"
#include "engine/QuikResetCheck.h"
#include "engine/TerminalConnections.h"
#include "platform/text/DateTime.h"
#include "platform/thread/ManualClock.h"
#include "script/ScriptThread.h"
#include "script/TCInterp.h"
#include "support/ChildProcess.h"
#include "support/SpawnedProgram.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

using namespace kalvoris;

namespace {

// Each test builds its own Engine from Options(). The text lookup returns the key itself, so log
// lines and boxes are matched by their resource keys. The reset timer runs on a manual clock and a
// time of day that the tests set by hand.
class EngineTest : public ::testing::Test {
protected:
    Engine::Options Options() {
        Engine::Options options;
        options.ProgramFolder = KALVORIS_BIN_DIR;
        options.Text = [](const std::string& key) { return key; };
        options.ResetClock = &clock;
        // Counts each read, so a test can wait until the reset timer has looked at the time for a
        // given tick.
        options.TimeOfDay = [this] {
            ++timeReads;
            return timeOfDay.load();
        };
        return options;
    }

    bool Logged(const std::string& line) const {
        const auto lines = services.LogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    test::IpcTestNamespace ns;
    PlainMainWindowServices services;
    ManualClock clock;
    std::atomic<double> timeOfDay{0.5};
    // One read at the start of the timer, then one per tick.
    std::atomic<int> timeReads{0};
};

TEST_F(EngineTest, StartsEverythingSuspendedAndLeavesNoThreadRunningAfterTheShutDown) {
    Engine engine(services, Options());
    engine.Start();
    EXPECT_TRUE(engine.Gorrick().isLoaded());
    EXPECT_TRUE(engine.Ostrix().isLoaded());
    EXPECT_TRUE(engine.Venlow().isLoaded());
    // Availability per terminal kind as set by Start. The kinds backed by a helper program are
    // compared with whether the build produced that program.
    const auto available = [&](TerminalCode kind) {
        return engine.Flags().Available[static_cast<size_t>(kind)].load();
    };
    EXPECT_EQ(available(TerminalCqg), 1);
    EXPECT_EQ(available(TerminalSaxoTrader), test::SpawnedProgram::Built("torvane"));
    EXPECT_EQ(available(TerminalIntegral), test::SpawnedProgram::Built("pellwick"));
    EXPECT_EQ(available(TerminalRithmic), 0);

    std::vector<std::string> names;
    for (TSerieFunction* prototype : engine.Prototypes())
        names.push_back(prototype->Name);
    EXPECT_EQ(names.size(), 4u);
    ASSERT_NE(engine.Series().BidSerie(), nullptr);
    EXPECT_EQ(engine.Series().BidSerie()->Name, "Bid");
    EXPECT_EQ(engine.Series().OfferSerie()->Name, "Offer");
    EXPECT_NE(engine.Interpreter().BuiltinTable, nullptr);
    // After Start every worker thread exists but none has been started.
    for (WorkerThread* thread : std::initializer_list<WorkerThread*>{
             engine.MarketData(), engine.Script(), engine.MTUpdate(), engine.SaxoUpdate()}) {
        ASSERT_NE(thread, nullptr);
        EXPECT_FALSE(thread->Started());
    }
    // There is no history queue until StartQuik has built the tables.
    EXPECT_EQ(engine.HistoryQueue(), nullptr);

    std::string error;
    ASSERT_TRUE(engine.StartQuik(error)) << error;
    ASSERT_EQ(engine.QuikProvider().Count(), QuikTableCount);
    EXPECT_EQ(engine.QuikProvider().GetTable(qtOrders)->Name,
              std::string("[") + QuikBookName + "]Orders");
    // The history queue follows QuikHistorySource and is looked up on each call: by default it is
    // the qtParams table's queue, and with 1 it is the qtChanges table's queue.
    EXPECT_EQ(engine.HistoryQueue(), &engine.QuikProvider().GetTable(qtParams)->Queue);
    engine.Structure().QuikHistorySource = 1;
    EXPECT_EQ(engine.HistoryQueue(), &engine.QuikProvider().GetTable(qtChanges)->Queue);

    // A MetaTrader connection without legs still connects and wakes its threads.
    engine.Connections().Connect(TerminalMetaTrader);
    EXPECT_TRUE(engine.MTUpdate()->Started());
    EXPECT_TRUE(engine.MarketData()->Started());
    EXPECT_FALSE(engine.SaxoUpdate()->Started());
    EXPECT_GT(WorkerThread::RunningCount(), 0);

    // ShutDown must stop every worker thread, including those the connection woke. It must also
    // leave the connection closed, its flag cleared and the RS_MT4_Disconnect line logged.
    engine.ShutDown();
    EXPECT_EQ(WorkerThread::RunningCount(), 0);
    EXPECT_FALSE(engine.Connections().Connected(TerminalMetaTrader));
    EXPECT_EQ(engine.Flags().MetaTraderFamilyConnected, 0);
    EXPECT_TRUE(Logged("RS_MT4_Disconnect"));
}

// Driven without a window, the order side still sends QUIK's transactions to the connection open
// now: the connections give it their system and terminal, and take them back when they close.
TEST_F(EngineTest, QuikConnectionsGiveTheOrderSideTheirSystemAndTakeItBack) {
    // A temporary folder serves as the terminal's path, so the connection has a real folder to
    // work against.
    TempFolder quik;
    Engine engine(services, Options());
    engine.Start();
    engine.Settings().QuikPath = quik.Path();
    TerminalConnections& connections = engine.Connections();
    // Declared after the engine, so it is destroyed before it and stops the bridge on every exit
    // from the test, including an early return from an ASSERT.
    struct StopBridge {
        TerminalConnections& connections;
        ~StopBridge() { connections.Bridge(TerminalQuik).Stop(); }
    } stopBridge{connections};

    // Connected before the order side exists: it takes the open connection when it is made.
    connections.Connect(TerminalQuik);
    ASSERT_TRUE(connections.Connected(TerminalQuik));
    // The order side is created after the connection, so it has to pick up the open connection's
    // system and terminal when it is made.
    engine.StartOrders();
    PositionDispatch& orders = *engine.Orders();
    EXPECT_EQ(orders.QuikSystem, connections.QuikSystem());
    EXPECT_EQ(orders.QuikTerminal, connections.QuikTerminal());
    EXPECT_GE(orders.QuikSystem, 0);

    // Once disconnected, the order side holds -1 for both.
    connections.Disconnect(TerminalQuik);
    EXPECT_EQ(orders.QuikSystem, -1);
    EXPECT_EQ(orders.QuikTerminal, -1);

    connections.Connect(TerminalQuik);
    ASSERT_TRUE(connections.Connected(TerminalQuik));
    EXPECT_EQ(orders.QuikSystem, connections.QuikSystem());
    EXPECT_EQ(orders.QuikTerminal, connections.QuikTerminal());
    EXPECT_GE(orders.QuikSystem, 0);

    // ShutDown closes the connection, so the order side is cleared again.
    engine.ShutDown();
    EXPECT_EQ(orders.QuikSystem, -1);
}

TEST_F(EngineTest, DailyResetReachesTheMarketDataThreadOnceItsTimeHasPassed) {
    // One second before the reset time set below.
    timeOfDay = EncodeTime(9, 54, 59, 0);
    {
        Engine engine(services, Options());
        engine.Settings().QuikResetTime = EncodeTime(9, 55, 0, 0);
        engine.Start();
        std::string error;
        ASSERT_TRUE(engine.StartQuik(error)) << error;
        // Wait until the timer sleeps on the manual clock; an Advance made before it waits would
        // be missed.
        clock.AwaitWaiters(1);
        clock.Advance(QuikResetTimer::PeriodMs);
        // Two reads: one at the timer's start and one for this tick. At 9:54:59 the 9:55:00 reset
        // time has not passed, so nothing happens.
        ASSERT_TRUE(test::WaitFor([&] { return timeReads == 2; }));
        // Wait for the timer to sleep again, so the next Advance counts as a new tick.
        clock.AwaitWaiters(1);
        EXPECT_FALSE(Logged("RS_Quik_Reset_Notification"));
        EXPECT_FALSE(engine.MarketData()->Started());

        // Now past 9:55:00, so the next tick must log the reset and start the market-data thread.
        timeOfDay = EncodeTime(9, 55, 1, 0);
        clock.Advance(QuikResetTimer::PeriodMs);
        EXPECT_TRUE(test::WaitFor([&] { return Logged("RS_Quik_Reset_Notification"); }));
        EXPECT_TRUE(engine.MarketData()->Started());
    }
    // Leaving the block destroyed the engine, and no worker thread may outlive it.
    EXPECT_EQ(WorkerThread::RunningCount(), 0);
}

} // namespace
