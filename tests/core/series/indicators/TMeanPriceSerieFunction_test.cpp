/*
 * Tests the mean price indicator, which averages the spread's Bid and Offer at each bar and gives
 * NA wherever either is missing or past the end of its series. CalculateRange(last, true) also
 * writes the chart points.
 */
#include "core/series/indicators/TMeanPriceSerieFunction.h"

#include "support/FakeChart.h"
#include "support/SeriesTestKit.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

TEST(TMeanPriceSerieFunction, MiddleOfSpreadBidAndOfferWithGapsWhereEitherIsMissing) {
    TTimeSeriesSet set;
    AddSpreadGroups(set);
    SetValues(*set.BidSerie(), {10, 10, NA, 11});
    SetValues(*set.OfferSerie(), {12, NA, 13, 13});
    TMeanPriceSerieFunction mean;
    AttachOutputs(mean, set);
    FakeChartSeries chart;
    mean.Outputs.Items[0]->Serie->ChartSeries = &chart;

    // Computes bars 0 to 3, and true also sends the points to the chart.
    mean.CalculateRange(3, true);

    // (10+12)/2 = 11; bar 1 lacks an offer and bar 2 a bid; (11+13)/2 = 12.
    const std::vector<double> expected = {11, NA, NA, 12};
    EXPECT_EQ(Values(*mean.Outputs.Items[0]->Serie), expected);
    // The gaps sit at the last valid value, so the line breaks without jumping to zero.
    ASSERT_EQ(chart.Points.size(), 4u);
    const FakeChartSeries::Point points[] = {
        {0, 11, false}, {1, 11, true}, {2, 11, true}, {3, 12, false}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chart.Points[i].x, points[i].x);
        EXPECT_EQ(chart.Points[i].y, points[i].y);
        EXPECT_EQ(chart.Points[i].null, points[i].null);
    }
}

TEST(TMeanPriceSerieFunction, IndicesBeyondTheSpreadSeriesAreMissing) {
    TTimeSeriesSet set;
    AddSpreadGroups(set);
    SetValues(*set.BidSerie(), {10});
    SetValues(*set.OfferSerie(), {12});
    TMeanPriceSerieFunction mean;
    AttachOutputs(mean, set);
    // Bid and Offer hold one value each, so bars 1 and 2 come out NA.
    mean.CalculateRange(2, false);
    const std::vector<double> expected = {11, NA, NA};
    EXPECT_EQ(Values(*mean.Outputs.Items[0]->Serie), expected);
}

} // namespace
