// CQG and QuoteSpeed quotes end to end: the simulated terminal's DDE server in
// its own process, the DDE client with its callback on this (main) thread, the
// market-data thread turning the quotes into spread points.
#include "core/marketdata/sources/CqgDdeCallback.h"
#include "core/marketdata/sources/QuoteSpeedDdeCallback.h"

#include "core/marketdata/DDEUpdateThreadFixture.h"
#include "support/ChildProcess.h"
#include "support/OwnerLoop.h"
#include "support/SpawnedProgram.h"
#include "support/TerminalTestConnections.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

using kalvoris::test::SpawnedProgram;
using kalvoris::test::TerminalTestConnections;

namespace {

class DdeQuoteSources : public MarketDataTest {
protected:
    void SetUp() override {
        MarketDataTest::SetUp();
        // Quotes are stamped with the clock: the session covers the whole day.
        settings.SessionOpenTime = 0;
        settings.SessionCloseTime = 240000;
        scenario = (std::filesystem::temp_directory_path() /
                    ("dde-quotes-" + std::to_string(getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt"))
                       .string();
    }
    void TearDown() override {
        terminal.Stop();
        std::filesystem::remove(scenario);
        MarketDataTest::TearDown();
    }

    TradeInstrument* DdeLeg(const std::string& code, int side, uint8_t terminalCode,
                            const std::string& bidItem, const std::string& askItem) {
        TradeInstrument* leg = AddLeg(code, side, 0, terminalCode);
        leg->BidDDEItem = bidItem;
        leg->AskDDEItem = askItem;
        return leg;
    }

    void StartTerminal(const std::string& program, const std::string& text) {
        std::ofstream(scenario) << text;
        ASSERT_TRUE(terminal.Start(program, {"--scenario", scenario}));
        ASSERT_EQ(terminal.ReadLine(), "ready");
    }

    QuoteSourceContext Context() {
        return QuoteSourceContext{&locks, [this] { return &provider.GetTable(qtParams)->Queue; },
                                  &structure, &services};
    }

    // Serves the DDE callbacks until the leg has these prices and a spread point
    // shows them.
    bool ServeUntilQuoted(TradeInstrument* leg, double bid, double offer) {
        return owner.ServeUntil(
            [&] {
                std::lock_guard<kalvoris::CriticalSection> lock(locks.SeriesLock);
                leg->Lock();
                const bool quoted = leg->Bid == bid && leg->Offer == offer;
                leg->Unlock();
                return quoted && Points() > 0 && LastBid() == structure.SpreadBid.load();
            },
            30000);
    }

    OwnerLoop owner;
    SpawnedProgram terminal;
    std::string scenario;
    std::atomic<uint8_t> connected{0};
    int disconnects = 0;
};

TEST_F(DdeQuoteSources, CqgQuotesBecomeSpreadPointsUntilTheTerminalCloses) {
    TradeInstrument* ep = DdeLeg("EP", -1, TerminalCqg, "Bid", "Ask");
    TradeInstrument* nq = DdeLeg("NQ", 1, TerminalCqg, "Bid", "Ask");
    StartTerminal("cqg-dde", "set EP Bid 4510.25 Ask 4510.5\n"
                             "set NQ Bid 15000 Ask 15001\n"
                             "wait-advise 4\n"
                             "set EP Bid 4511,25 Ask 4511,5\n"
                             "set NQ Bid 15002 Ask 15003\n"
                             "move EP Bid Ask 4511.25 4511.5 0.25 4 20\n"
                             "wait\n"
                             "disconnect\n"
                             "serve\n");
    TCQGDDEProvider cqg;
    auto disconnect = [&] {
        ++disconnects;
        TerminalTestConnections::DisconnectCqg(cqg, structure, connected);
    };
    std::string error;
    ASSERT_EQ(TerminalTestConnections::ConnectCqg(
                  cqg, structure, CqgDdeCallback(Context(), cqg, disconnect), owner.Executor(),
                  {thread.get(), nullptr, nullptr, &connected}, error),
              DdeConnected);
    EXPECT_EQ(error, "");

    ASSERT_TRUE(ServeUntilQuoted(nq, 15002, 15003));
    ASSERT_TRUE(ServeUntilQuoted(ep, 4512.25, 4512.5));
    // The terminal ends its conversations: the disconnect command clears the
    // legs' prices.
    terminal.Signal(SIGUSR1);
    ASSERT_TRUE(owner.ServeUntil([&] { return disconnects > 0; }, 30000));
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(cqg.Instance, 0);
    ep->Lock();
    EXPECT_EQ(ep->Bid, 0);
    ep->Unlock();
}

TEST_F(DdeQuoteSources, QuoteSpeedQuotesOfEveryLegBecomeSpreadPoints) {
    TradeInstrument* eur = DdeLeg("EUR", -1, TerminalQuoteSpeed, "EUR.BID", "EUR.ASK");
    TradeInstrument* gbp = DdeLeg("GBP", 1, TerminalQuoteSpeed, "GBP.BID", "GBP.ASK");
    StartTerminal("quotespeed-dde", "wait-advise 4\n"
                                    "set Realtime EUR.BID 1.0851 EUR.ASK 1.0853\n"
                                    "set Realtime GBP.BID 1,2641 GBP.ASK 1,2643\n"
                                    "move Realtime EUR.BID EUR.ASK 1.0851 1.0853 0.0001 3 20\n"
                                    "serve\n");
    TQSDDEProvider quoteSpeed;
    auto disconnect = [&] {
        ++disconnects;
        TerminalTestConnections::DisconnectQuoteSpeed(quoteSpeed, structure, connected);
    };
    std::string error;
    ASSERT_EQ(TerminalTestConnections::ConnectQuoteSpeed(
                  quoteSpeed, structure, QuoteSpeedDdeCallback(Context(), quoteSpeed, disconnect),
                  owner.Executor(), {thread.get(), nullptr, nullptr, &connected}, error),
              DdeConnected);
    EXPECT_EQ(error, "");

    ASSERT_TRUE(ServeUntilQuoted(gbp, 1.2641, 1.2643));
    ASSERT_TRUE(ServeUntilQuoted(eur, 1.0854, 1.0856));
    EXPECT_EQ(disconnects, 0);

    TerminalTestConnections::DisconnectQuoteSpeed(quoteSpeed, structure, connected);
    EXPECT_EQ(quoteSpeed.Instance, 0);
    EXPECT_EQ(quoteSpeed.Items.Count, 0);
}

} // namespace
