/*
 * Tests the text side of dates. FormatDateTime writes a value through format letters and a
 * FormatSettings, and TryStrToDate and TryStrToTime read text back. Russian and American build the
 * two settings the cases share: they differ in date separator, in the order of day and month, and
 * in a 12-hour marker.
 */
#include "platform/text/DateTimeText.h"

#include <gtest/gtest.h>

namespace {

// Day first: the '/' in the format is written as the DateSeparator, so "dd/mm/yyyy" gives
// "05.03.2024".
FormatSettings Russian() {
    FormatSettings s;
    s.DateSeparator = '.';
    s.ShortDateFormat = "dd/mm/yyyy";
    s.TimeSeparator = ':';
    s.LongTimeFormat = "h:nn:ss";
    return s;
}

// Month first, with "ampm" in the long time format, so 14:07:09 is written as "2:07:09 PM".
FormatSettings American() {
    FormatSettings s;
    s.DateSeparator = '/';
    s.ShortDateFormat = "m/d/yyyy";
    s.LongTimeFormat = "h:mm:ss ampm";
    return s;
}

TEST(FormatDateTime, WritesTheFormatLetters) {
    // 2024-03-05 at 14:07:09 and 45 ms; "zzz" pads the milliseconds to "045", and "d"/"m" drop
    // leading zeros where "dd"/"mm" keep them.
    const TDateTime value = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
    struct Case {
        const char* format;
        FormatSettings settings;
        const char* text;
    };
    const Case cases[] = {
        {"dd/mm/yyyy", Russian(), "05.03.2024"},
        {"d/m/yy", Russian(), "5.3.24"},
        {"hh:nn:ss.zzz", Russian(), "14:07:09.045"},
        {"h:mm", Russian(), "14:07"}, // m right after an hour is the minute
        {"yyyy-mm-dd", Russian(), "2024-03-05"},
        {"h:mm:ss ampm", American(), "2:07:09 PM"},
        {"d mmm yyyy", Russian(), "5 Mar 2024"},
        {"\"day\" d", Russian(), "day 5"},
        {"c", Russian(), "05.03.2024 14:07:09"},
        {"c", American(), "3/5/2024 2:07:09 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatDateTime(c.format, value, c.settings), c.text);
    }
    // For a value with no time part, "c" writes the date alone, with no " 00:00:00".
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5), Russian()), "05.03.2024");
    // Hour 0 on the 12-hour clock is written as 12 with the AM marker.
    EXPECT_EQ(FormatDateTime("hh ampm", EncodeTime(0, 30, 0, 0), American()), "12 AM");
}

TEST(TryStrToDate, FollowsTheShortDateFormat) {
    struct Case {
        const char* text;
        FormatSettings settings;
        bool ok;
        int year, month, day;
    };
    // Two-digit years are expanded: "24" gives 2024 and "99" gives 1999. A day that does not exist
    // (31.02), the wrong separator, an extra or empty field, or a five-digit year are all refused.
    // Under American settings "15/3/2024" fails because 15 is read as the month.
    const Case cases[] = {
        {"15.03.2024", Russian(), true, 2024, 3, 15},
        {"1.2.2024", Russian(), true, 2024, 2, 1},
        {" 01.02.24 ", Russian(), true, 2024, 2, 1},
        {"01.02.99", Russian(), true, 1999, 2, 1},
        {"3/15/2024", American(), true, 2024, 3, 15},
        {"15/3/2024", American(), false, 0, 0, 0},
        {"31.02.2024", Russian(), false, 0, 0, 0},
        {"15-03-2024", Russian(), false, 0, 0, 0},
        {"15.03.2024.1", Russian(), false, 0, 0, 0},
        {"15..2024", Russian(), false, 0, 0, 0},
        {"", Russian(), false, 0, 0, 0},
        {"15", Russian(), false, 0, 0, 0},
        {"2024", Russian(), false, 0, 0, 0},
        {"15.03.20245", Russian(), false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // -3 is a sentinel: a failed parse must leave the output as it was.
        TDateTime value = -3;
        EXPECT_EQ(TryStrToDate(c.text, value, c.settings), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, EncodeDate(c.year, c.month, c.day));
        } else {
            EXPECT_EQ(value, -3);
        }
    }
}

TEST(TryStrToTime, ReadsHoursMinutesSecondsAndMarkers) {
    struct Case {
        const char* text;
        bool ok;
        int hour, minute, second, ms;
    };
    const Case cases[] = {
        {"14:07", true, 14, 7, 0, 0},
        {"14:07:09", true, 14, 7, 9, 0},
        {"9:05:01.5", true, 9, 5, 1, 500},
        {"9:05:01.045", true, 9, 5, 1, 45},
        {"2:07:09 PM", true, 14, 7, 9, 0},
        {"12:00 am", true, 0, 0, 0, 0},
        {"12:00 PM", true, 12, 0, 0, 0},
        {"13:00 PM", false, 0, 0, 0, 0},
        {"24:00", false, 0, 0, 0, 0},
        {"10:60", false, 0, 0, 0, 0},
        {"10", false, 0, 0, 0, 0},
        {"10:", false, 0, 0, 0, 0},
        {"10:00:00.1234", false, 0, 0, 0, 0},
        {"10:00 xx", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TDateTime value = -3;
        // The fraction is read as decimal seconds, so ".5" is 500 ms and ".045" is 45 ms, while
        // four fraction digits are refused. With a marker the hour must be 1 to 12, and "12 am" is
        // midnight.
        EXPECT_EQ(TryStrToTime(c.text, value, American()), c.ok);
        EXPECT_EQ(value, c.ok ? EncodeTime(c.hour, c.minute, c.second, c.ms) : -3);
    }
}

} // namespace
