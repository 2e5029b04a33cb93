/*
 * Checks SpreadPointWriter, which writes each spread quote into the set's spread series. Append
 * takes the chart-window flag, offer, bid, time and date. It starts a point when the quote opens a
 * new bar for the set's TimeFrame and otherwise overwrites the last point. It also carries
 * collecting legs' Hist prices and the indicators along, counts date, hour, minute and second
 * changes, and moves FirstChartIndex once the points pass the settings' maximum. AcceptPoint
 * decides from the last point and the session whether a quote is taken.
 */
#include "core/series/SpreadPointWriter.h"

#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TMASerieFunction.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/TradingStructure.h"

#include "support/SeriesTestKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kalvoris;

namespace {

// A writer over its own spread series, indicators, legs and settings.
class SpreadPointWriterTest : public ::testing::Test {
protected:
    TradingStructure structure;
    TTimeSeriesSet series;
    TSerieFunctionSet functions;
    ProjectSettings settings;
    // Built after the four members it refers to, since members are built in declaration order.
    SpreadPointWriter points{series, functions, structure, settings};

    void SetUp() override {
        AddSpreadGroups(series);
        // With frame 0 every quote becomes its own point; the window and session tests depend on
        // this.
        series.TimeFrame = 0;
    }

    TradeInstrument* AddLeg(const std::string& code, int side) {
        auto* leg = new TradeInstrument;
        leg->SecCode = code;
        leg->SpredSide = side;
        structure.Instruments.Append(leg);
        (side < 0 ? structure.ShortLegs : structure.LongLegs).Push(leg);
        return leg;
    }

