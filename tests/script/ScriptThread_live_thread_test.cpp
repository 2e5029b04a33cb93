// The live script end to end on the order side: a MetaTrader quote taken by the market-data
// thread wakes the script thread, whose pass trades through the real position dispatch.
#include "script/ScriptThread.h"

#include "LiveOrderSide.h"
#include "core/marketdata/DDEUpdateThread.h"
#include "core/marketdata/TIncomingItem.h"
#include "core/marketdata/quik/QuikTables.h"
#include "core/marketdata/quik/TQuikDDEProvider.h"
#include "core/series/SpreadPointWriter.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "platform/text/DateTime.h"
#include "script/ScriptBuiltins.h"
#include "script/ScriptTester.h"
#include "script/ScriptTradeCommands.h"
#include "script/StructureScriptMarket.h"
#include "script/TCInterp.h"
#include "script/TSystemTester.h"
#include "script/TVariantList.h"
#include "support/SeriesTestKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace kalvoris;

namespace {

using kalvoris::MainThreadDispatcher;

// Runs a real ScriptThread and DDEUpdateThread against the order side. The tests drive them only
// by queuing quotes and serving the dispatcher.
class LiveScript : public ::testing::Test {
protected:
    MainThreadDispatcher dispatcher;
    kalvoris::ScopedMainDispatcher scoped{dispatcher};
    kalvoris::PlainMainWindowServices services{&dispatcher};
    LiveOrderSide side{dispatcher, services};
    // The script shares the order engine's locks and market, so script passes and order handling
    // serialise on the same locks.
    kalvoris::SharedLocks& locks = side.engine.Locks();
    StructureScriptMarket& market = side.engine.Market();
    kalvoris::ProjectSettings settings;
    TTimeSeriesSet series;
    TSerieFunctionSet functions;
    // Writes spread points into the same series the tester and script read.
    SpreadPointWriter points{series, functions, side.structure, settings};
    TQuikDDEProvider provider;
    TCInterp interp;
    TSystemTester tester;
    BoundScriptTester<TradeInstrument> boundTester{tester};
    TVariantList globals;
    BuiltinFunctionTable table{};
    std::shared_ptr<DDEUpdateThread> marketData;
    std::shared_ptr<ScriptThread> script;

    void SetUp() override {
        AddSpreadGroups(series);
        // With a time frame of 0, every new spread point is written as its own point, which the
        // tests rely on to count points per quote.
        series.TimeFrame = 0;
        CreateQuikTables(provider);
        tester.Series = &series;

        ScriptThread::Parts parts;
        parts.Locks = &locks;
        parts.Interp = &interp;
        parts.Tester = &boundTester;
        parts.Services = &services;
        parts.Series = &series;
        parts.Globals = &globals;
        parts.Market = &market;
        parts.Dispatcher = &dispatcher;
        script = kalvoris::WorkerThread::Create<ScriptThread>(parts);
        FillBuiltinFunctionTable(table, script.get());
        interp.BuiltinTable = table.data();
        // Live errors go to the thread's own handler, which receives the thread through ErrorData.
        interp.ErrorCallback = &ScriptThread::LiveScriptErrorHandler;
        interp.ErrorData = script.get();

        // The market-data thread is created last, so the script thread it wakes already exists.
        marketData = kalvoris::WorkerThread::Create<DDEUpdateThread>(DDEUpdateContext{
            .Structure = side.structure,
            .Points = points,
            .Provider = provider,
            .Locks = locks,
            .Settings = settings,
            .Services = services,
            .Text = nullptr,
            .Dispatcher = &dispatcher,
        });
    }

    // Each thread is terminated and waited for before the next, the script first, so no pass runs
    // while the market-data thread winds down.
    void TearDown() override {
        for (kalvoris::WorkerThread* thread :
             {static_cast<kalvoris::WorkerThread*>(script.get()),
              static_cast<kalvoris::WorkerThread*>(marketData.get())}) {
            thread->Terminate();
            thread->WaitFor();
        }
    }

    // The program is set before HasScriptText and Resume, so the first pass the thread runs
    // already sees the text.
    void StartScript(const std::string& text) {
        interp.SetProgram(text);
        script->HasScriptText = true;
        script->Resume();
    }

