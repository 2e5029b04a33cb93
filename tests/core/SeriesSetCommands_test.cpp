#include "core/SeriesSetCommands.h"

#include "core/SeriesChart.h"
#include "core/TTimeSeriesSet.h"

#include "support/FakeChart.h"
#include "support/SeriesTestKit.h"

#include <gtest/gtest.h>

namespace {

// The global set with the spread groups and a hidden leg group, charts bound to fakes.
class SeriesSetCommands : public ::testing::Test {
protected:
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
        if (SeriesSet.Groups.Count > 0)
            SeriesSet.Groups.DeleteRange(0, SeriesSet.Groups.Count - 1);
        SeriesSet.FirstChartIndex = 0;
    }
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

    std::vector<std::string> journal;
    FakeSeriesChart chart{&journal};
};

TEST_F(SeriesSetCommands, ResetDataEmptiesEverythingAndRedraws) {
    AddPoints(4);
    SeriesSet.BidSerie()->ChartSeries->AddPoint(0, 100);
    SeriesSet.FirstChartIndex = 2;
    SeriesSet.TimeFrame = 5;
    DateChangeCount = HourChangeCount = MinuteChangeCount = SecondChangeCount = 3;

    ResetData();

    EXPECT_EQ(SeriesSet.Dates.Count, 0);
    EXPECT_EQ(SeriesSet.Times.Count, 0);
    EXPECT_EQ(SeriesSet.Groups.Count, 3); // the groups stay
    EXPECT_EQ(SeriesSet.Groups.Items[2]->Series.Items[1]->Count(), 0);
    EXPECT_EQ(SeriesSet.BidSerie()->ChartSeries->PointCount(), 0);
    EXPECT_EQ(SeriesSet.FirstChartIndex, 0);
    EXPECT_EQ(SeriesSet.TimeFrame, 5);
    EXPECT_EQ(DateChangeCount + HourChangeCount + MinuteChangeCount + SecondChangeCount, 0);
    EXPECT_EQ(journal.back(), "refresh");
}

TEST_F(SeriesSetCommands, ResetDataWithoutChartStillEmptiesTheData) {
    AddPoints(2);
    MainChart = nullptr;
    ResetData();
    EXPECT_EQ(SeriesSet.BidSerie()->Count(), 0);
}

} // namespace
