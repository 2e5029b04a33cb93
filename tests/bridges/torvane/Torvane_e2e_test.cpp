// Torvane as a program: the simulated SaxoTrader, Torvane and this test as the main program
// reading Venlow, three processes.
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"
#include "support/QuoteBridgeTestKit.h"
#include "support/SpawnedProgram.h"
#include "support/TempFolder.h"

#include <csignal>
#include <gtest/gtest.h>

using namespace kalvoris;
using kalvoris::exchange::QuoteEntry;

namespace {

// The system number under which SetUp registers the EURUSD relation and under which every quote
// wait reads it back; the two uses must match or no quote arrives.
constexpr int System = 6;

class TorvaneProgram : public ::testing::Test {
protected:
    // The skip comes before any process starts, so a build without the GUI programs reports the
    // test as skipped rather than failed.
    void SetUp() override {
        if (!test::GuiProgramsBuilt) {
            GTEST_SKIP() << "torvane is built only with the GUI";
        }
        ASSERT_TRUE(test::SpawnedProgram::Built("torvane"));
        test::loadExchangeLibrary(venlow);
        // The simulated SaxoTrader gets a one-row list in the temp folder. The test below shows
        // that the row's third field arrives as price2 and its fourth as price1.
        ASSERT_TRUE(
            test::StartSaxoTrader(saxo, folder.Path(), "EURUSD|Forex Trade|1.0851|1.0853\n"));
        // SetRelation reports success as 1; the relation links index 0 of this system to EURUSD.
        ASSERT_EQ(venlow.SetRelation(System, 0, "EURUSD"), 1);
    }
    // Torvane is stopped before the SaxoTrader it reads from.
    void TearDown() override {
        torvane.Stop();
        saxo.Stop();
    }

    bool NextQuote(const std::string& symbol, QuoteEntry& quote) {
        return test::WaitQuote(venlow, System, symbol, quote);
    }

    // Declared first, so it is constructed before the library and both programs and destroyed
    // after them.
    test::IpcTestNamespace ns;
    TempFolder folder;
    exchange::VenlowLibrary venlow;
    test::SpawnedProgram saxo;
    test::SpawnedProgram torvane;
};

} // namespace

TEST_F(TorvaneProgram, TicketPricesFlowToTheMainProgram) {
    ASSERT_TRUE(torvane.Start("torvane", {}));
    QuoteEntry quote{};
    ASSERT_TRUE(NextQuote("EURUSD", quote));
    EXPECT_EQ(quote.status, exchange::QUOTE_STATUS_LIVE);
    // The row "1.0851|1.0853" lands crosswise: its last field is price1 and the one before it is
    // price2.
    EXPECT_DOUBLE_EQ(quote.price1, 1.0853);
    EXPECT_DOUBLE_EQ(quote.price2, 1.0851);

    // Replaced whole, so the terminal never reads half a list.
    test::ReplaceFile(folder.File("saxo.ini"), "EURUSD|Forex Trade|1.0855|1.0857\n");
    // The next quote must carry the replaced list, so price2 moves from 1.0851 to 1.0855.
    ASSERT_TRUE(NextQuote("EURUSD", quote));
    EXPECT_DOUBLE_EQ(quote.price2, 1.0855);

    // A second start ends at once.
    test::SpawnedProgram second;
    ASSERT_TRUE(second.Start("torvane", {}));
    // The second instance is given up to 10000 to exit on its own, and its exit code must be 0.
    EXPECT_EQ(second.Wait(10000), 0);
}

TEST_F(TorvaneProgram, TerminationClosesTheWindowAndPublishesClosing) {
    ASSERT_TRUE(torvane.Start("torvane", {}));
    QuoteEntry quote{};
    ASSERT_TRUE(NextQuote("EURUSD", quote));
    // The quote is read first, so the closing status is known to follow a live one rather than a
    // start that never published.
    test::ExpectClosingOnSignal(torvane, SIGTERM, venlow, System, "EURUSD");
}
