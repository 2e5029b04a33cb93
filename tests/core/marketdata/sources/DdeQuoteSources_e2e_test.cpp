// CQG and QuoteSpeed quotes end to end: the simulated terminal's DDE server in its own process,
// the engine's DDE client with its callback on this (main) thread, the market-data thread turning
// the quotes into spread points.
#include "core/structure/TradeInstrument.h"
#include "engine/TerminalConnections.h"
#include "support/EngineQuoteTest.h"
#include "support/SpawnedProgram.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <unistd.h>

using namespace kalvoris;

using kalvoris::TerminalCode;
using kalvoris::test::SpawnedProgram;

namespace {

class DdeQuoteSources : public kalvoris::test::EngineQuoteTest {
protected:
    void SetUp() override {
        EngineQuoteTest::SetUp();
        // A parameterised test's name holds a slash.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        // The pid and the test's name give every test and every concurrent run a scenario file of
        // its own.
        scenario = (std::filesystem::temp_directory_path() /
                    ("dde-quotes-" + std::to_string(getpid()) + "-" + name + ".txt"))
                       .string();
    }
    void TearDown() override {
        // The terminal is stopped before the engine's TearDown. The scenario file is removed last,
        // once no process reads it.
        terminal.Stop();
        EngineQuoteTest::TearDown();
        std::filesystem::remove(scenario);
    }

    TradeInstrument* DdeLeg(const std::string& code, int side, TerminalCode kind,
                            const std::string& bidItem, const std::string& askItem) {
        // Every DDE leg here passes 0 as AddLeg's third argument. The two item names are set on
        // the leg after AddLeg returns, one for the bid and one for the ask.
        TradeInstrument* leg = AddLeg(code, side, 0, kind);
        leg->BidDDEItem = bidItem;
        leg->AskDDEItem = askItem;
        return leg;
    }

    void StartTerminal(const std::string& program, const std::string& text) {
        // The temporary stream is flushed and closed at the end of this statement, so the whole
        // scenario is on disk before the program starts.
        std::ofstream(scenario) << text;
        ASSERT_TRUE(terminal.Start(program, {"--scenario", scenario}));
        // Reading "ready" first keeps the engine from connecting before the terminal's server is
        // up. A failed ASSERT here returns only from this helper.
        ASSERT_EQ(terminal.ReadLine(), "ready");
    }

    bool ServeUntilQuoted(TradeInstrument* leg, double bid, double offer) {
        // Quoted is checked while ServeUntil serves this thread, where the DDE client's callback
        // runs. Blocking here instead would stop the quotes from arriving.
        return ServeUntil([&] { return Quoted(leg, bid, offer); });
    }

