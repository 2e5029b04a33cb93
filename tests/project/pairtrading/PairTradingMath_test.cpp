#include "project/pairtrading/PairTradingMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kalvoris;

namespace {

TEST(PairTradingMath, RoundToOneDigitKeepsOneSignificantDigit) {
    const struct {
        double x, expected;
    } cases[] = {{0.0347, 0.03}, {0.26, 0.3},  {-26, -30},  {4e-8, 1e-7}, {-4e-8, -1e-7},
                 {0, 0},         {0.05, 0.05}, {950, 1000}, {1, 1},       {0.001, 0.001}};
    for (const auto& c : cases)
        EXPECT_NEAR(RoundToOneDigit(c.x), c.expected, 1e-15) << c.x;
}

TEST(PairTradingMath, TwoDecimalsRoundHalfAwayFromZero) {
    EXPECT_DOUBLE_EQ(RoundTo2Decimals(0.525), 0.53);
    EXPECT_DOUBLE_EQ(RoundTo2Decimals(-0.525), -0.53);
    EXPECT_DOUBLE_EQ(RoundTo2Decimals(0.004), 0);
}

SymbolBars Bars(std::initializer_list<std::array<double, 3>> rows) {
    SymbolBars bars;
    for (const auto& row : rows) {
        bars.Dates.push_back(row[0]);
        bars.Times.push_back(row[1]);
        bars.Closes.push_back(row[2]);
    }
    return bars;
}

TEST(PairTradingMath, MergeKeepsOnlyTheBarsEverySymbolHas) {
    // A starts earlier, B ends later, A lacks B's 10:02 bar; one day change in the middle.
    const SymbolBars a = Bars({{20240102, 100000, 1},
                               {20240102, 100100, 2},
                               {20240102, 100300, 4},
                               {20240103, 90000, 5}});
    const SymbolBars b = Bars({{20240102, 100100, 20},
                               {20240102, 100200, 30},
                               {20240102, 100300, 40},
                               {20240103, 90000, 50},
                               {20240103, 90100, 60}});
    const MergedHistory merged = MergeHistories({a, b});
    EXPECT_EQ(merged.Dates, (std::vector<double>{20240102, 20240102, 20240103}));
    EXPECT_EQ(merged.Times, (std::vector<double>{100100, 100300, 90000}));
    ASSERT_EQ(merged.Closes.size(), 2u);
    EXPECT_EQ(merged.Closes[0], (std::vector<double>{2, 4, 5}));
    EXPECT_EQ(merged.Closes[1], (std::vector<double>{20, 40, 50}));
}

TEST(PairTradingMath, MergeStopsAtTheEndOfAnySymbolAndTakesEqualBarsOnce) {
    const SymbolBars a = Bars({{20240102, 100000, 1}, {20240102, 100100, 2}});
    const SymbolBars b = Bars({{20240102, 100000, 3}, {20240102, 100100, 4}});
    const SymbolBars c = Bars({{20240102, 100000, 5}});
    MergedHistory merged = MergeHistories({a, b, c});
    EXPECT_EQ(merged.Count(), 1);
    merged = MergeHistories({a, b});
    EXPECT_EQ(merged.Count(), 2);
    // No common bar, or an empty history: nothing, and no read past an end.
    EXPECT_EQ(MergeHistories({a, Bars({{20240105, 0, 1}})}).Count(), 0);
    EXPECT_EQ(MergeHistories({a, SymbolBars{}}).Count(), 0);
}

TEST(PairTradingMath, SolverPivotsAndRefusesASingularSystem) {
    // 1x + 2y = 5, 3x + 4y = 11: the second row is the pivot of the first column.
    auto x = SolveLinearSystem({1, 2, 5, 3, 4, 11}, 2, 0.0);
    ASSERT_TRUE(x.has_value());
    EXPECT_NEAR((*x)[0], 1, 1e-12);
    EXPECT_NEAR((*x)[1], 2, 1e-12);
    // A zero first pivot is swapped away: 0x + 1y = 2, 1x + 1y = 3.
    x = SolveLinearSystem({0, 1, 2, 1, 1, 3}, 2, 0.0);
    ASSERT_TRUE(x.has_value());
    EXPECT_NEAR((*x)[0], 1, 1e-12);
    EXPECT_NEAR((*x)[1], 2, 1e-12);
    EXPECT_FALSE(SolveLinearSystem({1, 2, 3, 2, 4, 6}, 2, 0.0).has_value());
    EXPECT_FALSE(SolveLinearSystem({0, 0, 0, 0, 0, 0}, 2, 0.0).has_value());
}

TEST(PairTradingMath, NormalEquationsOfAHandFit) {
    const double x[] = {1, 2, 3};
    const double one[] = {1, 1, 1};
    const double y[] = {2, 3, 5};
    const std::vector<double> a = BuildNormalEquations({x, one}, y, 3);
    EXPECT_EQ(a, (std::vector<double>{14, 6, 23, 6, 3, 10}));
}

// A history of n points around level moving by at most swing, and one that follows it.
std::vector<double> Quiet(double level, double swing, int n = 200) {
    std::vector<double> v;
    for (int t = 0; t < n; ++t)
        v.push_back(level + swing * std::sin(0.05 * t));
    return v;
}

std::vector<double> Affine(const std::vector<double>& x, double slope, double constant) {
    std::vector<double> y;
    for (double v : x)
        y.push_back(slope * v + constant);
    return y;
}

TEST(PairTradingMath, SpreadWeightsOfTheirCases) {
    const std::vector<double> x = {10, 11, 12, 13, 14};
    const std::vector<double> index = Quiet(38000, 3);
    const struct {
        const char* what;
        std::vector<std::vector<double>> closes;
        std::vector<double> weights;
    } cases[] = {
        // y = 2x + 1 exactly: y has the higher mean and gets -1, x its slope 2.
        {"an exact line", {{3, 5, 7, 9}, {1, 2, 3, 4}}, {-1, 2}},
        {"a slope rounded to 2 decimals", {x, Affine(x, 0.5267, 100)}, {0.53, -1}},
        {"one symbol", {{1, 2, 3}}, {-1}},
        // An index near 38000 moving 3 points: its column is nearly the constant's times 38000,
        // yet independent of it.
        {"a high, quiet but independent price", {index, Affine(index, 1.2, 5000)}, {1.2, -1}},
        // No solution: every regressor takes 1.
        {"two identical symbols", {{1, 2, 4, 3}, {1, 2, 4, 3}, {9, 8, 9, 7}}, {1, 1, -1}},
        {"two identical high quiet symbols", {index, index, Affine(index, 2, 0)}, {1, 1, -1}},
        // A constant history is the constant column again, also when rounding leaves a trace.
        {"a constant history", {{1.1, 1.1, 1.1, 1.1}, {3, 2, 5, 4}}, {1, -1}},
        {"a high constant history", {Quiet(37000.7, 0), index}, {1, -1}},
        {"one point", {{38000}, {38010}}, {1, -1}},
        {"no points at all", {{}, {}}, {1, -1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeSpreadWeights(c.closes), c.weights) << c.what;
}

TEST(PairTradingMath, EqualMeansKeepTheirListOrder) {
    // Both means are 2: the last in list order is the dependent one.
    const std::vector<double> w = ComputeSpreadWeights({{1, 2, 3}, {3, 2, 1}});
    EXPECT_EQ(w[1], -1);
}

TEST(PairTradingMath, LotsBringTheMostExtremeToTheOrderOfOne) {
    // Lots 0.00012 and -0.0003 before scaling: E = log10 0.00012, scale 10^4.
    const std::vector<double> lots = ComputeLots({1, -1}, {0.00012, 0.0003}, {1, 1});
    EXPECT_NEAR(lots[0], 1.2, 1e-12);
    EXPECT_NEAR(lots[1], -3, 1e-12);
    // No tick value: lot 0, and nothing to scale by.
    EXPECT_EQ(ComputeLots({1, 2}, {0.1, 0.1}, {0, 0}), (std::vector<double>{0, 0}));
    // Large lots scale down: 2000 -> 2.
    EXPECT_NEAR(ComputeLots({2}, {1000}, {1})[0], 2, 1e-12);
}

TEST(PairTradingMath, StrategyPeriodAndSigma) {
    EXPECT_EQ(ProposeStrategy(std::vector<double>(2500, 1)).Period, 1000);
    EXPECT_EQ(ProposeStrategy(std::vector<double>(1500, 1)).Period, 750);
    // 8 points: P = 10 is not below N, the plain deviation: 1..8 around 4.5 -> 42 / 8.
    StrategyProposal p = ProposeStrategy({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(p.Period, 10);
    EXPECT_NEAR(p.Sigma, std::sqrt(42.0 / 8), 1e-12);
    // 15 points: P = 10 over ten zeros then five tens; the average climbs 1..5 and the squared
    // distances 0, 81, 64, 49, 36, 25 are divided by 15 - 10.
    std::vector<double> s(10, 0.0);
    s.insert(s.end(), 5, 10.0);
    p = ProposeStrategy(s);
    EXPECT_EQ(p.Period, 10);
    EXPECT_NEAR(p.Sigma, std::sqrt(255.0 / 5), 1e-9);
    EXPECT_EQ(ProposeStrategy({}).Sigma, 0);
}

TEST(PairTradingMath, TitleBreaksLinesThatWouldNotFit) {
    const auto width = [](const std::string& text) { return static_cast<int>(text.size()); };
    EXPECT_EQ(SpreadTitleLines({"A", "B", "C"}, {0.53, -1, 0.2}, width, 100),
              (std::vector<std::string>{" 0.53*A-1*B+0.2*C"}));
    EXPECT_EQ(SpreadTitleLines({"EURUSD", "GBPUSD"}, {-1, 0.526}, width, 12),
              (std::vector<std::string>{" -1*EURUSD+", "0.53*GBPUSD"}));
}

TEST(PairTradingMath, RowNumbersHaveNoTrailingZeros) {
    EXPECT_EQ(RowNumberText(0.00012), "0.00012");
    EXPECT_EQ(RowNumberText(1), "1");
    EXPECT_EQ(RowNumberText(-0.5), "-0.5");
    EXPECT_EQ(RowNumberText(1e-11), "0");
}

} // namespace
