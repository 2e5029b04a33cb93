// Torvane's bridge reading the simulated SaxoTrader's ticket windows (a separate process) and
// publishing into Venlow, where this test reads as the main program does.
#include "bridges/torvane/TorvaneBridge.h"
#include "platform/text/FormatSettings.h"
#include "support/ChildProcess.h"
#include "support/ExchangeTestLibraries.h"
#include "support/QuoteBridgeTestKit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <memory>

using namespace kalvoris;
using kalvoris::exchange::QuoteEntry;
using kalvoris::torvane::TorvaneBridge;

namespace {

// The Venlow system number under which this test subscribes symbols and takes the bridge's quotes.
constexpr int System = 5;

// Each test starts the simulated SaxoTrader with a list of ticket windows and builds a
// TorvaneBridge that reads them and publishes to Venlow.
class TorvaneTickets : public ::testing::Test {
protected:
    void SetUp() override {
        test::loadExchangeLibrary(venlow);
        // A space is set as the thousand separator and a point as the decimal separator, so "1
        // 890.5" parses as 1890.5. The saved settings are restored in TearDown, so other tests
        // keep theirs.
        FormatSettings settings = CurrentFormatSettings();
        saved = settings;
        settings.ThousandSeparator = ' ';
        settings.DecimalSeparator = '.';
        SetCurrentFormatSettings(settings);
    }
    void TearDown() override {
        saxo.Stop();
        SetCurrentFormatSettings(saved);
    }

    // Replaces the list and waits until the terminal has applied it.
    void Tickets(const std::string& text) {
        test::ReplaceFile(folder.File("saxo.ini"), text);
        // Waiting for "changed" ensures the terminal shows the new windows before the bridge looks
        // again. Without it the next tick could still read the old list.
        ASSERT_EQ(saxo.ReadLine(), "changed");
    }
    void StartSaxo(const std::string& text) {
        ASSERT_TRUE(test::StartSaxoTrader(saxo, folder.Path(), text));
    }
    // Descriptors and Symbols are read right after Make, so the windows must already exist when
    // Create runs.
    TorvaneBridge& Make() {
        bridge = std::make_unique<TorvaneBridge>(
            [this](const std::string& text) { notes.push_back(text); });
        EXPECT_TRUE(bridge->Create(std::string(KALVORIS_BIN_DIR) + "/" +
                                   exchange::VenlowLibrary::fileName));
        return *bridge;
    }
    std::vector<QuoteEntry> Quotes() { return test::TakeQuotes(venlow, System); }

