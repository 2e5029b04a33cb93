/*
 * Tests TesterSetup, the logic behind the tester window. It covers choosing the index range of a
 * data set for a date-time period, applying typed settings to a TSystemTester, listing the legs
 * that can be tested, and formatting a run's report, trade table and equity curve. Points builds a
 * data set whose date codes are yyyymmdd and whose time codes are hhmmss with milliseconds in the
 * fraction, and TradedTester plays a short fixed trade sequence over it. The fixture sets
 * day-first dates and hh:nn:ss times for each test and restores the previous settings afterwards,
 * since the date and time texts depend on them.
 */
#include "script/windows/TesterSetup.h"

#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "platform/text/FormatSettings.h"

#include "support/SeriesTestKit.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kalvoris;

namespace {

// A set of the spread groups whose points lie at the given times of 5 January 2024.
struct Points {
    // Every time gets the same date code. The bid and offer series of the spread group are filled
    // only when bids are given.
    explicit Points(std::initializer_list<double> times, std::vector<double> bids = {},
                    std::vector<double> offers = {}) {
        AddSpreadGroups(Set);
        for (double time : times) {
            Set.Dates.Push(20240105);
            Set.Times.Push(time);
        }
        if (!bids.empty()) {
            SetValues(*Set.BidSerie(), bids);
            SetValues(*Set.OfferSerie(), offers);
        }
    }
    // Builds a TDateTime on the day of the points, for period bounds and expected times.
    static TDateTime At(int hour, int minute, int second = 0, int ms = 0) {
        return EncodeDate(2024, 1, 5) + EncodeTime(hour, minute, second, ms);
    }
    TTimeSeriesSet Set;
};

class TesterSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = CurrentFormatSettings();
        FormatSettings settings;
        settings.ShortDateFormat = "dd/mm/yyyy";
        // The '.' replaces each '/' of the date format, which is why dates show as 05.01.2024.
        settings.DateSeparator = '.';
        settings.LongTimeFormat = "hh:nn:ss";
        SetCurrentFormatSettings(settings);
    }
    void TearDown() override { SetCurrentFormatSettings(saved_); }
    FormatSettings saved_;
};

// The points lie at 10:00, 10:05 and 10:10. A period is valid when at least one point lies within
// its closed bounds, and first and last are the indices of the outermost points inside it.
TEST_F(TesterSetupTest, SelectsThePointsInsideThePeriod) {
    Points points({100000, 100500, 101000});
    struct Case {
        TDateTime start, end;
        bool valid;
        int first, last;
    } cases[] = {
        {Points::At(10, 1), Points::At(10, 9), true, 1, 1},   // a single point is a period
        {Points::At(10, 6), Points::At(10, 9), false, 0, 0},  // between two points: none
        {Points::At(9, 0), Points::At(11, 0), true, 0, 2},    // the whole day
        {Points::At(10, 0), Points::At(10, 10), true, 0, 2},  // the end points themselves
        {Points::At(10, 11), Points::At(11, 0), false, 0, 0}, // after the last point
        {Points::At(10, 9), Points::At(10, 1), false, 0, 0},  // reversed
    };
    for (const Case& c : cases) {
        int first = -1, last = -1;
        EXPECT_EQ(TesterSetup::SelectPeriod(points.Set, c.start, c.end, first, last), c.valid);
        // Indices are checked only for valid periods; an invalid one leaves nothing to compare.
        if (c.valid) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(last, c.last);
        }
    }
}