    // The number of points is the number of dates.
    int Points() const { return series.Dates.Count; }
};

struct Quote {
    int date;
    double time;
    double bid;
};

// Worked example for the 5-minute case: 10:01:01 starts a bar dated 10:00:00. 10:04:59.9 falls in
// it and overwrites the bid with 2. 10:05:00 starts the bar at 10:05:00. In the 7-minute case,
// minutes 603 and 605 both fall in the bar from 602, and minute 609 starts the bar from 609. An
// earlier quote overwrites the bid but keeps the bar time 10:05:00.
TEST_F(SpreadPointWriterTest, AppendStartsABarOrOverwritesTheLast) {
    struct Case {
        const char* what;
        int frame;
        std::vector<Quote> quotes;
        std::vector<int> dates;
        std::vector<double> times;
        std::vector<double> bids;
    };
    const int d = 20241216;
    const Case cases[] = {
        {"no time frame: every quote",
         0,
         {{d, 100001.5, 1}, {d, 100001.5, 2}},
         {d, d},
         {100001.5, 100001.5},
         {1, 2}},
        {"5 minutes",
         5,
         {{d, 100101, 1}, {d, 100459.9, 2}, {d, 100500, 3}},
         {d, d},
         {100000, 100500},
         {2, 3}},
        {"an earlier quote overwrites", 5, {{d, 100500, 1}, {d, 100300, 2}}, {d}, {100500}, {2}},
        {"days", 1440, {{d, 100000, 1}, {d + 1, 90000, 2}}, {d, d + 1}, {0, 0}, {1, 2}},
        // Frames the settings do not offer never date a point 0.
        {"7 minutes",
         7,
         {{d, 100300, 1}, {d, 100500, 2}, {d, 100900, 3}},
         {d, d},
         {100200, 100900},
         {2, 3}},
        {"two days", 2880, {{d, 100000, 1}, {d + 1, 90000, 2}}, {d, d + 1}, {0, 0}, {1, 2}},
        {"a negative frame: every quote",
         -3,
         {{d, 100001, 1}, {d, 100002, 2}},
         {d, d},
         {100001, 100002},
         {1, 2}},
    };
    for (const Case& c : cases) {
        // Empties the points between cases, so each case starts with no points.
        series.Clear(false);
        series.TimeFrame = c.frame;
        for (const Quote& q : c.quotes)
            points.Append(true, q.bid + 1, q.bid, q.time, q.date);
        ASSERT_EQ(Points(), static_cast<int>(c.dates.size())) << c.what;
        for (int i = 0; i < Points(); ++i) {
            EXPECT_EQ(series.Dates.Items[i], c.dates[i]) << c.what << " " << i;
            EXPECT_EQ(series.Times.Items[i], c.times[i]) << c.what << " " << i;
            EXPECT_EQ(series.BidSerie()->Data.Items[i], c.bids[i]) << c.what << " " << i;
            EXPECT_EQ(series.OfferSerie()->Data.Items[i], c.bids[i] + 1) << c.what << " " << i;
        }
    }
}

TEST_F(SpreadPointWriterTest, AppendCarriesCollectingLegsAndIndicators) {
    series.TimeFrame = 5;
    TradeInstrument* sber = AddLeg("SBER", -1);
    sber->CollectData = 1;
    sber->Series = AddGroup(series, "SBER", {"SBER Bid", "SBER Offer"}, false);
    TradeInstrument* gazp = AddLeg("GAZP", 1); // a group but not collecting: left alone
    gazp->Series = AddGroup(series, "GAZP", {"GAZP Bid", "GAZP Offer"}, false);
    auto* ma = new TMASerieFunction;
    functions.Append(ma);
    AttachOutputs(*ma, series);
    SetSource(*ma, 0, series.BidSerie());
    // Input 1 sets the MA's period to 2.
    ma->Inputs.Items[1]->Value = 2;

    const int d = 20241216;
    sber->HistBid = 10;
    sber->HistOffer = 11;
    // The first point counts one change of date, hour, minute and second.
    points.Append(true, 2, 1, 100000, d);
    // The second point is at 10:05:01 on the same date and in the same hour, so only the minute
    // and second counts rise.
    EXPECT_EQ((std::vector<int>{series.DateChangeCount, series.HourChangeCount,
                                series.MinuteChangeCount, series.SecondChangeCount}),
              (std::vector<int>{1, 1, 1, 1}));
    sber->HistBid = 12;
    points.Append(true, 4, 3, 100501, d); // a new bar
    // The new bar appends SBER's current HistBid of 12. HistOffer stayed 11.
    EXPECT_EQ(Values(*sber->Series->Series.Items[0]), (std::vector<double>{10, 12}));
    EXPECT_EQ(Values(*sber->Series->Series.Items[1]), (std::vector<double>{11, 11}));
    // The MA over bids 1 and 3 is 2.
    EXPECT_DOUBLE_EQ(ma->Outputs.Items[0]->Serie->Data.Items[1], 2);
    EXPECT_EQ((std::vector<int>{series.DateChangeCount, series.HourChangeCount,
                                series.MinuteChangeCount, series.SecondChangeCount}),
              (std::vector<int>{1, 1, 2, 2}));

    sber->HistBid = 13;
    points.Append(true, 6, 5, 100502, d); // the same bar
    // The overwrite replaces SBER's last bid with 13. The MA becomes (1 + 5) / 2 = 3 and keeps two
    // values.
    EXPECT_EQ(Values(*sber->Series->Series.Items[0]), (std::vector<double>{10, 13}));
    EXPECT_DOUBLE_EQ(ma->Outputs.Items[0]->Serie->Data.Items[1], 3);
    EXPECT_EQ(ma->Outputs.Items[0]->Serie->Count(), 2);
    EXPECT_EQ(series.SecondChangeCount, 3); // counted after an overwrite too
    // GAZP has a group but does not collect, so its group gets no values.
    EXPECT_EQ(gazp->Series->Series.Items[0]->Count(), 0);
}

// In both rows that move the window, the new point makes the count one more than MaxPointsCount,
// and FirstChartIndex lands at DeletedPointsCount + 1. 99,999 points plus one does not exceed
// 100,000, and moveWindow false never moves the window, so both leave the index at 0.
TEST_F(SpreadPointWriterTest, ChartWindowMovesWhenTheChartIsFull) {
    struct Case {
        int maxPoints, deleted, pointsBefore;
        bool moveWindow;
        int firstChartIndex;
    };
    const Case cases[] = {
        {100000, 1000, 100000, true, 1001}, // the 100001st point
        {100000, 1000, 99999, true, 0},
        {100000, 1000, 100000, false, 0},
        {10, 3, 10, true, 4},
    };
    for (const Case& c : cases) {
        settings.MaxPointsCount = c.maxPoints;
        settings.DeletedPointsCount = c.deleted;
        series.Clear(false);
        series.FirstChartIndex = 0;
        for (DynArray<double>* data :
             {&series.Dates, &series.Times, &series.BidSerie()->Data, &series.OfferSerie()->Data}) {
            // All four arrays are given the same length, so the set holds pointsBefore complete
            // points.
            data->SetCount(c.pointsBefore);
            data->Fill(1);
        }
        // Gives the old points the quote's date.
        series.Dates.Fill(20241216);
        points.Append(c.moveWindow, 2, 1, 100000, 20241216);
        EXPECT_EQ(series.FirstChartIndex, c.firstChartIndex)
            << c.maxPoints << " " << c.pointsBefore << " " << c.moveWindow;
    }
}

// A quote earlier than the last point is rejected, and InSession is left alone. Any other quote
// sets InSession from the session and is accepted only inside it: the open 10:00:00 is accepted,
// the close 23:50:00 is not.
TEST_F(SpreadPointWriterTest, AcceptPointKeepsTheOrderAndTheSession) {
    struct Case {
        const char* what;
        int date;
        double time;
        bool accepted;
        bool inSession; // afterwards
    };
    const int d = 20241216;
    // The last point is at 12:00:00.500 of day d; the session runs from 10:00 to 23:50.
    const Case cases[] = {
        {"the same time", d, 120000.5, true, true},
        {"later", d, 120001, true, true},
        {"a millisecond earlier", d, 120000.499, false, false},
        {"the day before, later in the day", d - 1, 130000, false, false},
        {"the next day, earlier in the day", d + 1, 110000, true, true},
        {"the open", d + 1, 100000, true, true},
        {"the close", d, 235000, false, false},
        {"before the open", d + 1, 95959.999, false, false},
    };
    for (const Case& c : cases) {
        series.Clear(false);
        // One point at 12:00:00.500 on day d gives AcceptPoint a last point to compare with.
        points.Append(false, 2, 1, 120000.5, d);
        // The flag starts as the opposite of the expected value, so the check below can see
        // whether AcceptPoint changed it.
        points.InSession = !c.inSession;
        EXPECT_EQ(points.AcceptPoint(c.date, c.time), c.accepted) << c.what;
        // An earlier point leaves the session flag as it was.
        const bool checked = c.date > d || (c.date == d && c.time >= 120000.5);
        EXPECT_EQ(points.InSession, checked ? c.inSession : !c.inSession) << c.what;
    }
}

// The set is empty here. A quote at 23:59, after the close, is still accepted, and InSession keeps
// its value in both runs.
TEST_F(SpreadPointWriterTest, FirstPointPassesWithoutTheSessionTest) {
    for (bool inSession : {false, true}) {
        points.InSession = inSession;
        EXPECT_TRUE(points.AcceptPoint(20241216, 235900)); // after the close
        EXPECT_EQ(points.InSession, inSession);
    }
}

} // namespace
