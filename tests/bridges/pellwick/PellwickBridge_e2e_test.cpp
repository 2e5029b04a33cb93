// Pellwick's bridge against the simulated Integral feed (a separate process on the loopback
// address), publishing into Venlow where this test reads as the main program does.
#include "bridges/pellwick/CurlHttpClient.h"
#include "bridges/pellwick/PellwickBridge.h"
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"
#include "support/QuoteBridgeTestKit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <memory>

using namespace kalvoris;
using kalvoris::exchange::QuoteEntry;
using kalvoris::pellwick::PellwickBridge;

namespace {

// The Venlow system number under which this test subscribes pairs and takes the bridge's quotes.
constexpr int System = 3;

class PellwickFeed : public ::testing::Test {
protected:
    void SetUp() override {
        test::loadExchangeLibrary(venlow);
        // Starts the feed process on the temporary folder and returns its base URL; an empty URL
        // means the feed did not come up.
        base = test::StartIntegralFeed(feed, folder.Path());
        ASSERT_FALSE(base.empty());
        // Both pairs are subscribed before any bridge is made, so the bridge created later already
        // requests both, as the first RequestUrl check shows.
        ASSERT_EQ(venlow.SetRelation(System, 0, "EUR/USD"), 1);
        ASSERT_EQ(venlow.SetRelation(System, 0, "USD/JPY"), 1);
    }
    void TearDown() override { feed.Stop(); }

    // The feed reads integral.ini from its folder to choose its rates and its failures, so
    // replacing the file changes what the next poll answers.
    void Behave(const std::string& text) { test::ReplaceFile(folder.File("integral.ini"), text); }
    // Each call takes every quote published so far, so a bare call discards earlier ones before a
    // tick under test.
    std::vector<QuoteEntry> Quotes() { return test::TakeQuotes(venlow, System); }

    test::IpcTestNamespace ns;
    TempFolder folder;
    exchange::VenlowLibrary venlow;
    test::SpawnedProgram feed;
    std::string base;
    std::vector<std::string> notes;
    std::unique_ptr<PellwickBridge> bridge;

