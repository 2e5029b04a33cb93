#include "project/pairtrading/PairTradingAnalysis.h"

#include "core/services/PlainMainWindowServices.h"
#include "support/FakeMTQueries.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

class PairTradingAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A: 10:00 to 11:39 of 2 January, B: 10:30 to 12:09: the common period is 10:30-11:39.
        auto& a = terminal.Symbols["A"];
        a.History =
            test::FakeMTQueries::Minutes(20240102, 600, 100, [](int i) { return 1.0 + i * 0.001; });
        a.Market = {{11, 0.0001}, {12, 4}, {15, 100000}, {16, 7}, {17, 0.0001}, {27, 0}};
        auto& b = terminal.Symbols["B"];
        b.History =
            test::FakeMTQueries::Minutes(20240102, 630, 100, [](int i) { return 2.0 + i * 0.002; });
        b.Market = {{15, 1000}, {16, 0}, {17, 0.01}, {27, 1}};
        b.Currency = "EUR";
    }

    PlainMainWindowServices services;
    PairTradingAnalysis analysis{services};
    test::FakeMTQueries terminal;
};

TEST_F(PairTradingAnalysisTest, RetrievalFillsTheRecordsAndProposesTheCommonPeriod) {
    PairTradingAnalysis::Period period;
    ASSERT_TRUE(analysis.RetrieveSymbolsInfo({"A", "B"}, 1, terminal, period));
    EXPECT_EQ(period.FromDate, 20240102);
    EXPECT_EQ(period.FromTime, 103000);
    EXPECT_EQ(period.ToDate, 20240102);
    EXPECT_EQ(period.ToTime, 113900);
    ASSERT_EQ(analysis.WizardSymbols.Count, 2);
    const TMTSymbolInfo& a = *analysis.WizardSymbols[0];
    EXPECT_EQ(a.Name, "A");
    EXPECT_EQ(a.Currency, "USD");
    EXPECT_EQ(a.Digits, 4);
    // Profit mode 0: the tick value is always lot size x tick size.
    EXPECT_DOUBLE_EQ(a.TickValue, 10);
    // Mode 1 with no tick value: corrected the same way.
    EXPECT_DOUBLE_EQ(analysis.WizardSymbols[1]->TickValue, 10);
    // One step before the period and one per symbol: the bar ends full, not past its maximum.
    EXPECT_EQ(services.CallsStartingWith("ShowProgress"),
              (std::vector<std::string>{"ShowProgress 0 3"}));
    EXPECT_EQ(services.CallsStartingWith("StepProgress").size(), 3u);
    EXPECT_EQ(services.CallsStartingWith("CloseProgress").size(), 1u);
}

TEST_F(PairTradingAnalysisTest, TickValueCorrectionFollowsTheProfitMode) {
    const struct {
        int mode;
        double tickValue, expected;
    } cases[] = {{0, 3, 10}, {1, 3, 3}, {2, 0, 10}, {2, 3, 3}, {5, 0, 0}};
    for (const auto& c : cases) {
        terminal.Symbols["A"].Market[27] = c.mode;
        terminal.Symbols["A"].Market[16] = c.tickValue;
        PairTradingAnalysis::Period period;
        ASSERT_TRUE(analysis.RetrieveSymbolsInfo({"A"}, 1, terminal, period));
        EXPECT_DOUBLE_EQ(analysis.WizardSymbols[0]->TickValue, c.expected) << c.mode;
    }
}

TEST_F(PairTradingAnalysisTest, ARetrievalErrorClosesTheProgressAndShowsTheMessage) {
    terminal.FailingSymbol = "B";
    PairTradingAnalysis::Period period;
    EXPECT_FALSE(analysis.RetrieveSymbolsInfo({"A", "B"}, 1, terminal, period));
    EXPECT_EQ(analysis.WizardSymbols.Count, 0);
    EXPECT_EQ(services.CallsStartingWith("CloseProgress").size(), 1u);
    EXPECT_EQ(services.CallsStartingWith("ShowMessage"),
              (std::vector<std::string>{
                  "ShowMessage Error Error while retrieving data.\nPlease check the connection and "
                  "try again.\nTimeout command MT_COMMAND_GET_MARKET_INFO response"}));

    services.ClearCalls();
    terminal.FailingSymbol.clear();
    terminal.Symbols["B"].History.bars.clear(); // no bars
    EXPECT_FALSE(analysis.RetrieveSymbolsInfo({"A", "B"}, 1, terminal, period));
    EXPECT_EQ(services.CallsStartingWith("ShowMessage").size(), 1u);
    EXPECT_EQ(services.CallsStartingWith("CloseProgress").size(), 1u);
}

