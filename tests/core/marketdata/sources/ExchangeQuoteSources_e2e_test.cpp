// Quotes and positions through the exchange libraries end to end: the simulated
// MetaTrader side and a sibling bridge through Ostrix, the Integral feed
// through Pellwick and SaxoTrader through Torvane into Venlow; the pollers and
// the market-data thread in this process turn them into leg positions and
// spread points. This process stands in for the main window: it connects as the
// connect commands do and wakes the pollers on the libraries' messages.
#include "core/marketdata/sources/MTUpdateThread.h"
#include "core/marketdata/sources/SaxoUpdateThread.h"

#include "core/marketdata/DDEUpdateThreadFixture.h"
#include "platform/ipc/MessageWindow.h"
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"
#include "support/SpawnedProgram.h"
#include "support/TerminalTestConnections.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

using kalvoris::WorkerThread;
using kalvoris::exchange::WM_MT_DATA;
using kalvoris::exchange::WM_SAXO_DATA;
using kalvoris::test::SpawnedProgram;
using kalvoris::test::TerminalTestConnections;

namespace {

class ExchangeQuoteSources : public MarketDataTest {
protected:
    void SetUp() override {
        MarketDataTest::SetUp();
        // The sources stamp their quotes with their own clocks: the session covers
        // the whole day.
        settings.SessionOpenTime = 0;
        settings.SessionCloseTime = 240000;
        structure.SystemID = 3;
        folder = (std::filesystem::temp_directory_path() /
                  ("quote-sources-e2e-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(window.create()) << window.error();
    }
    void TearDown() override {
        WorkerThread::ShutdownAll();
        connections.reset();
        for (auto* program : {&terminal, &sibling})
            program->Stop();
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(folder);
        MarketDataTest::TearDown();
    }

    QuoteSourceContext Context() {
        return QuoteSourceContext{&locks, [this] { return &provider.GetTable(qtParams)->Queue; },
                                  &structure, &services};
    }

    // The main window's message loop: the libraries' messages wake the pollers
    // while their connections are up. Runs until condition holds.
    bool ServeUntil(const std::function<bool()>& condition, int timeoutMs = 30000) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return condition();
            kalvoris::ipc::WindowMessage message{};
            if (!window.waitReceive(message, 5))
                continue;
            if (message.message == WM_MT_DATA && familyConnected != 0)
                locks.MTUpdateEvent.Set();
            if (message.message == WM_SAXO_DATA && (saxoConnected != 0 || integralConnected != 0))
                locks.SaxoUpdateEvent.Set();
        }
        return true;
    }

    bool Quoted(TradeInstrument* leg, double bid, double offer) {
        std::lock_guard<kalvoris::CriticalSection> lock(locks.SeriesLock);
        leg->Lock();
        const bool quoted = leg->Bid == bid && leg->Offer == offer;
        leg->Unlock();
        return quoted && Points() > 0 && LastBid() == structure.SpreadBid.load();
    }

    kalvoris::test::IpcTestNamespace ns{60000};
    // Loaded by the tests; they outlive the connections, which undo their relations at the end.
    kalvoris::exchange::OstrixLibrary ostrix;
    kalvoris::exchange::VenlowLibrary venlow;
    kalvoris::ipc::MessageWindow window;
    std::string folder;
    SpawnedProgram terminal;
    SpawnedProgram sibling;
    std::unique_ptr<TerminalTestConnections> connections =
        std::make_unique<TerminalTestConnections>();
    std::atomic<uint8_t> familyConnected{0};
    std::atomic<uint8_t> metaTraderConnected{0};
    std::atomic<uint8_t> lmaxConnected{0};
    std::atomic<uint8_t> saxoConnected{0};
    std::atomic<uint8_t> integralConnected{0};
};

TEST_F(ExchangeQuoteSources, MetaTraderAndSiblingBridgeQuotesAndPositionsReachTheLegs) {
    constexpr int MetaTraderKey = 7;
    constexpr int LmaxKey = 73;
    TradeInstrument* eur = AddLeg("EURUSD", -1, MetaTraderKey, TerminalMetaTrader);
    TradeInstrument* gbp = AddLeg("GBPUSD", 1, LmaxKey, TerminalLmax);
    kalvoris::test::loadExchangeLibrary(ostrix);
    ASSERT_TRUE(terminal.Start("metatrader-side", {std::to_string(MetaTraderKey), folder}));
    ASSERT_EQ(terminal.ReadLine(), "ready");
    ASSERT_TRUE(sibling.Start("metatrader-side", {std::to_string(LmaxKey), folder}));
    ASSERT_EQ(sibling.ReadLine(), "ready");

    auto poller = WorkerThread::Create<MTUpdateThread>(Context(), ostrix.GetData,
                                                       ostrix.GetPosition, familyConnected);
    const int32_t handle = static_cast<int32_t>(window.handle());
    std::string error;
    ASSERT_TRUE(connections->ConnectOstrix(
        ostrix, structure, TerminalMetaTrader, handle, error,
        {thread.get(), poller.get(), &locks.MTUpdateEvent, &metaTraderConnected, &familyConnected}))
        << error;
    ASSERT_TRUE(connections->ConnectOstrix(
        ostrix, structure, TerminalLmax, handle, error,
        {thread.get(), poller.get(), &locks.MTUpdateEvent, &lmaxConnected, &familyConnected}))
        << error;

    ASSERT_TRUE(
        ServeUntil([&] { return Quoted(eur, 1.2345, 1.2347) && Quoted(gbp, 1.5012, 1.5015); }));

    // A filled order: the MetaTrader side reports the leg's new position.
    ASSERT_EQ(ostrix.SetCommand(structure.SystemID, structure.NextTransID(), MetaTraderKey,
                                "EURUSD", 1, 0.5, 1.2347, 0, 0, 0),
              1);
    ASSERT_TRUE(ServeUntil([&] { return eur->FilledVolume == 0.5; }));
    EXPECT_EQ(eur->Position, 0.5);
    EXPECT_TRUE(
        ServeUntil([&] { return !services.CallsStartingWith("UpdateTradePanel").empty(); }));
    EXPECT_EQ(gbp->FilledVolume, 0);
}

TEST_F(ExchangeQuoteSources, IntegralRatesThroughPellwickBecomeSpreadPoints) {
    if (!kalvoris::test::GuiProgramsBuilt)
        GTEST_SKIP() << "pellwick is built only with the GUI";
    ASSERT_TRUE(SpawnedProgram::Built("pellwick"));
    TradeInstrument* eur = AddLeg("EUR/USD", -1, 0, TerminalIntegral);
    TradeInstrument* gbp = AddLeg("GBP/USD", 1, 0, TerminalIntegral);
    kalvoris::test::loadExchangeLibrary(venlow);
    ASSERT_TRUE(terminal.Start("integral-feed", {folder}));
    const std::string line = terminal.ReadLine();
    ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
    std::filesystem::create_directories(folder + "/kalvoris");
    std::ofstream(folder + "/kalvoris/pellwick.ini")
        << "FeedBaseUrl=http://127.0.0.1:" << line.substr(5) << "/rates/connect.html\n";
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);