    test::IpcTestNamespace ns;
    TempFolder folder;
    exchange::VenlowLibrary venlow;
    test::SpawnedProgram saxo;
    FormatSettings saved;
    std::vector<std::string> notes;
    std::unique_ptr<TorvaneBridge> bridge;
};

// Five windows give three descriptors. ONLYBUY has "-" in a price panel and NOTE is a chart. The
// long symbol is cut to "ALONGSYMBOLNAME", and the kinds come out as Forex 0, Futures 1 and CFD or
// Stock 2.
TEST_F(TorvaneTickets, ScanFindsTicketWindowsWithBothPanels) {
    StartSaxo("EURUSD|Forex Trade|1.0851|1.0853\n"
              "AAPL|CFD Trade Stock Trade|190.1|190.2\n"
              "ONLYBUY|Forex Trade|-|1.5\n"
              "NOTE|Chart|1|2\n"
              "ALONGSYMBOLNAME12345|Futures Trade|1|2\n");
    TorvaneBridge& b = Make();
    ASSERT_EQ(b.Descriptors().Count, 3);
    struct Case {
        const char* symbol;
        int kind;
    } cases[] = {{"EURUSD", 0}, {"AAPL", 2}, {"ALONGSYMBOLNAME", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const int d = b.FindDescriptor(c.symbol);
        ASSERT_GE(d, 0);
        EXPECT_EQ(b.Descriptors().Items[d].kind, c.kind);
    }
    EXPECT_EQ(b.FindDescriptor("ONLYBUY"), -1);
}

// NOWINDOW is subscribed but has no window, so it never enters Symbols. price1 is the last number
// of a line and price2 the one before it, for example 1.0853 and 1.0851 for EURUSD.
TEST_F(TorvaneTickets, PricesReachVenlowAndAClosedWindowGivesNoData) {
    StartSaxo("EURUSD|Forex Trade|1.0851|1.0853\nXAUUSD|CFD Trade|1 890.5|1 891.0\n");
    ASSERT_EQ(venlow.SetRelation(System, 0, "EURUSD"), 1);
    ASSERT_EQ(venlow.SetRelation(System, 0, "XAUUSD"), 1);
    ASSERT_EQ(venlow.SetRelation(System, 0, "NOWINDOW"), 1);
    TorvaneBridge& b = Make();
    EXPECT_EQ(b.Symbols(), (std::vector<std::string>{"EURUSD", "XAUUSD"}));
    b.TimerTimer();
    std::vector<QuoteEntry> quotes = Quotes();
    ASSERT_EQ(quotes.size(), 2u);
    EXPECT_STREQ(quotes[0].symbol, "XAUUSD");
    EXPECT_DOUBLE_EQ(quotes[0].price1, 1891.0);
    EXPECT_DOUBLE_EQ(quotes[0].price2, 1890.5);
    EXPECT_STREQ(quotes[1].symbol, "EURUSD");
    EXPECT_DOUBLE_EQ(quotes[1].price1, 1.0853);
    // Unchanged prices publish nothing on the next tick.
    b.TimerTimer();
    EXPECT_TRUE(Quotes().empty());

    // A price that does not parse: one "no data" and one note, however many ticks.
    Tickets("EURUSD|Forex Trade|1.0851|n/a\nXAUUSD|CFD Trade|1 890.5|1 891.0\n");
    // An unparseable price gives one no-data quote and one note over three ticks.
    for (int tick = 0; tick < 3; ++tick) {
        b.TimerTimer();
    }
    quotes = Quotes();
    ASSERT_EQ(quotes.size(), 1u);
    EXPECT_EQ(quotes[0].status, exchange::QUOTE_STATUS_NO_DATA);
    EXPECT_EQ(notes.size(), 1u);

    // The window closes: "no data" and the symbol is dropped.
    Tickets("XAUUSD|CFD Trade|1 890.5|1 891.0\n");
    // The closed window makes EURUSD no data and drops it from Symbols, leaving XAUUSD.
    b.TimerTimer();
    quotes = Quotes();
    ASSERT_EQ(quotes.size(), 1u);
    EXPECT_STREQ(quotes[0].symbol, "EURUSD");
    EXPECT_EQ(quotes[0].status, exchange::QUOTE_STATUS_NO_DATA);
    EXPECT_EQ(b.Symbols(), (std::vector<std::string>{"XAUUSD"}));
}

// Only GBPUSD is subscribed. After the stop and start, its new bid 1.2645 must arrive live, so it
// is matched to its window in the rebuilt list.
TEST_F(TorvaneTickets, SymbolsFollowTheirWindowsAcrossARescan) {
    StartSaxo("EURUSD|Forex Trade|1.0851|1.0853\nGBPUSD|Forex Trade|1.2641|1.2643\n");
    ASSERT_EQ(venlow.SetRelation(System, 0, "GBPUSD"), 1);
    TorvaneBridge& b = Make();
    b.TimerTimer();
    // Discards the first tick's quotes, so only those after the rescan are checked.
    Quotes();
    // EURUSD's window closes, which moves GBPUSD to another place in the rebuilt list.
    Tickets("GBPUSD|Forex Trade|1.2645|1.2647\n");
    b.AStopExecute();
    b.AStartExecute();
    b.TimerTimer();
    std::vector<QuoteEntry> quotes = Quotes();
    ASSERT_FALSE(quotes.empty());
    EXPECT_STREQ(quotes.back().symbol, "GBPUSD");
    EXPECT_EQ(quotes.back().status, exchange::QUOTE_STATUS_LIVE);
    EXPECT_DOUBLE_EQ(quotes.back().price2, 1.2645);
}

} // namespace