    // What the MetaTrader update thread does with a quote of Ostrix: queue it with the
    // history table and wake the market-data thread. Stamped 16 December 2024, 12:00:second.
    void Quote(const char* symbol, double bid, double offer, int second) {
        // Only the fields the market-data thread reads are filled; the minute is left at its
        // default, which Quote's stamp treats as 0.
        auto quote = std::make_unique<QuoteEntryCopy>();
        quote->Key = 12;
        quote->Symbol = symbol;
        quote->Day = 16;
        quote->Month = 12;
        quote->Year = 2024;
        quote->Hour = 12;
        quote->Second = static_cast<std::uint16_t>(second);
        quote->Bid = bid;
        quote->Offer = offer;
        {
            // The queue is shared with the market-data thread, so the push is done under
            // QuotesLock; the wake comes after the lock is released.
            std::lock_guard quotes(locks.QuotesLock);
            provider.GetTable(qtParams)->Queue.Push(
                TIncomingItem::Make(ikMTQuote, std::move(*quote),
                                    EncodeDate(2024, 12, 16) + EncodeTime(12, 0, second, 0)));
        }
        marketData->Wake();
    }

    // The lines the script printed (the order side logs its own lines too).
    std::vector<std::string> Printed() const {
        // The prefix keeps only the script's own print lines, since every script line starts with
        // "pass".
        return services.CallsStartingWith("AddLogLine pass");
    }
};

TEST_F(LiveScript, ASpreadQuoteWakesTheScriptWhoseTradeReachesTheDispatch) {
    StartScript("main() {\r\n"
                "  print(\"pass \" + tostr(getbalancedquantity()));\r\n"
                "  if (getbalancedquantity() == 0) { buyspread(2); }\r\n"
                "}");
    // Both legs quoted: the first spread point, which has no session test, wakes nobody.
    Quote("EURUSD", 1.1010, 1.1012, 1);
    // The second leg's quote completes the first spread point.
    Quote("GBPUSD", 1.2510, 1.2513, 2);
    ASSERT_TRUE(side.ServeUntil([&] {
        std::lock_guard lock(locks.SeriesLock);
        return series.Dates.Count == 1;
    }));
    // A new spread point inside the session wakes the script.
    Quote("EURUSD", 1.1011, 1.1013, 3);
    // Both orders are sent and the dispatch has gone idle again.
    ASSERT_TRUE(side.ServeUntil(
        [&] { return side.Commands().size() == 2 && side.dispatch->SignalBusy.load() == 0; }));
    // buyspread(2) buys the first leg and sells the second, each by 2 units.
    EXPECT_EQ(side.Commands(),
              (std::vector<LiveOrderSide::Command>{{"EURUSD", 2}, {"GBPUSD", -2}}));
    EXPECT_EQ(side.structure.BalancedQuantity.load(), 2);
    EXPECT_EQ(Printed(), (std::vector<std::string>{"AddLogLine pass 0"}));

    // The next pass sees the position reached and leaves it.
    Quote("GBPUSD", 1.2511, 1.2514, 4);
    ASSERT_TRUE(side.ServeUntil([&] { return Printed().size() == 2; }));
    EXPECT_EQ(Printed()[1], "AddLogLine pass 2");
    // With the balanced quantity at 2 the script's condition fails, so no order is added.
    EXPECT_EQ(side.Commands().size(), 2u);
    EXPECT_TRUE(services.CallsStartingWith("StopScript").empty());
}

TEST_F(LiveScript, ATradeWhileASignalIsBusyLeavesThePositionForTheNextPass) {
    // With a signal marked busy, the dispatch does not take the script's trade.
    side.dispatch->SignalBusy = 1; // a panel button's signal still being realised
    StartScript("main() {\r\n"
                "  print(\"pass \" + tostr(getbalancedquantity()));\r\n"
                "  buyspread(1);\r\n"
                "}");
    Quote("EURUSD", 1.1010, 1.1012, 1);
    Quote("GBPUSD", 1.2510, 1.2513, 2);
    Quote("EURUSD", 1.1011, 1.1013, 3);
    ASSERT_TRUE(side.ServeUntil([&] { return Printed().size() == 1; }));
    {
        // The pass has ended once the script lock is free.
        std::lock_guard pass(locks.ScriptLock);
        EXPECT_TRUE(side.Commands().empty());
    }
    side.dispatch->SignalBusy = 0;
    // A fresh point wakes a second pass, which now trades because the signal is free.
    Quote("EURUSD", 1.1012, 1.1014, 4);
    ASSERT_TRUE(side.ServeUntil(
        [&] { return side.Commands().size() == 2 && side.dispatch->SignalBusy.load() == 0; }));
    EXPECT_EQ(side.Commands(),
              (std::vector<LiveOrderSide::Command>{{"EURUSD", 1}, {"GBPUSD", -1}}));
    // Both passes print 0 because the first pass's trade never changed the position.
    EXPECT_EQ(Printed(), (std::vector<std::string>{"AddLogLine pass 0", "AddLogLine pass 0"}));
}

} // namespace
