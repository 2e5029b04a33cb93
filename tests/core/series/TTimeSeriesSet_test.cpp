/*
 * Tests TTimeSeriesSet on three fronts: finding a point on its date and time axis, looking up
 * series across its groups, and counting bar changes between consecutive points. Each fixture
 * builds its own set in SetUp, either by pushing the parallel Dates and Times arrays or by adding
 * groups through the test kit. AddSpreadGroups runs first in the lookup fixture, because BidSerie
 * and OfferSerie are read from groups zero and one. No state is shared between tests.
 */
#include "core/series/TTimeSeriesSet.h"

#include "support/FakeChart.h"
#include "support/SeriesTestKit.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

class TimeAxis : public ::testing::Test {
protected:
    // Dates and Times are pushed in lockstep, so index i names one point; the axis ascends by date
    // and then by time, with two points on the first day.
    void SetUp() override {
        const double dates[] = {20240101, 20240101, 20240102};
        const double times[] = {100000, 100500, 90000};
        for (int i = 0; i < 3; ++i) {
            set.Dates.Push(dates[i]);
            set.Times.Push(times[i]);
        }
    }
    TTimeSeriesSet set;
};

TEST_F(TimeAxis, FindTimeIndexGivesFirstPointAtOrAfterTarget) {
    struct Case {
        int date;
        double time;
        int limit;
        int expected;
    };
    // The result is the first index at or after the target, -1 when the target is strictly before
    // point 0, and the limit when no point up to the limit qualifies. For example, 20240101 100200
    // with limit 2 skips point 0 (100000) and stops at point 1 (100500); with limit 0 it cannot
    // reach point 1, so it returns the limit 0.
    const Case cases[] = {
        {20240101, 100200, 2, 1},  // between two points
        {20240101, 90000, 2, -1},  // before the first point
        {20231231, 120000, 2, -1}, // an earlier day
        {20240103, 0, 2, 2},       // after every point: the limit
        {20240101, 100000, 2, 0},  // exact matches
        {20240101, 100500, 2, 1},   {20240102, 90000, 2, 2},
        {20240101, 100500.5, 2, 2}, // milliseconds count
        {20240102, 90000, 1, 1},    // beyond the limit: the limit
        {20240101, 100200, 0, 0},   // limit 0 looks at the first point only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set.FindTimeIndex(c.date, c.time, c.limit), c.expected)
            << c.date << " " << c.time << " limit " << c.limit;
    }
}

// An empty axis returns -1 even though limit 0 would otherwise be the fallback.
TEST(TTimeSeriesSet, FindTimeIndexOnEmptyAxisIsMinusOne) {
    TTimeSeriesSet set;
    EXPECT_EQ(set.FindTimeIndex(20240101, 0, 0), -1);
}

// Fifty points, ten per day over five days, at times 100000 to 100900 in steps of 100; each target
// sits 50 after point i, so the answer is i+1 when that index is within the limit and the limit
// otherwise.
TEST(TTimeSeriesSet, FindTimeIndexOverManyPointsMatchesLinearScan) {
    TTimeSeriesSet set;
    for (int i = 0; i < 50; ++i) {
        set.Dates.Push(20240101 + i / 10);
        set.Times.Push(100000 + (i % 10) * 100);
    }
    for (int i = 0; i < 50; ++i) {
        const int date = 20240101 + i / 10;
        const double time = 100000 + (i % 10) * 100 + 50; // just after point i
        for (int limit : {0, 7, 25, 49}) {
            int expected = limit;
            // The reference scan compares the date first and the time only on the same date; for
            // example, target 20240101 100950 passes every point of the first day and stops at
            // point 10 on 20240102.
            for (int k = 0; k <= limit; ++k) {
                const bool atOrAfter = set.Dates.Items[k] > date ||
                                       (set.Dates.Items[k] == date && set.Times.Items[k] >= time);
                if (atOrAfter) {
                    expected = k;
                    break;
                }
            }
            EXPECT_EQ(set.FindTimeIndex(date, time, limit), expected) << i << " limit " << limit;
        }
    }
}

class SeriesLookups : public ::testing::Test {
protected:
    void SetUp() override {
        // Groups are ordered Bid 0, Offer 1, SBER 2, Moving Average 3 and Bollinger Bands 4; the
        // false argument gives the SBER group that VisibleSerieIndex skips.
        AddSpreadGroups(set);
        leg = AddGroup(set, "SBER", {"SBER Bid", "SBER Offer"}, false);
        ma = AddGroup(set, "Moving Average", {"Линия средней"});
        bands = AddGroup(set, "Bollinger Bands", {"Центральная линия", "Линия средней"});
    }
    TTimeSeriesSet set;
    TMultiTimeSerie* leg = nullptr;
    TMultiTimeSerie* ma = nullptr;
    TMultiTimeSerie* bands = nullptr;
};

TEST_F(SeriesLookups, SpreadSeriesAreFirstOfGroupsZeroAndOne) {
    EXPECT_EQ(set.BidSerie()->Name, "Bid");
    EXPECT_EQ(set.OfferSerie()->Name, "Offer");
    TTimeSeriesSet empty;
    EXPECT_EQ(empty.BidSerie(), nullptr);
    EXPECT_EQ(empty.OfferSerie(), nullptr);
}

TEST_F(SeriesLookups, FindSerieTakesFirstExactNameInGroupOrder) {
    // The name exists in both group 3 and group 4, so the series in group 3 wins because it comes
    // first in group order.
    EXPECT_EQ(set.FindSerie("Линия средней"), ma->Series.Items[0]);
    EXPECT_EQ(set.FindSerie("SBER Offer"), leg->Series.Items[1]);
    // Matching is exact and case-sensitive, and a group name such as "SBER" is not a series name.
    EXPECT_EQ(set.FindSerie("sber offer"), nullptr);
    EXPECT_EQ(set.FindSerie("SBER"), nullptr);
}

