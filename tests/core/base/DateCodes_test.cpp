/*
 * Tests the integer date and time codes: a date as yyyymmdd, a time as hhmmss, and milliseconds as
 * the fraction of a time code. Make and Split build codes from fields and take them apart. Making
 * checks each field's range but not the calendar, and it gives 0 on failure. The TDateTime
 * conversions from codes do check the calendar and throw EConvertError. The text parsers follow
 * the current format settings. The hour shifts carry across day, month and year boundaries, and
 * they refuse invalid input, leaving it unchanged.
 */
#include "core/base/DateCodes.h"

#include "platform/text/EConvertError.h"
#include "platform/text/FormatSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kalvoris;

namespace {

TEST(DateCodes, MakeChecksRangesButNotTheCalendar) {
    // The code is year*10000 + month*100 + day. A day up to 99 passes, so (99, 12, 0) gives 0 +
    // 1200 + 99 = 1299. Only day 100, month 13 and years outside 0–9999 give 0.
    EXPECT_EQ(MakeDateCode(15, 3, 2024), 20240315);
    EXPECT_EQ(MakeDateCode(31, 2, 2024), 20240231);
    EXPECT_EQ(MakeDateCode(99, 12, 0), 1299);
    EXPECT_EQ(MakeDateCode(1, 13, 2024), 0);
    EXPECT_EQ(MakeDateCode(0, 1, 2024), 0);
    EXPECT_EQ(MakeDateCode(100, 1, 2024), 0);
    EXPECT_EQ(MakeDateCode(1, 1, 10000), 0);
    EXPECT_EQ(MakeDateCode(1, 1, -1), 0);

    EXPECT_EQ(MakeTimeCode(23, 59, 59), 235959);
    // 0 is both midnight and the failure result, so a caller cannot tell the two apart from the
    // code alone.
    EXPECT_EQ(MakeTimeCode(0, 0, 0), 0);
    EXPECT_EQ(MakeTimeCode(24, 0, 0), 0);
    EXPECT_EQ(MakeTimeCode(0, 60, 0), 0);
    EXPECT_EQ(MakeTimeCode(0, 0, -1), 0);

    EXPECT_DOUBLE_EQ(MakeTimeCodeMs(23, 59, 59, 999), 235959.999);
    // Milliseconds become thousandths: 9:05:01 and 50 ms give 90501 + 0.050 = 90501.05.
    EXPECT_DOUBLE_EQ(MakeTimeCodeMs(9, 5, 1, 50), 90501.05);
    EXPECT_EQ(MakeTimeCodeMs(23, 59, 59, 1000), 0.0);
    EXPECT_EQ(MakeTimeCodeMs(24, 0, 0, 0), 0.0);
}

TEST(DateCodes, SplitTakesCodesApart) {
    int a = 0, b = 0, c = 0, d = 0;
    SplitDateCode(20240315, a, b, c);
    EXPECT_EQ(a * 10000 + b * 100 + c, 20240315);
    EXPECT_EQ(b, 3);
    SplitTimeCode(93015, a, b, c);
    EXPECT_EQ(a, 9);
    EXPECT_EQ(b, 30);
    EXPECT_EQ(c, 15);

    struct Case {
        double code;
        int hour, minute, second, ms;
    };
    // 13015.25 splits as 1:30:15 with .25 giving 250 ms. NaN, infinity and 1e300 all split to
    // zeros.
    const Case cases[] = {
        {153012.345, 15, 30, 12, 345},
        {235959.999, 23, 59, 59, 999},
        {235959.9996, 23, 59, 59, 999}, // rounds to 1000, kept at 999
        {13015.25, 1, 30, 15, 250},
        {0.001, 0, 0, 0, 1},
        {100000.0, 10, 0, 0, 0},
        {std::nan(""), 0, 0, 0, 0},
        {std::numeric_limits<double>::infinity(), 0, 0, 0, 0},
        {1e300, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        SplitTimeCodeMs(k.code, a, b, c, d);
        EXPECT_EQ(a, k.hour);
        EXPECT_EQ(b, k.minute);
        EXPECT_EQ(c, k.second);
        EXPECT_EQ(d, k.ms);
    }
}

TEST(DateCodes, DateTimeValuesAndCodes) {
    const TDateTime value = EncodeDate(2024, 3, 15) + EncodeTime(15, 30, 12, 345);
    EXPECT_EQ(DateToCode(value), 20240315);
    EXPECT_EQ(TimeToCode(value), 153012);
    EXPECT_DOUBLE_EQ(TimeToCodeMs(value), 153012.345);
    // A NaN value gives date code 0, and a time value of 1e300 gives time code 0.
    EXPECT_EQ(DateToCode(std::nan("")), 0);
    EXPECT_EQ(TimeToCodeMs(1e300), 0.0);

    EXPECT_EQ(CodeToDate(20240315), EncodeDate(2024, 3, 15));
    EXPECT_EQ(CodeToTime(153012), EncodeTime(15, 30, 12, 0));
    EXPECT_EQ(CodeMsToTime(153012.345), EncodeTime(15, 30, 12, 345));
    // CodeToDate rejects 31 Feb, which MakeDateCode accepted, and it also rejects month 13, 0 and
    // negative codes.
    for (int bad : {20240231, 20241301, 0, -20240315})
        EXPECT_THROW(CodeToDate(bad), EConvertError) << bad;
    for (int bad : {240000, 126000, 120060, -1})
        EXPECT_THROW(CodeToTime(bad), EConvertError) << bad;
    for (double bad : {246000.0, std::nan(""), -5.0})
        EXPECT_THROW(CodeMsToTime(bad), EConvertError) << bad;
}

TEST(DateCodes, TextsFollowTheCurrentFormats) {
    FormatSettings s;
    s.DateSeparator = '.';
    s.ShortDateFormat = "dd/mm/yyyy";
    s.TimeSeparator = ':';
    // The settings are process-wide, so the test restores the defaults at its end for the tests
    // that follow.
    SetCurrentFormatSettings(s);
    EXPECT_EQ(DateTextToCode("15.03.2024"), 20240315);
    // With these settings "03/15/2024" gives 0, the result for text that does not parse.
    EXPECT_EQ(DateTextToCode("03/15/2024"), 0);
    EXPECT_EQ(DateTextToCode("garbage"), 0);
    EXPECT_EQ(TimeTextToCode("09:30:15"), 93015);
    // Milliseconds in the text are dropped, not rounded.
    EXPECT_EQ(TimeTextToCode("09:30:15.999"), 93015);
    EXPECT_EQ(TimeTextToCode("9-30"), 0);
    SetCurrentFormatSettings(FormatSettings{});
}

TEST(DateCodes, HourShiftsCrossDaysMonthsAndYears) {
    struct Case {
        int hours;
        int date;
        double time;
        int newDate;
        double newTime;
    };
    // 23:30:15.25 plus 2 hours crosses into 16 March as 01:30:15.25, code 13015.25. One hour back
    // from 1 March at 01:00:00.5 lands on 29 Feb because 2024 is a leap year.
    const Case cases[] = {
        {2, 20240315, 233015.250, 20240316, 13015.25},
        {-2, 20240301, 10000.5, 20240229, 230000.5},
        {-1, 20240101, 0.0, 20231231, 230000.0},
        {23, 20231231, 120000.0, 20240101, 110000.0},
        {0, 20240315, 101010.101, 20240315, 101010.101},
        {-23, 20240315, 225959.999, 20240314, 235959.999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.date << " " << c.time << " " << c.hours);
        int date = c.date;
        double time = c.time;
        ASSERT_TRUE(ShiftCodesHours(c.hours, date, time));
        EXPECT_EQ(date, c.newDate);
        // The time codes are doubles, so they are compared within 1e-6.
        EXPECT_NEAR(time, c.newTime, 1e-6);
    }
}

TEST(DateCodes, HourShiftRefusesInvalidInputUnchanged) {
    int date = 20240231;
    double time = 120000.0;
    EXPECT_FALSE(ShiftCodesHours(1, date, time));
    EXPECT_EQ(date, 20240231);
    date = 20240315;
    time = 127500.0; // minute 75
    // Minute 75 fails the check, and both codes stay as they were given.
    EXPECT_FALSE(ShiftCodesHours(1, date, time));
    EXPECT_EQ(time, 127500.0);
    int day = 31, month = 12, year = 9999, hour = 23;
    // Hour 23 on 31 Dec 9999 plus 1 would pass year 9999, so the shift is refused. Hour 24 is
    // refused even with a shift of 0.
    EXPECT_FALSE(ShiftDateTimeHours(1, day, month, year, hour));
    EXPECT_EQ(year, 9999);
    hour = 24;
    EXPECT_FALSE(ShiftDateTimeHours(0, day, month, year, hour));
}

} // namespace