    // Each call replaces the bridge and gives it the feed URL, an HTTP getter bounded by the
    // timeout, and a sink that collects its notes; Create must succeed against the built Venlow
    // library before any tick.
    PellwickBridge& Make(long timeoutMs = 2000) {
        bridge = std::make_unique<PellwickBridge>(
            base,
            [timeoutMs](const std::string& url, std::string& body) {
                // The timeout is captured per bridge, so the slow-feed case can wait 300 ms for an
                // answer delayed 1500 ms and see a failed poll.
                return pellwick::CurlHttpGet(url, body, timeoutMs);
            },
            [this](const std::string& text) { notes.push_back(text); });
        EXPECT_TRUE(bridge->Create(std::string(KALVORIS_BIN_DIR) + "/" +
                                   exchange::VenlowLibrary::fileName));
        return *bridge;
    }
};

// The first tick publishes both pairs with price1 taken from the second rate number and price2
// from the first, for example 1.08530 and 1.08512 for EUR/USD. A second tick with unchanged rates
// publishes nothing.
TEST_F(PellwickFeed, RatesReachVenlowOnlyWhenTheyChange) {
    Behave("rate.EUR/USD=1.08512 1.08530\nrate.USD/JPY=149.875 149.892\n");
    PellwickBridge& b = Make();
    EXPECT_EQ(b.RequestUrl(), base + "?c=EUR/USD,USD/JPY&f=csv");
    b.TimerTimer();
    std::vector<QuoteEntry> quotes = Quotes();
    ASSERT_EQ(quotes.size(), 2u);
    for (const QuoteEntry& q : quotes) {
        EXPECT_EQ(q.status, exchange::QUOTE_STATUS_LIVE);
        if (std::string(q.symbol) == "EUR/USD") {
            EXPECT_DOUBLE_EQ(q.price1, 1.08530);
            EXPECT_DOUBLE_EQ(q.price2, 1.08512);
        } else {
            EXPECT_STREQ(q.symbol, "USD/JPY");
            EXPECT_DOUBLE_EQ(q.price1, 149.892);
        }
    }
    b.TimerTimer();
    EXPECT_TRUE(Quotes().empty());

    // A changed rate, with the feed listing the pairs in reverse: both still found.
    Behave("rate.EUR/USD=1.08513 1.08530\nrate.USD/JPY=149.875 149.892\nreorder=1\n");
    b.TimerTimer();
    quotes = Quotes();
    ASSERT_EQ(quotes.size(), 1u);
    EXPECT_STREQ(quotes[0].symbol, "EUR/USD");
    EXPECT_DOUBLE_EQ(quotes[0].price2, 1.08513);
    EXPECT_EQ(b.Pairs().size(), 2u);
}

// The three cases are an error answer, an answer later than the timeout, and a page without a rate
// line; each must mark both pairs no data with zero price while keeping them subscribed.
TEST_F(PellwickFeed, FeedFailuresGiveNoDataAndKeepThePairs) {
    struct Case {
        const char* behaviour;
        long timeoutMs;
    } cases[] = {
        {"error=1\n", 2000},
        {"delayms=1500\n", 300},
        {"html=1\n", 2000}, // a 200 answer without a rate line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Behave(c.behaviour);
        PellwickBridge& b = Make(c.timeoutMs);
        // Clears whatever the new bridge published on creation, so only the tick's quotes are
        // counted.
        Quotes();
        b.TimerTimer();
        const std::vector<QuoteEntry> quotes = Quotes();
        ASSERT_EQ(quotes.size(), 2u);
        for (const QuoteEntry& q : quotes) {
            EXPECT_EQ(q.status, exchange::QUOTE_STATUS_NO_DATA);
            EXPECT_EQ(q.price1, 0);
        }
        EXPECT_EQ(b.Pairs().size(), 2u);
    }
}

// Three ticks over one malformed EUR/USD line still give exactly one note. USD/JPY stays live and
// is published ahead of EUR/USD's no data.
TEST_F(PellwickFeed, MalformedLineGivesThatPairNoDataWithOneQuietNote) {
    Behave("malformed=EUR/USD\n");
    PellwickBridge& b = Make();
    for (int tick = 0; tick < 3; ++tick) {
        b.TimerTimer();
    }
    std::vector<QuoteEntry> quotes = Quotes();
    ASSERT_EQ(quotes.size(), 2u);
    EXPECT_STREQ(quotes[0].symbol, "USD/JPY");
    EXPECT_EQ(quotes[0].status, exchange::QUOTE_STATUS_LIVE);
    EXPECT_STREQ(quotes[1].symbol, "EUR/USD");
    EXPECT_EQ(quotes[1].status, exchange::QUOTE_STATUS_NO_DATA);
    ASSERT_EQ(notes.size(), 1u);

    // With the spell removed, the feed serves its usual rates again, and EUR/USD returns live with
    // 1.08512 as price2.
    Behave("");
    b.TimerTimer();
    quotes = Quotes();
    ASSERT_EQ(quotes.size(), 1u);
    EXPECT_EQ(quotes[0].status, exchange::QUOTE_STATUS_LIVE);
    EXPECT_DOUBLE_EQ(quotes[0].price2, 1.08512);
}

// Adding GBP/USD twice leaves one copy, the text "A&f=x" never reaches the request, and the
// command on USD/JPY removes it and gets a reply. Only one note comes from all of these.
TEST_F(PellwickFeed, CommandsFollowSubscriptions) {
    PellwickBridge& b = Make();
    ASSERT_EQ(venlow.SetRelation(System, 0, "GBP/USD"), 1);
    ASSERT_EQ(venlow.SetCommand(System, 1, 0, "GBP/USD", 101), 1);
    ASSERT_EQ(venlow.SetCommand(System, 2, 0, "GBP/USD", 101), 1);
    ASSERT_EQ(venlow.SetCommand(System, 3, 0, "A&f=x", 101), 1);
    ASSERT_EQ(venlow.SetCommand(System, 4, 0, "USD/JPY", 102), 1);
    b.TimerTimer();
    EXPECT_EQ(b.Pairs(), (std::vector<std::string>{"EUR/USD", "GBP/USD"}));
    EXPECT_EQ(b.RequestUrl(), base + "?c=EUR/USD,GBP/USD&f=csv");
    ASSERT_EQ(notes.size(), 1u);
    exchange::ReplyEntry reply{};
    EXPECT_EQ(venlow.GetReply(System, 4, 0, &reply), 1);

    // A pair the feed does not know is dropped with "no data".
    ASSERT_EQ(venlow.SetRelation(System, 0, "XXX/YYY"), 1);
    ASSERT_EQ(venlow.SetCommand(System, 5, 0, "XXX/YYY", 101), 1);
    Quotes();
    b.TimerTimer();
    bool noData = false;
    for (const QuoteEntry& q : Quotes()) {
        noData = noData ||
                 (std::string(q.symbol) == "XXX/YYY" && q.status == exchange::QUOTE_STATUS_NO_DATA);
    }
    EXPECT_TRUE(noData);
    EXPECT_EQ(b.Pairs(), (std::vector<std::string>{"EUR/USD", "GBP/USD"}));

    // Stopping marks both remaining pairs no data, and Started turns false.
    b.AStopExecute();
    EXPECT_FALSE(b.Started());
    const std::vector<QuoteEntry> stopped = Quotes();
    ASSERT_EQ(stopped.size(), 2u);
    EXPECT_EQ(stopped[0].status, exchange::QUOTE_STATUS_NO_DATA);
}

} // namespace
