// Quotes and positions through the exchange libraries end to end: the simulated MetaTrader side
// and a sibling bridge through Ostrix, the Integral feed through Pellwick and SaxoTrader through
// Torvane into Venlow; the engine's pollers and market-data thread turn them into leg positions
// and spread points. The engine connects with its connect commands and starts the bridges; this
// thread serves its window messages, which wake the pollers.
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "engine/TerminalConnections.h"
#include "support/EngineQuoteTest.h"
#include "support/SpawnedProgram.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace kalvoris;

using kalvoris::TerminalCode;
using kalvoris::test::SpawnedProgram;

namespace {

// The fixture gives each test a temporary folder that it shares with the spawned programs. It also
// gives a helper that connects the engine to one terminal kind and fails with the log lines.
class ExchangeQuoteSources : public kalvoris::test::EngineQuoteTest {
protected:
    void SetUp() override {
        EngineQuoteTest::SetUp();
        // SystemID goes as the first argument of Ostrix SetCommand in the MetaTrader test.
        structure.SystemID = 3;
        // The pid and the test's name give each test and run a folder of its own. The folder is
        // created before any program is started with it.
        folder = (std::filesystem::temp_directory_path() /
                  ("quote-sources-e2e-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // The engine's TearDown runs first. Then come both bridges, both spawned programs and the
        // XDG_CONFIG_HOME that the Integral test sets. The folder they all use goes last.
        EngineQuoteTest::TearDown();
        // The bridges keep running after a disconnect; they must not outlive their folder.
        for (TerminalCode kind : {TerminalSaxoTrader, TerminalIntegral})
            engine.Connections().Bridge(kind).Stop();
        for (auto* program : {&terminal, &sibling})
            program->Stop();
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(folder);
    }

    void Connect(TerminalCode kind) {
        engine.Connections().Connect(kind);
        // A fatal failure here returns only from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(engine.Connections().Connected(kind))
            << ::testing::PrintToString(services.LogLines());
    }

    std::string folder;
    SpawnedProgram terminal;
    SpawnedProgram sibling;
};

TEST_F(ExchangeQuoteSources, MetaTraderAndSiblingBridgeQuotesAndPositionsReachTheLegs) {
    // Each key goes both to a leg, as AddLeg's third argument, and to one metatrader-side process.
    // The fill on key 7 later leaves the leg on key 73 unchanged.
    constexpr int MetaTraderKey = 7;
    constexpr int LmaxKey = 73;
    TradeInstrument* eur = AddLeg("EURUSD", -1, MetaTraderKey, TerminalMetaTrader);
    TradeInstrument* gbp = AddLeg("GBPUSD", 1, LmaxKey, TerminalLmax);
    // Both processes get the same folder, and each must print "ready" before the engine connects.
    ASSERT_TRUE(terminal.Start("metatrader-side", {std::to_string(MetaTraderKey), folder}));
    ASSERT_EQ(terminal.ReadLine(), "ready");
    ASSERT_TRUE(sibling.Start("metatrader-side", {std::to_string(LmaxKey), folder}));
    ASSERT_EQ(sibling.ReadLine(), "ready");

    ASSERT_NO_FATAL_FAILURE(Connect(TerminalMetaTrader));
    ASSERT_NO_FATAL_FAILURE(Connect(TerminalLmax));
    // Both legs must reach their prices, so each process's quotes reached its own leg.
    ASSERT_TRUE(
        ServeUntil([&] { return Quoted(eur, 1.2345, 1.2347) && Quoted(gbp, 1.5012, 1.5015); }));

    // A filled order: the MetaTrader side reports the leg's new position.
    ASSERT_EQ(engine.Ostrix().SetCommand(structure.SystemID, structure.NextTransID(), MetaTraderKey,
                                         "EURUSD", 1, 0.5, 1.2347, 0, 0, 0),
              1);
    // SetCommand must return 1. The position then comes back from the metatrader-side process, so
    // the test serves until the leg's filled volume shows 0.5.
    ASSERT_TRUE(ServeUntil([&] { return eur->FilledVolume == 0.5; }));
    EXPECT_EQ(eur->Position, 0.5);
    // The trading-panel refresh is also awaited with ServeUntil, since it needs this thread to
    // serve.
    EXPECT_TRUE(
        ServeUntil([&] { return !services.CallsStartingWith("UpdateTradePanel").empty(); }));
    EXPECT_EQ(gbp->FilledVolume, 0);
}

TEST_F(ExchangeQuoteSources, IntegralRatesThroughPellwickBecomeSpreadPoints) {
    if (!kalvoris::test::GuiProgramsBuilt)
        GTEST_SKIP() << "pellwick is built only with the GUI";
    // Past the skip, a missing pellwick binary is a failure, not a skip.
    ASSERT_TRUE(SpawnedProgram::Built("pellwick"));
    TradeInstrument* eur = AddLeg("EUR/USD", -1, 0, TerminalIntegral);
    TradeInstrument* gbp = AddLeg("GBP/USD", 1, 0, TerminalIntegral);
    ASSERT_TRUE(terminal.Start("integral-feed", {folder}));
    // The feed's first line must start with "port ". rfind at position 0 tests that prefix, and
    // substr(5) takes what follows it as the port.
    const std::string line = terminal.ReadLine();
    ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
    // The ini is written under the folder's kalvoris directory, and XDG_CONFIG_HOME is pointed at
    // the folder. Both happen before Connect, which starts the bridge.
    std::filesystem::create_directories(folder + "/kalvoris");
    std::ofstream(folder + "/kalvoris/pellwick.ini")
        << "FeedBaseUrl=http://127.0.0.1:" << line.substr(5) << "/rates/connect.html\n";
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);

    ASSERT_NO_FATAL_FAILURE(Connect(TerminalIntegral));
    EXPECT_TRUE(engine.Connections().Bridge(TerminalIntegral).Running());
    ASSERT_TRUE(
        ServeUntil([&] { return Quoted(eur, 1.08512, 1.08530) && Quoted(gbp, 1.26401, 1.26420); }));

    // New rates move the spread.
    std::ofstream(folder + "/integral.ini.new") << "rate.EUR/USD=1.08600 1.08620\n"
                                                   "rate.GBP/USD=1.26401 1.26420\n";
    // Writing the whole file and then renaming it over the old one means the feed sees either the
    // old rates or the new, never half a file. Only EUR changes, from 1.08512/1.08530 to
    // 1.08600/1.08620.
    std::filesystem::rename(folder + "/integral.ini.new", folder + "/integral.ini");
    EXPECT_TRUE(ServeUntil([&] { return Quoted(eur, 1.08600, 1.08620); }));
}

TEST_F(ExchangeQuoteSources, SaxoTraderPricesThroughTorvaneBecomeSpreadPoints) {
    if (!kalvoris::test::GuiProgramsBuilt)
        GTEST_SKIP() << "torvane is built only with the GUI";
    ASSERT_TRUE(SpawnedProgram::Built("torvane"));
    TradeInstrument* eur = AddLeg("EURUSD", -1, 0, TerminalSaxoTrader);
    TradeInstrument* gbp = AddLeg("GBPUSD", 1, 0, TerminalSaxoTrader);
    // saxo.ini must exist before saxotrader starts. It holds one line per symbol, with fields
    // split by '|'.
    std::ofstream(folder + "/saxo.ini") << "EURUSD|Forex Trade|1.0851|1.0853\n"
                                           "GBPUSD|Forex Trade|1.2641|1.2643\n";
    ASSERT_TRUE(terminal.Start("saxotrader", {folder}));
    ASSERT_EQ(terminal.ReadLine(), "ready");

    ASSERT_NO_FATAL_FAILURE(Connect(TerminalSaxoTrader));
    EXPECT_TRUE(engine.Connections().Bridge(TerminalSaxoTrader).Running());
    ASSERT_TRUE(
        ServeUntil([&] { return Quoted(eur, 1.0851, 1.0853) && Quoted(gbp, 1.2641, 1.2643); }));

    std::ofstream(folder + "/saxo.ini.new") << "EURUSD|Forex Trade|1.0855|1.0857\n"
                                               "GBPUSD|Forex Trade|1.2641|1.2643\n";
    // As with the Integral rates, the file is written, then renamed. Only EURUSD moves, from
    // 1.0851/1.0853 to 1.0855/1.0857.
    std::filesystem::rename(folder + "/saxo.ini.new", folder + "/saxo.ini");
    EXPECT_TRUE(ServeUntil([&] { return Quoted(eur, 1.0855, 1.0857); }));
}

} // namespace
