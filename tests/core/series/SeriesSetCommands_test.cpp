/*
 * Checks the commands that work on the series set through a SeriesContext. ResetData empties the
 * data and redraws. RebuildChartSeries refills the chart from FirstChartIndex while it holds the
 * series lock. RecomputeSpread rebuilds the spread from the legs' series and brings the indicators
 * and the chart along. The fake chart writes each action into a journal, so the tests can check
 * both what happened and in what order.
 */
#include "core/series/SeriesSetCommands.h"

#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TMASerieFunction.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/PlainMainWindowServices.h"
#include "core/services/SeriesChart.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"

#include "support/FakeChart.h"
#include "support/SeriesTestKit.h"

#include "platform/thread/CriticalSection.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kalvoris;

namespace {

// A set with the spread groups and a hidden leg group, charts bound to fakes.
class SeriesSetCommands : public ::testing::Test {
protected:
    // Only the spread bid and offer get chart series; the SBER group is hidden and has none.
    // BindChart hands the fake chart to the services, which is how the commands reach it.
    void SetUp() override {
        AddSpreadGroups(SeriesSet);
        AddGroup(SeriesSet, "SBER", {"SBER Bid", "SBER Offer"}, false);
        SeriesSet.BidSerie()->ChartSeries = chart.AddSeries("Bid");
        SeriesSet.OfferSerie()->ChartSeries = chart.AddSeries("Offer");
        services.BindChart(&chart, nullptr, nullptr);
    }
    // Point i gets 100 + i in every series of every group. With ten points, the values at chart
    // indices 3..9 are 103..109.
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