TEST_F(PairTradingAnalysisTest, LoadMergesThePeriodAndFitsTheSpread) {
    PairTradingAnalysis::Period p;
    ASSERT_TRUE(analysis.RetrieveSymbolsInfo({"A", "B"}, 1, terminal, p));
    services.ClearCalls();
    ASSERT_EQ(analysis.LoadHistoryData(terminal, p.FromDate, p.FromTime, p.ToDate + 1, p.ToTime),
              0);
    // 10:30 to 11:39 on both.
    EXPECT_EQ(analysis.PointCount(), 70);
    EXPECT_EQ(analysis.WizardHistory.Groups.Count, 2);
    EXPECT_EQ(analysis.WizardHistory.Groups[1]->Name, "B");
    EXPECT_EQ(analysis.WizardSymbols[1]->Index, 1);
    EXPECT_DOUBLE_EQ(analysis.Close(0, 0), 1.63);
    EXPECT_EQ(analysis.PointLabel(0), "10:30\n02.01.2024");
    EXPECT_EQ(services.CallsStartingWith("ShowProgress"),
              (std::vector<std::string>{"ShowProgress 0 12"}));
    EXPECT_EQ(services.CallsStartingWith("StepProgress").size(), 6u);

    analysis.ComputeSpreadWeights();
    // B = 2 A exactly: B has the higher mean and weight -1, A the slope 2; the spread is 0.
    EXPECT_DOUBLE_EQ(analysis.WizardWeights.Items[0], 2);
    EXPECT_DOUBLE_EQ(analysis.WizardWeights.Items[1], -1);
    EXPECT_NEAR(analysis.SpreadAt(10), 0, 1e-9);
    analysis.ComputeReferenceCurrency();
    EXPECT_EQ(analysis.ReferenceCurrency, "USD");
    analysis.ComputeLots();
    // 2 x 0.0001 / 10 = 2e-5 and -1 x 0.01 / 10 = -1e-3: the former is the extreme, x 10^5.
    EXPECT_NEAR(analysis.WizardLots.Items[0], 2, 1e-9);
    EXPECT_NEAR(analysis.WizardLots.Items[1], -100, 1e-9);
}

TEST_F(PairTradingAnalysisTest, LoadFailures) {
    PairTradingAnalysis::Period p;
    ASSERT_TRUE(analysis.RetrieveSymbolsInfo({"A", "B"}, 1, terminal, p));
    services.ClearCalls();
    // A start date not before the end date: nothing, no message.
    EXPECT_EQ(analysis.LoadHistoryData(terminal, 20240102, 100000, 20240102, 120000), -1);
    EXPECT_TRUE(services.Calls().empty());
    // An error of the terminal: the progress closes and the message is shown.
    terminal.FailingSymbol = "B";
    EXPECT_EQ(analysis.LoadHistoryData(terminal, 20240101, 0, 20240103, 0), -1);
    EXPECT_EQ(services.CallsStartingWith("CloseProgress").size(), 1u);
    ASSERT_EQ(services.CallsStartingWith("ShowMessage").size(), 1u);
    EXPECT_NE(
        services.CallsStartingWith("ShowMessage")[0].find("Error while loading history data."),
        std::string::npos);
    // Histories without a common bar.
    terminal.FailingSymbol.clear();
    terminal.Symbols["B"].History =
        test::FakeMTQueries::Minutes(20240105, 0, 10, [](int) { return 1.0; });
    services.ClearCalls();
    EXPECT_EQ(analysis.LoadHistoryData(terminal, 20240101, 0, 20240106, 0), -1);
    EXPECT_EQ(services.CallsStartingWith("ShowMessage").size(), 1u);
}

TEST_F(PairTradingAnalysisTest, ReferenceCurrencyAndProposals) {
    terminal.Symbols["A"].Currency = "JPY";
    PairTradingAnalysis::Period p;
    ASSERT_TRUE(analysis.RetrieveSymbolsInfo({"A", "B"}, 1, terminal, p));
    analysis.ComputeReferenceCurrency();
    EXPECT_EQ(analysis.ReferenceCurrency, "JPY"); // no USD: the first symbol's
    ASSERT_EQ(analysis.LoadHistoryData(terminal, p.FromDate, p.FromTime, p.ToDate + 1, 0), 0);
    analysis.WizardWeights.SetCount(2);
    analysis.WizardWeights.Items[0] = 1;
    analysis.WizardWeights.Items[1] = 0;
    // 70 points of A (1.63 .. 1.699): P = 35; sigma of a line around its moving average.
    const PairTradingAnalysis::Proposal proposal = analysis.ProposeStrategyParameters();
    EXPECT_EQ(proposal.Period, "35");
    // The distance of a straight line from its 35-point average is 17 steps of 0.001.
    EXPECT_EQ(proposal.Pyramiding, "0.02");
    EXPECT_EQ(proposal.MADeviation, "0.03");
    EXPECT_EQ(proposal.NetLevel, "0.009");
}

} // namespace