    auto poller = WorkerThread::Create<SaxoUpdateThread>(Context(), venlow.GetData, saxoConnected,
                                                         integralConnected);
    std::string error;
    ASSERT_TRUE(connections->ConnectVenlow(
        venlow, structure, TerminalIntegral, static_cast<int32_t>(window.handle()), error,
        {thread.get(), poller.get(), &locks.SaxoUpdateEvent, &integralConnected}))
        << error;
    ASSERT_TRUE(
        ServeUntil([&] { return Quoted(eur, 1.08512, 1.08530) && Quoted(gbp, 1.26401, 1.26420); }));

    // New rates move the spread.
    std::ofstream(folder + "/integral.ini.new") << "rate.EUR/USD=1.08600 1.08620\n"
                                                   "rate.GBP/USD=1.26401 1.26420\n";
    std::filesystem::rename(folder + "/integral.ini.new", folder + "/integral.ini");
    EXPECT_TRUE(ServeUntil([&] { return Quoted(eur, 1.08600, 1.08620); }));
}

TEST_F(ExchangeQuoteSources, SaxoTraderPricesThroughTorvaneBecomeSpreadPoints) {
    if (!kalvoris::test::GuiProgramsBuilt)
        GTEST_SKIP() << "torvane is built only with the GUI";
    ASSERT_TRUE(SpawnedProgram::Built("torvane"));
    TradeInstrument* eur = AddLeg("EURUSD", -1, 0, TerminalSaxoTrader);
    TradeInstrument* gbp = AddLeg("GBPUSD", 1, 0, TerminalSaxoTrader);
    kalvoris::test::loadExchangeLibrary(venlow);
    std::ofstream(folder + "/saxo.ini") << "EURUSD|Forex Trade|1.0851|1.0853\n"
                                           "GBPUSD|Forex Trade|1.2641|1.2643\n";
    ASSERT_TRUE(terminal.Start("saxotrader", {folder}));
    ASSERT_EQ(terminal.ReadLine(), "ready");

    auto poller = WorkerThread::Create<SaxoUpdateThread>(Context(), venlow.GetData, saxoConnected,
                                                         integralConnected);
    std::string error;
    ASSERT_TRUE(connections->ConnectVenlow(
        venlow, structure, TerminalSaxoTrader, static_cast<int32_t>(window.handle()), error,
        {thread.get(), poller.get(), &locks.SaxoUpdateEvent, &saxoConnected}))
        << error;
    ASSERT_TRUE(
        ServeUntil([&] { return Quoted(eur, 1.0851, 1.0853) && Quoted(gbp, 1.2641, 1.2643); }));

    std::ofstream(folder + "/saxo.ini.new") << "EURUSD|Forex Trade|1.0855|1.0857\n"
                                               "GBPUSD|Forex Trade|1.2641|1.2643\n";
    std::filesystem::rename(folder + "/saxo.ini.new", folder + "/saxo.ini");
    EXPECT_TRUE(ServeUntil([&] { return Quoted(eur, 1.0855, 1.0857); }));
}

} // namespace
