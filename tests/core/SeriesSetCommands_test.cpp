/*
 * Tests the commands that empty the global series set and refill its chart series. The set and the
 * MainChart global are shared, so SetUp and TearDown empty them around each test. The fake chart
 * and its series write every clear, repaint switch and refresh to a journal, and the tests compare
 * that journal with the expected order. RebuildChartSeries copies each series from FirstChartIndex
 * onward into its chart series. It writes missing values as null points and holds the series lock
 * until every point is added.
 */
#include "core/SeriesSetCommands.h"

#include "core/SeriesChart.h"
#include "core/TTimeSeriesSet.h"

#include "support/FakeChart.h"
#include "support/SeriesTestKit.h"

#include "platform/CriticalSection.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The global set with the spread groups and a hidden leg group, charts bound to fakes.
class SeriesSetCommands : public ::testing::Test {
protected:
    // The set is emptied first because it is global and may still hold groups from another test.
    // The spread groups plus the SBER group make three groups, which ResetData must keep.
    void SetUp() override {
        Empty();
        AddSpreadGroups(SeriesSet);
        AddGroup(SeriesSet, "SBER", {"SBER Bid", "SBER Offer"}, false);
        SeriesSet.BidSerie()->ChartSeries = chart.AddSeries("Bid");
        SeriesSet.OfferSerie()->ChartSeries = chart.AddSeries("Offer");
        MainChart = &chart;
    }
    void TearDown() override {
        Empty();
        MainChart = nullptr;
    }
    static void Empty() {
        SeriesSet.Clear(false);
        // The guard is needed because DeleteRange(0, Count - 1) would be given -1 on an empty
        // list.
        if (SeriesSet.Groups.Count > 0)
            SeriesSet.Groups.DeleteRange(0, SeriesSet.Groups.Count - 1);
        SeriesSet.FirstChartIndex = 0;
    }
    // At index i every series holds 100 + i and the time is 100000 + i, so an expected y value can
    // be read straight from its index.
    void AddPoints(int count) {
        for (int i = 0; i < count; ++i) {
            SeriesSet.Dates.Push(20240101);
            SeriesSet.Times.Push(100000 + i);
            for (int g = 0; g < SeriesSet.Groups.Count; ++g) {
                for (int s = 0; s < SeriesSet.Groups.Items[g]->Series.Count; ++s)
                    SeriesSet.Groups.Items[g]->Series.Items[s]->Data.Push(100 + i);
            }
        }
    }

    // The journal is declared before the chart that keeps its address, so it outlives the chart.
    std::vector<std::string> journal;
    FakeSeriesChart chart{&journal};
};

TEST_F(SeriesSetCommands, ResetDataEmptiesEverythingAndRedraws) {
    AddPoints(4);
    SeriesSet.BidSerie()->ChartSeries->AddPoint(0, 100);
    SeriesSet.FirstChartIndex = 2;
    SeriesSet.TimeFrame = 5;
    // All four change counters are set to 3 so that the test can check ResetData brings them back
    // to zero.
    DateChangeCount = HourChangeCount = MinuteChangeCount = SecondChangeCount = 3;

    ResetData();

    EXPECT_EQ(SeriesSet.Dates.Count, 0);
    EXPECT_EQ(SeriesSet.Times.Count, 0);
    EXPECT_EQ(SeriesSet.Groups.Count, 3); // the groups stay
    EXPECT_EQ(SeriesSet.Groups.Items[2]->Series.Items[1]->Count(), 0);
    EXPECT_EQ(SeriesSet.BidSerie()->ChartSeries->PointCount(), 0);
    EXPECT_EQ(SeriesSet.FirstChartIndex, 0);
    // TimeFrame is a setting rather than data, so ResetData leaves it at 5.
    EXPECT_EQ(SeriesSet.TimeFrame, 5);
    EXPECT_EQ(DateChangeCount + HourChangeCount + MinuteChangeCount + SecondChangeCount, 0);
    EXPECT_EQ(journal.back(), "refresh");
}

