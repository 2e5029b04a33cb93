// Pellwick as a program: the simulated Integral feed, Pellwick and this test as the main program
// reading Venlow, three processes.
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"
#include "support/QuoteBridgeTestKit.h"
#include "support/SpawnedProgram.h"
#include "support/TempFolder.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace kalvoris;
using kalvoris::exchange::QuoteEntry;

namespace {

constexpr int System = 4;

class PellwickProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GuiProgramsBuilt) {
            GTEST_SKIP() << "pellwick is built only with the GUI";
        }
        ASSERT_TRUE(test::SpawnedProgram::Built("pellwick"));
        test::loadExchangeLibrary(venlow);
        const std::string base = test::StartIntegralFeed(feed, folder.Path());
        ASSERT_FALSE(base.empty());
        std::filesystem::create_directories(folder.File("kalvoris"));
        folder.Write("kalvoris/pellwick.ini", "FeedBaseUrl=" + base + "\n");
        setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
    }
    void TearDown() override {
        pellwick.Stop();
        feed.Stop();
        unsetenv("XDG_CONFIG_HOME");
    }

    bool NextQuote(const std::string& symbol, QuoteEntry& quote) {
        return test::WaitQuote(venlow, System, symbol, quote);
    }
    // Takes quotes of the symbol until one has the status.
    bool QuoteWithStatus(const std::string& symbol, int status, QuoteEntry& quote) {
        for (int i = 0; i < 1000; ++i) {
            if (!NextQuote(symbol, quote)) {
                return false;
            }
            if (quote.status == status) {
                return true;
            }
        }
        return false;
    }
    void Behave(const std::string& text) { test::ReplaceFile(folder.File("integral.ini"), text); }

    test::IpcTestNamespace ns;
    TempFolder folder;
    exchange::VenlowLibrary venlow;
    test::SpawnedProgram feed;
    test::SpawnedProgram pellwick;
};

} // namespace

TEST_F(PellwickProgram, RatesFlowFromTheFeedToTheMainProgram) {
    ASSERT_EQ(venlow.SetRelation(System, 0, "EUR/USD"), 1);
    ASSERT_TRUE(pellwick.Start("pellwick", {}));
    QuoteEntry quote{};
    ASSERT_TRUE(NextQuote("EUR/USD", quote));
    EXPECT_EQ(quote.status, exchange::QUOTE_STATUS_LIVE);
    EXPECT_DOUBLE_EQ(quote.price1, 1.08530);
    EXPECT_DOUBLE_EQ(quote.price2, 1.08512);

    // A later subscription arrives as a command.
    ASSERT_EQ(venlow.SetRelation(System, 0, "GBP/USD"), 1);
    ASSERT_EQ(venlow.SetCommand(System, 1, 0, "GBP/USD", exchange::MT_COMMAND_ADD_SYMBOL), 1);
    ASSERT_TRUE(NextQuote("GBP/USD", quote));
    EXPECT_DOUBLE_EQ(quote.price2, 1.26401);

    // A second start ends at once and leaves the first one serving.
    test::SpawnedProgram second;
    ASSERT_TRUE(second.Start("pellwick", {}));
    EXPECT_EQ(second.Wait(10000), 0);

    // Replaced whole: the feed reads it on every request while Pellwick polls.
    test::ReplaceFile(folder.File("integral.ini"), "rate.EUR/USD=1.08600 1.08620\n");
    ASSERT_TRUE(NextQuote("EUR/USD", quote));
    EXPECT_DOUBLE_EQ(quote.price2, 1.08600);
}

TEST_F(PellwickProgram, TerminationClosesTheWindowAndPublishesClosing) {
    ASSERT_EQ(venlow.SetRelation(System, 0, "EUR/USD"), 1);
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ASSERT_TRUE(pellwick.Start("pellwick", {}));
        QuoteEntry quote{};
        ASSERT_TRUE(NextQuote("EUR/USD", quote));
        test::ExpectClosingOnSignal(pellwick, signal, venlow, System, "EUR/USD");
    }
}

// After "no data" the same rates are published again, and a poll that says nothing about the
// pairs (an error, a redirect, an empty answer, a page with no rate line, prices that cannot be
// right) keeps them served.
TEST_F(PellwickProgram, PairsComeBackLiveAfterEveryKindOfBadPoll) {
    ASSERT_EQ(venlow.SetRelation(System, 0, "EUR/USD"), 1);
    ASSERT_TRUE(pellwick.Start("pellwick", {}));
    QuoteEntry quote{};
    ASSERT_TRUE(QuoteWithStatus("EUR/USD", exchange::QUOTE_STATUS_LIVE, quote));
    const char* spells[] = {
        "error=1\n",
        "redirect=1\n",
        "empty=1\n",
        "html=1\n",
        "rate.EUR/USD=0 1.08530\n",
        "rate.EUR/USD=-1.08512 1.08530\n",
        "rate.EUR/USD=1.08530 1.08512\n", // the offer below the bid
    };
    for (const char* spell : spells) {
        SCOPED_TRACE(spell);
        Behave(spell);
        ASSERT_TRUE(QuoteWithStatus("EUR/USD", exchange::QUOTE_STATUS_NO_DATA, quote));
        EXPECT_EQ(quote.price1, 0.0);
        Behave(""); // the very rates published before the spell
        ASSERT_TRUE(QuoteWithStatus("EUR/USD", exchange::QUOTE_STATUS_LIVE, quote));
        EXPECT_DOUBLE_EQ(quote.price1, 1.08530);
        EXPECT_DOUBLE_EQ(quote.price2, 1.08512);
    }
}