// 100000.250 is 10:00:00 and 250 ms. A zero-length period at exactly 500 ms selects only point 1,
// and PointTime gives the time back to the millisecond.
TEST_F(TesterSetupTest, KeepsMillisecondsOfPoints) {
    Points points({100000.250, 100000.500, 100000.750});
    int first = -1, last = -1;
    ASSERT_TRUE(TesterSetup::SelectPeriod(points.Set, Points::At(10, 0, 0, 500),
                                          Points::At(10, 0, 0, 500), first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
    EXPECT_DOUBLE_EQ(TesterSetup::PointTime(points.Set, 2), Points::At(10, 0, 0, 750));
}

TEST_F(TesterSetupTest, PeriodOfAnEarlierLongerDataSetIsReset) {
    Points points({100000, 100500, 101000});
    TSystemTester tester;
    tester.StartIndex = 7;
    tester.EndIndex = 9;
    TDateTime start = 0, end = 0;
    ASSERT_TRUE(TesterSetup::PreparePeriod(tester, points.Set, start, end));
    EXPECT_EQ(tester.StartIndex, 0);
    EXPECT_EQ(tester.EndIndex, 2);
    EXPECT_DOUBLE_EQ(start, Points::At(10, 0));
    EXPECT_DOUBLE_EQ(end, Points::At(10, 10));

    tester.StartIndex = 1;
    tester.EndIndex = 1;
    // The valid range 1..1 is kept, so the end becomes point 1's time, 10:05.
    ASSERT_TRUE(TesterSetup::PreparePeriod(tester, points.Set, start, end));
    EXPECT_EQ(tester.StartIndex, 1);
    EXPECT_DOUBLE_EQ(end, Points::At(10, 5));

    TTimeSeriesSet empty;
    EXPECT_FALSE(TesterSetup::PreparePeriod(tester, empty, start, end));
}

// The list starts with a spread entry that has no leg, followed by the legs that collect data and
// have a series group, short legs before long ones. GAZP and LKOH are therefore left out, and a
// nonzero account is shown before the code.
TEST_F(TesterSetupTest, OffersTheSpreadAndTheCollectingLegsWithSeries) {
    TTimeSeriesSet set;
    TMultiTimeSerie* group = AddGroup(set, "ES", {"Bid", "Offer"}, false);
    TradingStructure structure;
    // Adds a leg to the structure, and to the short list for a negative side or the long list
    // otherwise.
    auto leg = [&](const char* code, int account, int side, bool collect, bool series) {
        auto* l = new TradeInstrument();
        l->SecCode = code;
        l->Account = account;
        l->SpredSide = side;
        l->CollectData = collect;
        l->Series = series ? group : nullptr;
        structure.Instruments.Push(l);
        (side < 0 ? structure.ShortLegs : structure.LongLegs).Push(l);
    };
    leg("SBER", 0, 1, true, true);
    leg("ES", 71, -1, true, true);
    leg("GAZP", 0, -1, false, true); // not collecting
    leg("LKOH", 0, 1, true, false);  // no series group
    TesterSetup setup;
    const auto list = setup.Instruments(structure);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Text, "СПРЕД");
    EXPECT_EQ(list[0].Leg, nullptr);
    EXPECT_EQ(list[1].Text, "71: ES"); // short legs first
    EXPECT_EQ(list[2].Text, "SBER");
    EXPECT_EQ(list[2].Leg->SecCode, "SBER");
}

// Delays are kept in days, so 0.1 s is 0.1/86400 days and must read back as 100 ms. Every whole
// count in the list, up to 999999999, survives the round trip, and a negative delay reads as 0.
TEST_F(TesterSetupTest, TimeDelayKeepsWholeMilliseconds) {
    EXPECT_EQ(TesterSetup::TimeDelayMs(0.1 / 86400), 100);
    for (int ms : {0, 1, 3, 7, 100, 999, 1001, 59999, 86400000, 999999999})
        EXPECT_EQ(TesterSetup::TimeDelayMs(TesterSetup::TimeDelayDays(ms)), ms) << ms;
    EXPECT_EQ(TesterSetup::TimeDelayMs(-1), 0);
}

TEST_F(TesterSetupTest, CommissionTakesEitherSeparator) {
    EXPECT_TRUE(TesterSetup::CommissionTextAccepted("0,5"));
    EXPECT_TRUE(TesterSetup::CommissionTextAccepted("0.5"));
    EXPECT_FALSE(TesterSetup::CommissionTextAccepted("abc"));
    // An empty commission becomes "0" when the field is left, and other text stays as typed.
    EXPECT_EQ(TesterSetup::CommissionTextOnExit(""), "0");
    EXPECT_EQ(TesterSetup::CommissionTextOnExit("2"), "2");

    TSystemTester tester;
    TesterSetup::Settings settings;
    settings.StartIndex = 1;
    settings.EndIndex = 4;
    settings.TestStep = 3;
    settings.TickDelay = 2;
    settings.TimeDelayMs = 100;
    settings.Commission = "0,5";
    // Apply copies every setting into the tester when the commission parses; the delay goes in as
    // days.
    ASSERT_TRUE(TesterSetup::Apply(tester, settings));
    EXPECT_DOUBLE_EQ(tester.Commission, 0.5);
    EXPECT_EQ(tester.TestStep, 3);
    EXPECT_EQ(tester.TickDelay, 2);
    EXPECT_EQ(TesterSetup::TimeDelayMs(tester.TimeDelay), 100);
    EXPECT_EQ(tester.StartIndex, 1);
    EXPECT_EQ(tester.EndIndex, 4);

    settings.Commission = "abc";
    settings.StartIndex = 2;
    // An unreadable commission makes Apply fail without changing the tester, so the start index
    // stays 1.
    EXPECT_FALSE(TesterSetup::Apply(tester, settings));
    EXPECT_EQ(tester.StartIndex, 1);
    // CommissionText writes a point as the decimal separator.
    EXPECT_EQ(TesterSetup::CommissionText(0.5), "0.5");
}

TEST_F(TesterSetupTest, ReportRealsRoundHalfAwayFromZeroToFiveDecimals) {
    const std::pair<double, const char*> cases[] = {
        {2.5, "2.5"},          {1.0 / 3, "0.33333"},  {-1.0 / 3, "-0.33333"},
        {2.0 / 3, "0.66667"},  {0.125, "0.125"},      {0.000004, "0"},
        {-0.000004, "0"},      {0.0000051, "1E-5"}, // the general form
        {-0.0000051, "-1E-5"}, {0.123455, "0.12346"}, {1000000.0 / 3, "333333.33333"},
        {-1500, "-1500"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(TesterSetup::ReportReal(value), text) << value;
}

// Prices drop the floating noise of sums like 0.1 + 0.2 but keep their own digits, and never use
// an exponent. A long fraction is cut, so 75.123456789012 shows as 75.123456789.
TEST_F(TesterSetupTest, TradePricesShowTheirOwnDecimals) {
    const std::pair<double, const char*> cases[] = {
        {102.5 - 100.1, "2.4"}, // 2.4000000000000057
        {0.1 + 0.2, "0.3"},
        {104, "104"},
        {-0.35, "-0.35"},
        {1.23456, "1.23456"},
        {0.00002, "0.00002"}, // no exponent
        {75.123456789012, "75.123456789"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(TesterSetup::PriceText(value), text) << value;
}

// From point 1 on: buys 2 at 103, sells 1 at 105, closes at 104, without commission; every
// value below is worked out by hand.
struct TradedTester {
    TradedTester()
        : points({100000, 100100, 100200, 100300}, {100, 102, 105, 104}, {101, 103, 106, 105}) {
        // The tester reads prices from the points' series over the whole range 0..3.
        tester.Series = &points.Set;
        tester.StartIndex = 0;
        tester.EndIndex = 3;
        tester.StartTest(5);
        tester.Step();            // to point 1
        tester.ChangePosition(2); // the offer-bid spread of 2 lots: balance -2, drawdown -2
        tester.Step();            // +2 * (105 - 102): 4
        tester.ChangePosition(1); // one lot closed at 105: +2
        tester.Step();            // +1 * (104 - 105): 3
        tester.ChangePosition(0); // the other at 104: +1
    }
    Points points;
    TSystemTester tester;
};

// Income 3 is the net of two profitable closes, 2 and 1, with no loss, so each averages 1.5. The
// maximum drawdown is the -2 paid for the spread on entry.
TEST_F(TesterSetupTest, ReportAndTradesShowTheRun) {
    TradedTester run;
    TesterSetup setup;
    const auto report = setup.ReportRows(run.tester);
    ASSERT_EQ(report.size(), 12u);
    const std::pair<const char*, const char*> expected[] = {
        {"Доход", "3"},
        {"Общая прибыль", "3"},
        {"Общий убыток", "0"},
        {"Количество сделок", "2"},
        {"Количество прибыльных сделок", "2"},
        {"Процент прибыльных сделок (%)", "100"},
        {"Количество убыточных сделок", "0"},
        {"Процент убыточных сделок (%)", "0"},
        {"Средняя прибыльность сделки", "1.5"},
        {"Средняя прибыль прибыльной сделки", "1.5"},
        {"Средний убыток убыточной сделки", "0"},
        {"Максимальная просадка", "-2"},
    };
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(report[i].first, expected[i].first) << i;
        EXPECT_EQ(report[i].second, expected[i].second) << i;
    }

    // Row 0 holds the column titles. Each following row is one position change with date, time,
    // side, signed lots, price, resulting position and balance; buys fill at the offer and sells
    // at the bid.
    const auto rows = setup.TradeRows(run.tester);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0], "Дата");
    EXPECT_EQ(rows[0][5], "Баланс");
    EXPECT_EQ(rows[0][6], "Доход");
    const std::array<std::string, 7> first{"05.01.2024", "10:01:00", "Покупка", "2",
                                           "103",        "2",        "-2"};
    const std::array<std::string, 7> second{"05.01.2024", "10:02:00", "Продажа", "-1",
                                            "105",        "1",        "4"};
    const std::array<std::string, 7> third{"05.01.2024", "10:03:00", "Продажа", "-1",
                                           "104",        "0",        "3"};
    EXPECT_EQ(rows[1], first);
    EXPECT_EQ(rows[2], second);
    EXPECT_EQ(rows[3], third);
}

// The curve starts at (0, 0) before any trade and adds one point per position change, with the
// trade number on x and the balance on y. AxisLabel joins the trade's date and time with the given
// separator, and gives empty text for 0 and for any number past the last trade.
TEST_F(TesterSetupTest, EquityCurveHasAPointPerTradeAndTheirLabels) {
    TradedTester run;
    const auto points = TesterSetup::EquityPoints(run.tester);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], std::make_pair(0.0, 0.0));
    EXPECT_EQ(points[1], std::make_pair(1.0, -2.0));
    EXPECT_EQ(points[3], std::make_pair(3.0, 3.0));
    EXPECT_EQ(TesterSetup::AxisLabel(run.tester, 0, "\n"), "");
    EXPECT_EQ(TesterSetup::AxisLabel(run.tester, 1, "\n"), "05.01.2024\n10:01:00");
    EXPECT_EQ(TesterSetup::AxisLabel(run.tester, 3, "\n"), "05.01.2024\n10:03:00");
    EXPECT_EQ(TesterSetup::AxisLabel(run.tester, 4, "\n"), "");
}

// Codes that are no real date or time give empty text: month 13, negatives, times past 24 hours
// and MissingValue.
TEST_F(TesterSetupTest, BadTradeCodesShowEmptyTexts) {
    EXPECT_EQ(TesterSetup::TradeDateText(20241345), "");
    EXPECT_EQ(TesterSetup::TradeDateText(-1), "");
    EXPECT_EQ(TesterSetup::TradeDateText(MissingValue), "");
    EXPECT_EQ(TesterSetup::TradeTimeText(250000), "");
    EXPECT_EQ(TesterSetup::TradeTimeText(MissingValue), "");
}

} // namespace
