#include "script/TSystemTester.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace kalvoris;

namespace {

struct TestLeg {
    int SpredSide = 1;
    double MinSharesCountStep = 1;
    TMultiTimeSerie* Series = nullptr;
};

using Tester = BasicSystemTester<TestLeg>;

TTimeSerie* addGroup(TTimeSeriesSet& set, std::vector<const char*> names) {
    auto* group = new TMultiTimeSerie(&set);
    set.Groups.Push(group);
    for (const char* name : names)
        group->Series.Push(new TTimeSerie(name));
    return group->Series.Items[0];
}

void push(TTimeSerie* serie, double value) {
    serie->Data.Push(value);
}

// A spread of `count` points one minute apart from 10:00, bid = 100 + i, offer = bid + 1.
struct Market {
    TTimeSeriesSet set;
    TTimeSerie* bid;
    TTimeSerie* offer;
    Tester tester;

    explicit Market(int count) {
        bid = addGroup(set, {"Bid"});
        offer = addGroup(set, {"Offer"});
        for (int i = 0; i < count; ++i)
            addPoint(100 + i, 101 + i);
        tester.Series = &set;
    }
    void addPoint(double b, double o) {
        int i = set.Dates.Count;
        set.Dates.Push(20240105);
        set.Times.Push(100000 + (i / 60) * 10000 + (i % 60) * 100);
        push(bid, b);
        push(offer, o);
    }
    // The script thread's test loop: each pass sees the tester after its Step.
    void run(const std::function<void(Tester&)>& pass, int maxPosition = 10) {
        tester.StartTest(maxPosition);
        int step = tester.TestStep < 1 ? 1 : tester.TestStep;
        int start = tester.StartIndex < 0 ? 0 : tester.StartIndex;
        int end = tester.EndIndex < 0 ? set.Dates.Count - 1 : tester.EndIndex;
        for (int c = start; c < end; c += step) {
            tester.Step();
            pass(tester);
        }
        tester.ChangePosition(0);
    }
};

TEST(TSystemTester, BuyIsBoundedByTheLargestPosition) {
    Market m(5);
    m.tester.StartTest(2);
    m.tester.Step();
    m.tester.Buy(5);
    EXPECT_EQ(m.tester.Position, 2);
    ASSERT_EQ(m.tester.Trades.Count, 1);
    EXPECT_EQ(m.tester.Trades.Items[0].Change, 2);
    EXPECT_EQ(m.tester.Trades.Items[0].Position, 2);
    EXPECT_EQ(m.tester.Trades.Items[0].Price, 102); // the offer at point 1
    EXPECT_EQ(m.tester.Units.Count, 2);
}

TEST(TSystemTester, SellThroughZeroClosesAndOpensInOneTrade) {
    Market m(5);
    m.tester.StartTest(2);
    m.tester.Step();
    m.tester.Buy(2);
    m.tester.Step();
    m.tester.Sell(5);
    EXPECT_EQ(m.tester.Position, -2);
    ASSERT_EQ(m.tester.Trades.Count, 2);
    EXPECT_EQ(m.tester.Trades.Items[1].Change, -4);
    EXPECT_EQ(m.tester.Trades.Items[1].Price, 102); // the bid at point 2
    EXPECT_EQ(m.tester.TradesCount, 2);
    ASSERT_EQ(m.tester.Units.Count, 2);
    EXPECT_EQ(m.tester.Units.Items[0].Direction, -1);
    EXPECT_EQ(m.tester.Units.Items[0].OpenPrice, 102);
}

TEST(TSystemTester, CommissionAndResultsOfALot) {
    Market m(0);
    m.addPoint(100, 101);
    m.addPoint(100, 101);
    m.addPoint(103, 104);
    m.tester.Commission = 1;
    m.tester.StartTest(5);
    m.tester.Step(); // at point 1
    m.tester.Buy(1);
    EXPECT_DOUBLE_EQ(m.tester.Balance, -2); // the spread and one commission at once
    m.tester.Step();                        // point 2: marked to the bid, 100 -> 103
    EXPECT_DOUBLE_EQ(m.tester.Balance, 1);
    m.tester.Sell(1);
    EXPECT_EQ(m.tester.TradesCount, 1);
    EXPECT_EQ(m.tester.ProfitTradesCount, 1); // 103 - 101 - 2 = 0 counts as a profit
    EXPECT_DOUBLE_EQ(m.tester.TotalProfit, 0);
    EXPECT_DOUBLE_EQ(m.tester.Balance, 0);
    EXPECT_DOUBLE_EQ(m.tester.ProfitTradesPercent, 100);
    EXPECT_DOUBLE_EQ(m.tester.AvgTrade, 0);
    EXPECT_DOUBLE_EQ(m.tester.Drawdown, -2);
}

TEST(TSystemTester, StatisticsOverWinningAndLosingLots) {
    Market m(0);
    for (double b : {100.0, 100.0, 105.0, 102.0, 98.0, 99.0})
        m.addPoint(b, b + 1);
    m.run([](Tester& t) {
        if (t.CurrentIndex == 1)
            t.Buy(1); // long at the offer 101
        if (t.CurrentIndex == 2)
            t.Sell(2); // closes it at the bid 105 and goes short at 105
        if (t.CurrentIndex == 3)
            t.Buy(1); // buys the short back at the offer 103
        if (t.CurrentIndex == 4)
            t.Buy(1); // long at 99, closed at the end at the bid 99
    });
    // Lots: +4, +2 and 0; the balance, which paid each spread at the opening and followed the
    // prices, comes to the same sum.
    EXPECT_EQ(m.tester.TradesCount, 3);
    EXPECT_EQ(m.tester.ProfitTradesCount, 3);
    EXPECT_DOUBLE_EQ(m.tester.TotalProfit, 6);
    EXPECT_EQ(m.tester.Position, 0);
    EXPECT_DOUBLE_EQ(m.tester.Balance, 6);
    EXPECT_DOUBLE_EQ(m.tester.AvgProfit, 2);
    EXPECT_DOUBLE_EQ(m.tester.ProfitTradesPercent, 100);
    EXPECT_EQ(m.tester.Trades.Count, 5);
}

TEST(TSystemTester, TickDelayCountsPointsFromTheOrder) {
    Market m(30);
    m.tester.TickDelay = 3;
    m.tester.TestStep = 2;
    int filledAt = -1;
    m.run([&](Tester& t) {
        if (t.CurrentIndex == 10)
            t.Buy(1);
        if (filledAt < 0 && t.Position == 1)
            filledAt = t.CurrentIndex;
    });
    EXPECT_EQ(filledAt, 14);
    EXPECT_EQ(m.tester.Trades.Items[0].Price, 115);
}

TEST(TSystemTester, TimeDelayWaitsOrFillsAtOnce) {
    struct Case {
        double delayMs;
        int filledAt;
    } cases[] = {{90000, 12}, {30000, 10}};
    for (const Case& c : cases) {
        Market m(20); // points one minute apart
        m.tester.TimeDelay = c.delayMs / 86400000.0;
        int filledAt = -1;
        m.run([&](Tester& t) {
            if (t.CurrentIndex == 10)
                t.Buy(1);
            if (filledAt < 0 && t.Position == 1)
                filledAt = t.CurrentIndex;
        });
        EXPECT_EQ(filledAt, c.filledAt) << c.delayMs;
    }
}

TEST(TSystemTester, CommandsWhileAnOrderIsPendingAreIgnored) {
    Market m(20);
    m.tester.TickDelay = 2;
    m.run([](Tester& t) {
        if (t.CurrentIndex == 5) {
            t.Buy(1);
            t.Buy(3);
            t.Sell(1);
            t.ClosePosition();
        }
        if (t.CurrentIndex == 6) {
            EXPECT_EQ(t.Pending.Count, 1);
        }
    });
    ASSERT_GE(m.tester.Trades.Count, 1);
    EXPECT_EQ(m.tester.Trades.Items[0].Change, 1);
    EXPECT_EQ(m.tester.Trades.Items[0].Date, 20240105);
}

TEST(TSystemTester, LongSideLegTradesAgainstTheSpread) {
    Market m(5);
    TestLeg leg;
    leg.SpredSide = 1;
    leg.MinSharesCountStep = 3;
    TTimeSerie* legBid = addGroup(m.set, {"X Bid", "X Offer"});
    leg.Series = m.set.Groups.Items[2];
    for (int i = 0; i < 5; ++i) {
        push(legBid, 50 + i);
        push(leg.Series->Series.Items[1], 50.5 + i);
    }
    m.tester.Instrument = &leg;
    m.tester.StartTest(5);
    m.tester.Step();
    m.tester.Buy(1);
    EXPECT_EQ(m.tester.LotsMultiplier, 3);
    ASSERT_EQ(m.tester.Trades.Count, 1);
    EXPECT_EQ(m.tester.Trades.Items[0].Change, -3);
    EXPECT_EQ(m.tester.Trades.Items[0].Position, -3);
    EXPECT_EQ(m.tester.Trades.Items[0].Price, 51); // the leg's bid, not the spread's
    EXPECT_EQ(m.tester.Units.Count, 3);
    m.tester.Step(); // three short lots, the leg's offer 51.5 -> 52.5
    EXPECT_DOUBLE_EQ(m.tester.Balance, -3 * 0.5 - 3 * 1.0);
    m.tester.ChangePosition(0);
    EXPECT_EQ(m.tester.TradesCount, 3);
    EXPECT_EQ(m.tester.Units.Count, 0);
    EXPECT_EQ(m.tester.CurrentBid(), 102); // the spread's, also while a leg is tested
}

TEST(TSystemTester, LegWithoutSeriesLeavesTheTestStanding) {
    Market m(5);
    TestLeg leg;
    m.tester.Instrument = &leg;
    m.tester.StartTest(1);
    m.tester.StartIndex = 2;
    m.tester.Step();
    EXPECT_EQ(m.tester.CurrentIndex, 2);
    m.tester.Buy(1);
    EXPECT_EQ(m.tester.Position, 0); // no prices to fill at
}

TEST(TSystemTester, NoFillAtTheMissingValue) {
    Market m(0);
    m.addPoint(100, 101);
    m.addPoint(100, 101);
    m.addPoint(MissingValue, MissingValue);
    m.addPoint(MissingValue, MissingValue);
    m.addPoint(104, 105);
    m.addPoint(106, 107);
    m.addPoint(MissingValue, MissingValue);
    m.run([](Tester& t) {
        if (t.CurrentIndex == 2)
            t.Buy(1); // waits for a point with prices
    });
    ASSERT_EQ(m.tester.Trades.Count, 2);
    EXPECT_EQ(m.tester.Trades.Items[0].Price, 105); // filled at point 4, the first after the gap
    EXPECT_EQ(m.tester.Trades.Items[1].Price, 106); // closed at the last valid prices
    for (const TTradeRecord& r : m.tester.Trades)
        EXPECT_NE(r.Price, MissingValue);
    EXPECT_DOUBLE_EQ(m.tester.Balance, 1); // the spread, then 104 -> 106
}

// One lot bought at 101 with the bid at 100, sold at the bid of 110: +9, with or without
// points that have no prices on the way.
TEST(TSystemTester, MarkingResumesFromTheLastKnownPriceAcrossGaps) {
    struct Case {
        const char* what;
        std::vector<double> bids; // offer = bid + 1; MissingValue for a gap
    } cases[] = {
        {"no gap", {100, 100, 104, 110}},
        {"a gap", {100, 100, MissingValue, 110}},
        {"gaps on both sides of a price", {100, 100, MissingValue, 104, MissingValue, 110}},
        {"a gap at the end", {100, 100, 103, 110, MissingValue}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Market m(0);
        for (double b : c.bids)
            m.addPoint(b, b == MissingValue ? MissingValue : b + 1);
        m.run([](Tester& t) {
            if (t.CurrentIndex == 1 && t.Position == 0)
                t.Buy(1);
        });
        ASSERT_EQ(m.tester.Trades.Count, 2);
        EXPECT_EQ(m.tester.Trades.Items[1].Price, 110);
        EXPECT_DOUBLE_EQ(m.tester.Balance, 9);
    }
}

TEST(TSystemTester, EveryTestStartsFromResetResults) {
    Market m(10);
    m.run([](Tester& t) {
        if (t.CurrentIndex == 1)
            t.Buy(1);
    });
    ASSERT_GT(m.tester.TradesCount, 0);
    // A test of one point: no step at all, yet its results are its own.
    m.tester.StartIndex = 4;
    m.tester.EndIndex = 4;
    m.run([](Tester&) {});
    EXPECT_EQ(m.tester.TradesCount, 0);
    EXPECT_EQ(m.tester.Trades.Count, 0);
    EXPECT_DOUBLE_EQ(m.tester.Balance, 0);
}

TEST(TSystemTester, PriceArraysAreChosenForEachTest) {
    Market m(5);
    TestLeg leg;
    TTimeSerie* legBid = addGroup(m.set, {"X Bid", "X Offer"});
    leg.Series = m.set.Groups.Items[2];
    for (int i = 0; i < 5; ++i) {
        push(legBid, 10);
        push(leg.Series->Series.Items[1], 11);
    }
    m.tester.Instrument = &leg;
    m.run([](Tester& t) {
        if (t.CurrentIndex == 1)
            t.Buy(1);
    });
    EXPECT_EQ(m.tester.Trades.Items[0].Price, 10); // a long-side leg sells its lot at the bid
    m.tester.Instrument = nullptr;
    m.run([](Tester& t) {
        if (t.CurrentIndex == 1)
            t.Buy(1);
    });
    EXPECT_EQ(m.tester.Trades.Items[0].Price, 102); // the spread's offer again
}

TEST(TSystemTester, EmptyAxisDoesNothing) {
    Market m(0);
    m.run([](Tester& t) { t.Buy(1); });
    m.tester.Step();
    m.tester.ChangePosition(1);
    EXPECT_EQ(m.tester.Position, 0);
    EXPECT_EQ(m.tester.CurrentBid(), MissingValue);
}

} // namespace