TEST_F(SeriesLookups, FindByChartSeries) {
    FakeChartSeries a, b;
    bands->Series.Items[1]->ChartSeries = &a;
    EXPECT_EQ(set.FindByChartSeries(&a), bands->Series.Items[1]);
    EXPECT_EQ(set.FindByChartSeries(&b), nullptr);
    EXPECT_EQ(set.FindByChartSeries(nullptr), nullptr);
}

TEST_F(SeriesLookups, IndexOfGroup) {
    EXPECT_EQ(set.IndexOfGroup(leg), 2);
    EXPECT_EQ(set.IndexOfGroup(bands), 4);
    TMultiTimeSerie stranger;
    EXPECT_EQ(set.IndexOfGroup(&stranger), -1);
    EXPECT_EQ(set.IndexOfGroup(nullptr), -1);
}

TEST_F(SeriesLookups, VisibleSerieIndexSkipsHiddenGroups) {
    EXPECT_EQ(set.VisibleSerieIndex(set.BidSerie()), 0);
    EXPECT_EQ(set.VisibleSerieIndex(set.OfferSerie()), 1);
    EXPECT_EQ(set.VisibleSerieIndex(leg->Series.Items[0]), -1);
    EXPECT_EQ(set.VisibleSerieIndex(ma->Series.Items[0]), 2);
    EXPECT_EQ(set.VisibleSerieIndex(bands->Series.Items[1]), 4);
    TTimeSerie stranger;
    EXPECT_EQ(set.VisibleSerieIndex(&stranger), -1);
}

TEST_F(SeriesLookups, ClearEmptiesAxisAndSeriesAndOptionallyCharts) {
    FakeChartSeries chart;
    set.BidSerie()->ChartSeries = &chart;
    // The pass runs twice, once without and once with chart clearing, refilling the axis and every
    // series with three points before each Clear.
    for (bool withChart : {false, true}) {
        for (int i = 0; i < 3; ++i) {
            set.Dates.Push(20240101);
            set.Times.Push(100000 + i);
            for (int g = 0; g < set.Groups.Count; ++g) {
                for (int s = 0; s < set.Groups.Items[g]->Series.Count; ++s)
                    set.Groups.Items[g]->Series.Items[s]->Data.Push(i);
            }
        }
        chart.AddPoint(0, 1);
        const int clearsBefore = chart.ClearCount;

        // The fixture holds five groups, and Clear reports 5 here.
        EXPECT_EQ(set.Clear(withChart), 5);

        EXPECT_EQ(set.Dates.Count, 0);
        EXPECT_EQ(set.Times.Count, 0);
        // A null Items pointer shows the axis storage is released, not just its count reset.
        EXPECT_EQ(set.Dates.Items, nullptr);
        for (int g = 0; g < set.Groups.Count; ++g) {
            for (int s = 0; s < set.Groups.Items[g]->Series.Count; ++s)
                EXPECT_EQ(set.Groups.Items[g]->Series.Items[s]->Count(), 0);
        }
        EXPECT_EQ(chart.ClearCount - clearsBefore, withChart ? 1 : 0);
        // Resets the fake's points so the second pass starts from the same state as the first.
        chart.Points.clear();
    }
}

class BarChanges : public ::testing::Test {
protected:
    TTimeSeriesSet set;
};

TEST_F(BarChanges, EachLevelRaisesItselfAndTheFinerCounters) {
    struct Case {
        int prevDate, prevTime, date, time;
        int day, hour, minute, second;
    };
    // A change at one level also raises every finer counter; the minute counts whenever the minute
    // differs at all, so 10:15 to 11:15 and an earlier minute both count.
    const Case cases[] = {
        {20240101, 235959, 20240102, 0, 1, 1, 1, 1},      // next day
        {20240101, 101500, 20240101, 111500, 0, 1, 1, 1}, // next hour, same minute
        {20240101, 101500, 20240101, 101659, 0, 0, 1, 1}, // next minute
        {20240101, 101500, 20240101, 101459, 0, 0, 1, 1}, // earlier minute
        {20240101, 101500, 20240101, 101559, 0, 0, 0, 1}, // same minute
        {20240101, 101500, 20240101, 101500, 0, 0, 0, 0}, // no change
    };
    for (const Case& c : cases) {
        // The counters accumulate, so each case starts from zero.
        set.SetBarChanges(0);
        set.CountBarChanges(c.prevDate, c.prevTime, c.date, c.time);
        EXPECT_EQ(set.DateChangeCount, c.day) << c.prevTime << " -> " << c.time;
        EXPECT_EQ(set.HourChangeCount, c.hour) << c.prevTime << " -> " << c.time;
        EXPECT_EQ(set.MinuteChangeCount, c.minute) << c.prevTime << " -> " << c.time;
        EXPECT_EQ(set.SecondChangeCount, c.second) << c.prevTime << " -> " << c.time;
    }
}

TEST_F(BarChanges, CountsAccumulateOverPoints) {
    // No reset between calls: the seconds change counts once in each of the three calls (3), the
    // minute in the last two (2), and the day and hour only in the day change (1 each).
    set.CountBarChanges(20240101, 101500, 20240101, 101501);
    set.CountBarChanges(20240101, 101501, 20240101, 101600);
    set.CountBarChanges(20240101, 101600, 20240102, 101600);
    EXPECT_EQ(set.DateChangeCount, 1);
    EXPECT_EQ(set.HourChangeCount, 1);
    EXPECT_EQ(set.MinuteChangeCount, 2);
    EXPECT_EQ(set.SecondChangeCount, 3);
}

} // namespace