    SpawnedProgram terminal;
    std::string scenario;
};

TEST_F(DdeQuoteSources, CqgQuotesBecomeSpreadPointsUntilTheTerminalCloses) {
    TradeInstrument* ep = DdeLeg("EP", -1, TerminalCqg, "Bid", "Ask");
    TradeInstrument* nq = DdeLeg("NQ", 1, TerminalCqg, "Bid", "Ask");
    // In every scenario here the count after wait-advise is twice the number of legs: two legs
    // give 4, one leg gives 2. EP's second set uses decimal commas. The EP prices expected later,
    // 4512.25 and 4512.5, are the move's start prices 4511.25 and 4511.5 raised by 4 steps of
    // 0.25.
    StartTerminal("cqg-dde", "set EP Bid 4510.25 Ask 4510.5\n"
                             "set NQ Bid 15000 Ask 15001\n"
                             "wait-advise 4\n"
                             "set EP Bid 4511,25 Ask 4511,5\n"
                             "set NQ Bid 15002 Ask 15003\n"
                             "move EP Bid Ask 4511.25 4511.5 0.25 4 20\n"
                             "wait\n"
                             "disconnect\n"
                             "serve\n");
    kalvoris::TerminalConnections& connections = engine.Connections();
    connections.Connect(TerminalCqg);
    ASSERT_TRUE(connections.Connected(TerminalCqg))
        << ::testing::PrintToString(services.LogLines());

    // NQ's expected 15002/15003 come only from its second set, after wait-advise, so reaching them
    // shows that updates reach the leg.
    ASSERT_TRUE(ServeUntilQuoted(nq, 15002, 15003));
    ASSERT_TRUE(ServeUntilQuoted(ep, 4512.25, 4512.5));
    // The terminal ends its conversations: the disconnect command clears the legs' prices.
    terminal.Signal(SIGUSR1);
    // The signal is sent only after both legs show their last prices. The loop then serves until
    // the engine no longer counts the terminal as connected.
    ASSERT_TRUE(ServeUntil([&] { return !connections.Connected(TerminalCqg); }));
    // The client's instance and its item list are both back to zero.
    EXPECT_EQ(connections.Cqg().Instance, 0);
    EXPECT_EQ(connections.Cqg().Items.Count, 0);
    // Bid is read under the leg's lock, since another thread writes the leg's prices.
    ep->Lock();
    EXPECT_EQ(ep->Bid, 0);
    ep->Unlock();
    EXPECT_EQ(services.LogLines().back(), "RS_CQGTrader_Disconnect");
}

TEST_F(DdeQuoteSources, QuoteSpeedQuotesOfEveryLegBecomeSpreadPoints) {
    TradeInstrument* eur = DdeLeg("EUR", -1, TerminalQuoteSpeed, "EUR.BID", "EUR.ASK");
    TradeInstrument* gbp = DdeLeg("GBP", 1, TerminalQuoteSpeed, "GBP.BID", "GBP.ASK");
    // The GBP prices are written with decimal commas and expected as 1.2641/1.2643. EUR is
    // expected at 1.0854/1.0856: 1.0851/1.0853 raised by 3 steps of 0.0001.
    StartTerminal("quotespeed-dde", "wait-advise 4\n"
                                    "set Realtime EUR.BID 1.0851 EUR.ASK 1.0853\n"
                                    "set Realtime GBP.BID 1,2641 GBP.ASK 1,2643\n"
                                    "move Realtime EUR.BID EUR.ASK 1.0851 1.0853 0.0001 3 20\n"
                                    "serve\n");
    kalvoris::TerminalConnections& connections = engine.Connections();
    connections.Connect(TerminalQuoteSpeed);
    ASSERT_TRUE(connections.Connected(TerminalQuoteSpeed))
        << ::testing::PrintToString(services.LogLines());

    ASSERT_TRUE(ServeUntilQuoted(gbp, 1.2641, 1.2643));
    ASSERT_TRUE(ServeUntilQuoted(eur, 1.0854, 1.0856));
    // Here the engine ends the connection itself with Disconnect, and the client's instance and
    // items are then zero as well.
    EXPECT_TRUE(connections.Connected(TerminalQuoteSpeed));

    connections.Disconnect(TerminalQuoteSpeed);
    EXPECT_EQ(connections.QuoteSpeed().Instance, 0);
    EXPECT_EQ(connections.QuoteSpeed().Items.Count, 0);
}

// One terminal's case: the program to spawn, the leg's connection kind, symbol and DDE items, the
// scenario text, and the bid and offer its quote must reach.
struct Retry {
    const char* program;
    TerminalCode kind;
    const char* code;
    const char* bidItem;
    const char* askItem;
    const char* scenario;
    double bid;
    double offer;
};

// gtest prints a parameter through this overload, and only the program name is shown.
void PrintTo(const Retry& retry, std::ostream* os) {
    *os << retry.program;
}

class DdeQuoteSourceRetry : public DdeQuoteSources, public ::testing::WithParamInterface<Retry> {};

TEST_P(DdeQuoteSourceRetry, AFailedConnectLeavesNoItemsForTheNextConnectToRepeat) {
    const Retry& c = GetParam();
    TradeInstrument* leg = DdeLeg(c.code, 1, c.kind, c.bidItem, c.askItem);
    kalvoris::TerminalConnections& connections = engine.Connections();
    // Cqg() and QuoteSpeed() give different types. Casting one branch to the common base gives the
    // conditional operator a single type for both.
    const kalvoris::DdeQuoteClient& client =
        c.kind == TerminalCqg ? static_cast<kalvoris::DdeQuoteClient&>(connections.Cqg())
                              : connections.QuoteSpeed();
    // No terminal runs yet.
    connections.Connect(c.kind);
    ASSERT_FALSE(connections.Connected(c.kind));
    EXPECT_EQ(client.Items.Count, 0);
    // The failed attempt must leave no item and no open conversation, or the second Connect would
    // start on top of them.
    EXPECT_EQ(client.OpenConversations(), 0u);

    StartTerminal(c.program, c.scenario);
    connections.Connect(c.kind);
    ASSERT_TRUE(connections.Connected(c.kind)) << ::testing::PrintToString(services.LogLines());
    // One item after the retry, for the one leg, shows that the second Connect did not repeat
    // items left by the first.
    EXPECT_EQ(client.Items.Count, 1);
    EXPECT_TRUE(ServeUntilQuoted(leg, c.bid, c.offer));
}

// The returned suffixes, Cqg and QuoteSpeed, end each test's name after a slash.
INSTANTIATE_TEST_SUITE_P(
    Terminals, DdeQuoteSourceRetry,
    ::testing::Values(Retry{"cqg-dde", TerminalCqg, "EP", "Bid", "Ask",
                            "wait-advise 2\nset EP Bid 4511.25 Ask 4511.5\nserve\n", 4511.25,
                            4511.5},
                      Retry{"quotespeed-dde", TerminalQuoteSpeed, "EUR", "EUR.BID", "EUR.ASK",
                            "wait-advise 2\nset Realtime EUR.BID 1.0851 EUR.ASK 1.0853\nserve\n",
                            1.0851, 1.0853}),
    [](const auto& info) { return info.param.kind == TerminalCqg ? "Cqg" : "QuoteSpeed"; });

} // namespace
