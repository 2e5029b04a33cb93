// The strategies the pair-trading wizard ships, each run through the strategy tester on the
// project the wizard made of a generated market: each must open and close positions without a
// script error.
#include "project/wizards/ArbitrageWizard.h"
#include "project/wizards/PairTradingWizard.h"

#include "platform/thread/MainThreadDispatcher.h"
#include "script/ScriptBuiltins.h"
#include "script/ScriptTester.h"
#include "script/ScriptThread.h"
#include "script/ServeCallsUntil.h"
#include "script/StructureScriptMarket.h"
#include "script/TCInterp.h"
#include "script/TSystemTester.h"
#include "support/FakeMTQueries.h"
#include "support/WizardTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace kalvoris;

namespace {

// Two symbols with B = 2 A + 1 and a spread that swings around its mean, with a wobble.
test::FakeMTQueries GeneratedMarket() {
    test::FakeMTQueries terminal;
    auto a = [](int i) { return 1.2 + 0.05 * std::sin(i * 0.013); };
    terminal.Symbols["A"].History = test::FakeMTQueries::Minutes(20240102, 0, 600, a);
    terminal.Symbols["B"].History = test::FakeMTQueries::Minutes(20240102, 0, 600, [&](int i) {
        return 2 * a(i) + 1 + 0.01 * std::sin(i * 0.11) + 0.004 * std::sin(i * 0.9);
    });
    for (auto& [name, symbol] : terminal.Symbols)
        symbol.Market = {{15, 100000}, {17, 0.00001}, {27, 0}};
    return terminal;
}

// The opened project's script through the tester over its whole history, as the test command
// runs it: the positions it opened and closed before the end.
struct TesterRun {
    bool Finished = false;
    std::vector<std::string> Errors;
    int Opened = 0;
    int ClosedBeforeTheEnd = 0;
};

TesterRun RunThroughTester(test::WizardTestKit& kit) {
    TesterRun run;
    MainThreadDispatcher dispatcher;
    ScopedMainDispatcher scoped(dispatcher);
    dispatcher.BindToCurrentThread();
    TCInterp interp;
    TSystemTester tester;
    BoundScriptTester<TradeInstrument> bound(tester);
    StructureScriptMarket market(kit.Kit.Structure);
    ScriptThread::Parts parts;
    parts.Locks = &kit.Locks;
    parts.Interp = &interp;
    parts.Tester = &bound;
    parts.Services = &kit.Kit.Services;
    parts.Series = &kit.Kit.Series;
    parts.Globals = &kit.Kit.GlobalVariables;
    parts.Market = &market;
    parts.Dispatcher = &dispatcher;
    std::shared_ptr<ScriptThread> thread = WorkerThread::Create<ScriptThread>(parts);
    BuiltinFunctionTable table{};
    FillBuiltinFunctionTable(table, thread.get());
    interp.AddGlobal("null", Variant::null());
    interp.BuiltinTable = table.data();
    interp.ErrorCallback = [](void*, const std::string&) {};
    interp.SetProgram(kit.Host.Script);
    thread->HasScriptText = !kit.Host.Script.empty();
    tester.Series = &kit.Kit.Series;
    tester.StartIndex = 0;
    tester.EndIndex = kit.Kit.Series.Dates.Count - 1;
    kit.Locks.ScriptTestMode = 1;
    kit.Locks.ScriptEvent.Set();
    thread->Resume();
    run.Finished = ServeCallsUntil(
        dispatcher, [&] { return !kit.Kit.Services.CallsStartingWith("TestFinished").empty(); });
    thread->Terminate();
    thread->WaitFor();
    run.Errors = kit.Kit.Services.CallsStartingWith("ShowScriptErrorBox");
    for (int i = 0; i < tester.Trades.Count; ++i) {
        const TTradeRecord& trade = tester.Trades.Items[i];
        run.Opened += trade.Position - trade.Change == 0 ? 1 : 0;
        run.ClosedBeforeTheEnd += trade.Position == 0 && i + 1 < tester.Trades.Count ? 1 : 0;
    }
    return run;
}

struct Case {
    int strategy;
    // What a trader would set on the strategy page for this market.
    std::vector<std::pair<std::string PairTradingWizard::*, std::string>> parameters;
};

class WizardStrategies : public ::testing::TestWithParam<Case> {};

TEST_P(WizardStrategies, OpensAndClosesPositionsWithoutAnError) {
    test::WizardTestKit kit;
    test::FakeMTQueries terminal = GeneratedMarket();
    PairTradingWizard wizard(kit.Context);
    wizard.MakeQueries = [&](int) {
        auto copy = std::make_unique<test::FakeMTQueries>(terminal);
        return std::unique_ptr<MTQueries>(std::move(copy));
    };
    wizard.Symbols = {"A", "B"};
    wizard.Checked = {false, false};
    ASSERT_TRUE(wizard.CheckSymbol(0, true));
    ASSERT_TRUE(wizard.CheckSymbol(1, true));
    wizard.Next();
    wizard.EndDate = 20240103;
    wizard.Next();
    ASSERT_TRUE(wizard.SpreadReady);
    wizard.Next();
    wizard.SelectedStrategy = GetParam().strategy;
    wizard.Next();
    for (const auto& [field, value] : GetParam().parameters)
        wizard.*field = value;
    wizard.Next();
    ASSERT_EQ(wizard.Page, 7);

    kit.Kit.Structure.MaxQuantity = 3;
    ASSERT_FALSE(kit.Host.Script.empty());
    const TesterRun run = RunThroughTester(kit);
    ASSERT_TRUE(run.Finished);
    EXPECT_TRUE(run.Errors.empty()) << run.Errors[0];
    EXPECT_GE(run.Opened, 1);
    EXPECT_GE(run.ClosedBeforeTheEnd, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, WizardStrategies,
    ::testing::Values(
        Case{PairTradingWizard::Bollinger,
             {{&PairTradingWizard::BBPeriod, "60"}, {&PairTradingWizard::BBDeviation, "1"}}},
        Case{PairTradingWizard::MeanReversion,
             {{&PairTradingWizard::MAPeriod, "60"}, {&PairTradingWizard::MADeviation, "0.005"}}},
        Case{PairTradingWizard::Grid,
             {{&PairTradingWizard::NetMAPeriod, "60"}, {&PairTradingWizard::NetLevel, "0.004"}}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        return std::string(PairTradingWizard::ScriptName(info.param.strategy), 0,
                           PairTradingWizard::ScriptName(info.param.strategy).find('.'));
    });

} // namespace

// The arbitrage template's script on a traded leg that lags the leading source: it sells the
// spread when the lag opens above OpenLevel, buys it below minus that, and closes after the
// holding time once the lag has turned.
TEST(ArbitrageStrategy, TradesTheLag) {
    test::WizardTestKit kit;
    ArbitrageWizard wizard(kit.Context);
    for (int i = 0; i < 4; ++i)
        wizard.Next();
    ASSERT_EQ(wizard.Page, 6);
    TTimeSeriesSet& set = kit.Kit.Series;
    for (int i = 0; i < 600; ++i) {
        // Every 40 minutes the traded quote lags by 3 pips for 5 minutes, one way or the other.
        const double lag = i % 40 < 5 ? (i / 40 % 2 ? 0.0003 : -0.0003) : 0.00001 * (i % 3 - 1);
        set.Dates.Push(20240102);
        set.Times.Push((i / 60) * 10000 + (i % 60) * 100);
        set.BidSerie()->Data.Push(lag - 0.00001);
        set.OfferSerie()->Data.Push(lag + 0.00001);
    }
    const TesterRun run = RunThroughTester(kit);
    ASSERT_TRUE(run.Finished);
    EXPECT_TRUE(run.Errors.empty()) << run.Errors[0];
    EXPECT_GE(run.Opened, 2);
    EXPECT_GE(run.ClosedBeforeTheEnd, 2);
}