TEST_F(SeriesSetCommands, ResetDataWithoutChartStillEmptiesTheData) {
    AddPoints(2);
    MainChart = nullptr;
    // With no chart bound, ResetData must still empty the data and must not touch a chart.
    ResetData();
    EXPECT_EQ(SeriesSet.BidSerie()->Count(), 0);
}

TEST_F(SeriesSetCommands, RebuildChartSeriesRefillsFromFirstChartIndexWithGaps) {
    AddPoints(10);
    TTimeSerie* offer = SeriesSet.OfferSerie();
    offer->Data.Items[4] = NA;                // gap on the spread bid's value
    SeriesSet.BidSerie()->Data.Items[5] = NA; // gap with no spread bid: at 0
    offer->Data.Items[5] = NA;
    FakeChartSeries* bidChart = static_cast<FakeChartSeries*>(SeriesSet.BidSerie()->ChartSeries);
    FakeChartSeries* offerChart = static_cast<FakeChartSeries*>(offer->ChartSeries);
    offerChart->AddPoint(0, 1); // stale points go
    SeriesSet.FirstChartIndex = 3;
    kalvoris::CriticalSection seriesLock;

    RebuildChartSeries(seriesLock);

    // Indexes 3 to 9 give 7 points, whose x is the data index.
    ASSERT_EQ(offerChart->Points.size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(offerChart->Points[i].x, 3 + i);
    EXPECT_FALSE(offerChart->Points[0].null);
    EXPECT_EQ(offerChart->Points[0].y, 103);
    EXPECT_TRUE(offerChart->Points[1].null);
    // When the offer is missing at index 4, the null point takes the bid's value there, 104. At
    // index 5 both are missing, so the y value is 0.
    EXPECT_EQ(offerChart->Points[1].y, 104);
    EXPECT_TRUE(offerChart->Points[2].null);
    EXPECT_EQ(offerChart->Points[2].y, 0);
    EXPECT_EQ(bidChart->Points.size(), 7u);
    // Repainting is off while the series are refilled, and the chart redraws once at the end.
    const std::vector<std::string> expected = {"repaint off", "clear Bid", "clear Offer",
                                               "repaint on", "refresh"};
    EXPECT_EQ(journal, expected);
    EXPECT_TRUE(chart.AutoRepaint);
}

// Records, at every point added, whether another thread could have taken the lock.
class LockProbeSeries : public FakeChartSeries {
public:
    explicit LockProbeSeries(kalvoris::CriticalSection& lock) : lock_(lock) {}
    // For each point, another thread tries the lock and is joined before the point is added, so
    // the probe sees the lock's state at that exact moment.
    void AddPoint(double x, double y) override {
        bool taken = false;
        std::thread other([&] {
            taken = lock_.TryEnter();
            if (taken)
                lock_.Leave();
        });
        other.join();
        // Once any point has seen the lock free, TakenElsewhere stays true.
        TakenElsewhere = TakenElsewhere || taken;
        FakeChartSeries::AddPoint(x, y);
    }
    bool TakenElsewhere = false;

private:
    kalvoris::CriticalSection& lock_;
};

TEST_F(SeriesSetCommands, RebuildChartSeriesReadsTheDataUnderSeriesLock) {
    AddPoints(3);
    kalvoris::CriticalSection seriesLock;
    LockProbeSeries probe(seriesLock);
    SeriesSet.BidSerie()->ChartSeries = &probe;
    RebuildChartSeries(seriesLock);
    EXPECT_EQ(probe.Points.size(), 3u);
    // The lock must be held for every point, and it must be free again once the rebuild returns.
    EXPECT_FALSE(probe.TakenElsewhere);
    EXPECT_TRUE(seriesLock.TryEnter()); // and left it
    seriesLock.Leave();
}

} // namespace
