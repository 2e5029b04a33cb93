/*
 * Tests the calendar arithmetic. A TDateTime counts days from 1899-12-30 as day 0, with the time
 * of day as the fraction. TryEncodeDate and TryEncodeTime refuse impossible parts and leave their
 * output alone, and EncodeDate and EncodeTime throw EConvertError instead. DecodeDate and
 * DecodeTime round to the nearest millisecond and refuse values outside years 1 to 9999 or not
 * finite.
 */
#include "platform/text/DateTime.h"

#include "platform/text/EConvertError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(DateTime, DaysCountFromTheThirtiethOfDecember1899) {
    struct Case {
        int year, month, day;
        double value;
    };
    // 1900-03-01 is 61: 1900-01-01 is day 2, plus 31 days of January and 28 of February, since
    // 1900 is no leap year. 0001-01-01 (-693593) and 9999-12-31 (2958465) are the ends of the
    // range.
    const Case cases[] = {
        {1899, 12, 30, 0},       {1899, 12, 31, 1},    {1900, 1, 1, 2},      {1900, 3, 1, 61},
        {1970, 1, 1, 25569},     {2000, 2, 29, 36585}, {2024, 3, 15, 45366}, {1, 1, 1, -693593},
        {9999, 12, 31, 2958465}, {1899, 12, 29, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TDateTime value = -5;
        ASSERT_TRUE(TryEncodeDate(c.year, c.month, c.day, value));
        EXPECT_EQ(value, c.value);
        int y = 0, m = 0, d = 0;
        ASSERT_TRUE(DecodeDate(value, y, m, d));
        // Packing year, month and day into one number compares all three parts in a single check.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day);
    }
}

TEST(DateTime, EncodeRefusesImpossibleParts) {
    TDateTime value = 7;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, value));
    // 1900 is divisible by 100 but not by 400, so it has no 29 February.
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, value)); // not a leap year
    EXPECT_FALSE(TryEncodeDate(2024, 4, 31, value));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, value));
    EXPECT_FALSE(TryEncodeDate(10000, 1, 1, value));
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1, value));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, value));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, value));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, value));
    EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0, value));
    // Every refusal above left the value at 7.
    EXPECT_EQ(value, 7);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 60, 0), EConvertError);
    EXPECT_TRUE(TryEncodeDate(2024, 2, 29, value));
}

TEST(DateTime, DecodeRoundsToTheNearestMillisecond) {
    struct Case {
        TDateTime value;
        int hour, minute, second, ms;
        int dayShift; // against the whole part of value
    };
    // One millisecond as a fraction of a day: 1 / (24 * 60 * 60 * 1000).
    const double ms = 1.0 / 86400000;
    const Case cases[] = {
        {45366.5, 12, 0, 0, 0, 0},
        {45366 + EncodeTime(15, 30, 12, 345), 15, 30, 12, 345, 0},
        {45366 + EncodeTime(23, 59, 59, 999), 23, 59, 59, 999, 0},
        {45366 + EncodeTime(23, 59, 59, 999) + 0.6 * ms, 0, 0, 0, 0, 1},
        {45366 + EncodeTime(10, 0, 0, 0) - 0.4 * ms, 10, 0, 0, 0, 0},
        // Before 1899-12-30 the time still runs forward from midnight.
        {-1.25, 6, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        int h = -1, n = -1, s = -1, z = -1;
        ASSERT_TRUE(DecodeTime(c.value, h, n, s, z));
        EXPECT_EQ(h, c.hour);
        EXPECT_EQ(n, c.minute);
        EXPECT_EQ(s, c.second);
        EXPECT_EQ(z, c.ms);
        int y = 0, m = 0, d = 0;
        ASSERT_TRUE(DecodeDate(c.value, y, m, d));
        EXPECT_EQ(DaysFromCivil(y, m, d), static_cast<long long>(c.value) + c.dayShift);
    }
}

TEST(DateTime, DecodeRefusesValuesOutsideTheCalendar) {
    // 2958466.0 is the day after 9999-12-31, and -693594.5 lies before 0001-01-01 (day -693593).
    const double values[] = {std::numeric_limits<double>::infinity(), std::nan(""), 1e300,
                             2958466.0, -693594.5};
    for (double v : values) {
        SCOPED_TRACE(v);
        int a = 5, b = 5, c = 5, d = 5;
        EXPECT_FALSE(DecodeDate(v, a, b, c));
        // The date outputs, all 5 before the call, must sum to zero after a refusal.
        EXPECT_EQ(a + b + c, 0);
        EXPECT_FALSE(DecodeTime(v, a, b, c, d));
    }
}

} // namespace