    // Shared with the fake chart, which appends entries such as "repaint off", "clear Bid" and
    // "refresh".
    std::vector<std::string> journal;
    FakeSeriesChart chart{&journal};
    TTimeSeriesSet SeriesSet;
    TSerieFunctionSet ChartFunctions;
    kalvoris::ProjectSettings settings;
    kalvoris::PlainMainWindowServices services;
    // Declared after the members it refers to, since members are built in declaration order.
    kalvoris::SeriesContext context{SeriesSet, ChartFunctions, settings, services};
};

TEST_F(SeriesSetCommands, ResetDataEmptiesEverythingAndRedraws) {
    AddPoints(4);
    SeriesSet.BidSerie()->ChartSeries->AddPoint(0, 100);
    SeriesSet.FirstChartIndex = 2;
    SeriesSet.TimeFrame = 5;
    // Sets the change counters to non-zero values, so the summed check below shows that ResetData
    // zeroes them.
    SeriesSet.SetBarChanges(3);
    settings.LastRow = 41;

    ResetData(context);

    EXPECT_EQ(SeriesSet.Dates.Count, 0);
    EXPECT_EQ(SeriesSet.Times.Count, 0);
    EXPECT_EQ(SeriesSet.Groups.Count, 3); // the groups stay
    EXPECT_EQ(SeriesSet.Groups.Items[2]->Series.Items[1]->Count(), 0);
    EXPECT_EQ(SeriesSet.BidSerie()->ChartSeries->PointCount(), 0);
    EXPECT_EQ(SeriesSet.FirstChartIndex, 0);
    // The time frame is kept, even though the data and counters are cleared.
    EXPECT_EQ(SeriesSet.TimeFrame, 5);
    EXPECT_EQ(SeriesSet.DateChangeCount + SeriesSet.HourChangeCount + SeriesSet.MinuteChangeCount +
                  SeriesSet.SecondChangeCount,
              0);
    EXPECT_EQ(settings.LastRow, -1); // the Changes table is taken in again from its first row
    EXPECT_EQ(journal.back(), "refresh");
}

TEST_F(SeriesSetCommands, ResetDataWithoutChartStillEmptiesTheData) {
    AddPoints(2);
    // With no chart bound, ResetData still clears the data.
    services.BindChart(nullptr, nullptr, nullptr);
    ResetData(context);
    EXPECT_EQ(SeriesSet.BidSerie()->Count(), 0);
}

TEST_F(SeriesSetCommands, RebuildChartSeriesRefillsFromFirstChartIndexWithGaps) {
    AddPoints(10);
    TTimeSerie* offer = SeriesSet.OfferSerie();
    // With FirstChartIndex 3 and ten points, the chart gets 7 points at x 3..9. At x 4 the offer
    // is NA, so that point is null and drawn at the bid's 104. At x 5 both are NA, so that point
    // is null at 0.
    offer->Data.Items[4] = NA;                // gap on the spread bid's value
    SeriesSet.BidSerie()->Data.Items[5] = NA; // gap with no spread bid: at 0
    offer->Data.Items[5] = NA;
    FakeChartSeries* bidChart = static_cast<FakeChartSeries*>(SeriesSet.BidSerie()->ChartSeries);
    FakeChartSeries* offerChart = static_cast<FakeChartSeries*>(offer->ChartSeries);
    offerChart->AddPoint(0, 1); // stale points go
    SeriesSet.FirstChartIndex = 3;
    kalvoris::CriticalSection seriesLock;

    RebuildChartSeries(context, seriesLock);

    // 10 points minus the first 3 leaves 7.
    ASSERT_EQ(offerChart->Points.size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(offerChart->Points[i].x, 3 + i);
    EXPECT_FALSE(offerChart->Points[0].null);
    EXPECT_EQ(offerChart->Points[0].y, 103);
    EXPECT_TRUE(offerChart->Points[1].null);
    EXPECT_EQ(offerChart->Points[1].y, 104);
    EXPECT_TRUE(offerChart->Points[2].null);
    EXPECT_EQ(offerChart->Points[2].y, 0);
    EXPECT_EQ(bidChart->Points.size(), 7u);
    // Repainting is off while the series are refilled, and the chart redraws once at the end.
    const std::vector<std::string> expected = {"repaint off", "clear Bid", "clear Offer",
                                               "repaint on", "refresh"};
    // The exact journal shows that each spread series is cleared once, inside one repaint-off
    // window.
    EXPECT_EQ(journal, expected);
    // AutoRepaint ends switched on again.
    EXPECT_TRUE(chart.AutoRepaint);
}

// Records, at every point added, whether another thread could have taken the lock.
class LockProbeSeries : public FakeChartSeries {
public:
    explicit LockProbeSeries(kalvoris::CriticalSection& lock) : lock_(lock) {}
    void AddPoint(double x, double y) override {
        bool taken = false;
        // The TryEnter runs on a separate thread, so it tests whether the lock is held against
        // other threads rather than against the caller.
        std::thread other([&] {
            taken = lock_.TryEnter();
            if (taken)
                lock_.Leave();
        });
        // The join comes before `taken` is read, so the flag is never read while the thread can
        // still write it.
        other.join();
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
    RebuildChartSeries(context, seriesLock);
    EXPECT_EQ(probe.Points.size(), 3u);
    // No other thread got the lock at any of the three points, so RebuildChartSeries held it
    // across every AddPoint.
    EXPECT_FALSE(probe.TakenElsewhere);
    EXPECT_TRUE(seriesLock.TryEnter()); // and left it
    seriesLock.Leave();
}

// A short leg and a long leg recorded at three points, an MA on the spread bid.
class SpreadRecompute : public SeriesSetCommands {
protected:
    // The short leg bids 100 and offers 101 at every point. The long leg bids {50, 0, 50} and
    // offers {51, 51, NA}. The spread series start as NA, so only RecomputeSpread can fill them.
    // The MA has period 1 over the spread bid, and its chart series is added last, so
    // chart.Series.back() is the MA's.
    void SetUp() override {
        SeriesSetCommands::SetUp();
        shortLeg = AddLeg(-1, "A", {100, 100, 100}, {101, 101, 101});
        longLeg = AddLeg(1, "B", {50, 0, 50}, {51, 51, NA});
        for (int i = 0; i < 3; ++i) {
            SeriesSet.Dates.Push(20240101);
            SeriesSet.Times.Push(100000 + i);
            SeriesSet.BidSerie()->Data.Push(NA);
            SeriesSet.OfferSerie()->Data.Push(NA);
        }
        ma = new TMASerieFunction();
        AttachOutputs(*ma, SeriesSet);
        SetSource(*ma, 0, SeriesSet.BidSerie());
        ma->Inputs.Items[1]->Value = 1;
        ma->Outputs.Items[0]->Serie->ChartSeries = chart.AddSeries("MA");
        ChartFunctions.Append(ma);
        // Computes the MA once before the test, over the all-NA spread.
        ChartFunctions.CalculateRange(2, false);
    }
    // Removes the MA through the set's DeleteRange before the base fixture tears down.
    void TearDown() override {
        if (ChartFunctions.Count > 0)
            ChartFunctions.DeleteRange(0, ChartFunctions.Count - 1);
        SeriesSetCommands::TearDown();
    }
    TradeInstrument* AddLeg(int side, const char* code, std::vector<double> bids,
                            std::vector<double> offers) {
        auto* leg = new TradeInstrument();
        leg->SecCode = code;
        leg->CollectData = 1;
        structure.Instruments.Append(leg);
        (side < 0 ? structure.ShortLegs : structure.LongLegs).Push(leg);
        leg->Series = AddGroup(SeriesSet, code, {"Bid", "Offer"}, false);
        SetValues(*leg->Series->Series.Items[0], bids);
        SetValues(*leg->Series->Series.Items[1], offers);
        return leg;
    }

    TradingStructure structure;
    TradeInstrument* shortLeg = nullptr;
    TradeInstrument* longLeg = nullptr;
    TSerieFunction* ma = nullptr;
    kalvoris::CriticalSection seriesLock;
};

TEST_F(SpreadRecompute, SpreadIsShortMinusLongAndMissingWhereALegHasNoPrice) {
    longLeg->Weight = 2;
    // Point 1 has a long bid of 0 and point 2 a long offer of NA. Both give NA, so a zero long bid
    // counts as no price.
    ASSERT_TRUE(RecomputeSpread(context, structure, seriesLock));
    // Point 0: bid 100 - 2 x 51, offer 101 - 2 x 50; points 1 and 2 lack a long price.
    EXPECT_EQ(Values(*SeriesSet.BidSerie()), (std::vector<double>{-2, NA, NA}));
    EXPECT_EQ(Values(*SeriesSet.OfferSerie()), (std::vector<double>{1, NA, NA}));
    // The indicator follows the new spread, and the chart is rebuilt with it.
    EXPECT_EQ(Values(*ma->Outputs.Items[0]->Serie), (std::vector<double>{-2, -2, -2}));
    // The last chart series is the MA's; it is rebuilt with all 3 points.
    EXPECT_EQ(chart.Series.back()->Points.size(), 3u);
    EXPECT_EQ(journal.back(), "refresh");
}

// Only the short leg is scaled, and only point 0 is checked. MinSharesCountStep 0 prices both
// sides at the mid, (100 + 101) / 2 = 100.5. Mode 1 multiplies by StepPrice / MinPriceStep = 10 /
// 0.5 = 20. With MinPriceStep 0, mode 1 leaves the prices as they are. Mode 2 uses HistStepPrice
// instead: 3 / 0.5 = 6.
TEST_F(SpreadRecompute, LeadingLegAndStepPriceScaleThePrices) {
    struct Case {
        const char* what;
        double minSharesCountStep;
        uint8_t stepPriceMode;
        double stepPrice, histStepPrice, minPriceStep;
        double bid, offer;
    };
    const Case cases[] = {
        {"plain", 1, 0, 10, 0, 0.5, 100 - 51, 101 - 50},
        {"leading leg: mid price", 0, 0, 10, 0, 0.5, 100.5 - 51, 100.5 - 50},
        {"mode 1: StepPrice / MinPriceStep", 1, 1, 10, 0, 0.5, 100 * 20 - 51, 101 * 20 - 50},
        {"mode 1 without a price step", 1, 1, 10, 0, 0, 100 - 51, 101 - 50},
        {"mode 2: recorded step price", 1, 2, 10, 3, 0.5, 100 * 6 - 51, 101 * 6 - 50},
    };
    for (const Case& c : cases) {
        shortLeg->MinSharesCountStep = c.minSharesCountStep;
        shortLeg->StepPriceMode = c.stepPriceMode;
        shortLeg->StepPrice = c.stepPrice;
        shortLeg->HistStepPrice = c.histStepPrice;
        shortLeg->MinPriceStep = c.minPriceStep;
        // Every case sets all five fields and recomputes from the unchanged leg series, so no case
        // depends on the one before it.
        ASSERT_TRUE(RecomputeSpread(context, structure, seriesLock));
        EXPECT_DOUBLE_EQ(SeriesSet.BidSerie()->Data.Items[0], c.bid) << c.what;
        EXPECT_DOUBLE_EQ(SeriesSet.OfferSerie()->Data.Items[0], c.offer) << c.what;
    }
}

TEST_F(SpreadRecompute, MissingValueOfALeadingLegNeverPassesAsAPrice) {
    shortLeg->MinSharesCountStep = 0;
    SetValues(*shortLeg->Series->Series.Items[0], {NA, 0, 100});
    SetValues(*shortLeg->Series->Series.Items[1], {101, 101, 101});
    SetValues(*longLeg->Series->Series.Items[0], {50, 50, 50});
    SetValues(*longLeg->Series->Series.Items[1], {51, 51, 51});
    ASSERT_TRUE(RecomputeSpread(context, structure, seriesLock));
    // With a bid of NA or 0, the leading leg's mid is NA rather than 50.5 or 51. Only at point 2
    // do bid 100 and offer 101 give 100.5.
    EXPECT_EQ(Values(*SeriesSet.BidSerie()), (std::vector<double>{NA, NA, 100.5 - 51}));
}

TEST_F(SpreadRecompute, LegWithoutSeriesChangesNothing) {
    longLeg->Series = nullptr;
    // A leg without series makes RecomputeSpread return false and leaves the spread at NA.
    EXPECT_FALSE(RecomputeSpread(context, structure, seriesLock));
    EXPECT_EQ(Values(*SeriesSet.BidSerie()), (std::vector<double>{NA, NA, NA}));
}

} // namespace
