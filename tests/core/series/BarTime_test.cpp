/*
 * Checks two bar helpers. CompareBarTime gives 1 when a new quote opens a later bar, 0 when it
 * falls in the last bar, and -1 when it is earlier. AlignToBar gives the date and time a quote's
 * bar starts at. Times are HHMMSS numbers that may carry fractions of a second, and dates are
 * YYYYMMDD. The frames cover minutes, hours, days, weeks (10080), 43200, frames that are not
 * offered, and 0.
 */
#include "core/series/BarTime.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

TEST(CompareBarTime, DecidesNewBarSameBarOrEarlier) {
    struct Case {
        int frame;
        double lastTime;
        int lastDate;
        double newTime;
        int newDate;
        int expected;
    };
    // Worked example for the first row: with frame 5, 10:04:59 lies in the bar from 10:00 and
    // 10:05:00 starts the bar from 10:05, so the result is 1. With frame 43200, Dec 1 and Dec 31
    // share a bar and Jan 1 opens a new one, which is calendar-month behaviour. With frame 7,
    // 10:00 is minute 600 in the bar from 595, and 12:00 (minute 720) is later, so the result is
    // 1. Frame 2880 behaves like daily bars. Frame 0 always gives 0 here.
    const Case cases[] = {
        {5, 100459, 20241216, 100500, 20241216, 1},
        {5, 100500, 20241216, 100959, 20241216, 0},
        {5, 100500, 20241216, 100300, 20241216, -1},
        {5, 235959, 20241216, 0, 20241217, 1},     // a later date
        {5, 100000, 20241216, 90000, 20241217, 1}, // a later date at an earlier hour
        {5, 100000, 20241217, 110000, 20241216, -1},
        {1, 100059.999, 20241216, 100100, 20241216, 1},
        {1, 100000.5, 20241216, 100059.9, 20241216, 0},
        {60, 100000, 20241216, 105959, 20241216, 0},
        {60, 105959, 20241216, 110000, 20241216, 1},
        {240, 120000, 20241216, 155959, 20241216, 0},
        {240, 155959, 20241216, 160000, 20241216, 1},
        {1440, 0, 20241216, 235959, 20241216, 0},
        {1440, 235959, 20241216, 0, 20241217, 1},
        {10080, 100000, 20241213, 100000, 20241216, 1},  // Friday, then Monday
        {10080, 100000, 20241216, 100000, 20241218, 0},  // Monday, then Wednesday
        {10080, 100000, 20241216, 110000, 20241216, -1}, // the same date
        {10080, 100000, 20241229, 100000, 20241230, 1},  // Sunday, then Monday across years
        {10080, 100000, 20241230, 100000, 20250105, 0},  // one ISO week across years
        {10080, 100000, 20241202, 100000, 20241216, 1},  // weeks apart
        {43200, 100000, 20241231, 100000, 20250101, 1},
        {43200, 100000, 20241201, 100000, 20241231, 0},
        // frames that are not offered count their minutes from midnight, or make daily bars
        {2, 100100, 20241216, 100159, 20241216, 0},
        {2, 100159, 20241216, 100200, 20241216, 1},
        {7, 100000, 20241216, 120000, 20241216, 1},
        {7, 100300, 20241216, 100500, 20241216, 0}, // minutes 603 and 605: one bar from 602
        {2880, 100000, 20241216, 230000, 20241216, 0},
        {2880, 230000, 20241216, 10000, 20241217, 1},
        {0, 100000, 20241216, 120000, 20241216, 0},
    };
    // The message prints both points so that a failing row can be found.
    for (const auto& c : cases)
        EXPECT_EQ(CompareBarTime(c.frame, c.lastTime, c.lastDate, c.newTime, c.newDate), c.expected)
            << c.frame << " " << c.lastDate << " " << c.lastTime << " -> " << c.newDate << " "
            << c.newTime;
}

// Examples: frame 15 moves 10:44:31.25 to 10:30:00. Frame 7 moves 10:05 (minute 605) to 10:02,
// since 602 = 86 × 7. Frames of a day or more give time 0. The week frame gives that week's Monday
// and the 43200 frame gives the first of the month. Frame 2880 keeps the date itself, and frame 0
// gives date and time 0.
TEST(AlignToBar, GivesTheStartOfTheBar) {
    struct Case {
        int frame;
        int date;
        double time;
        int barDate;
        int barTime;
    };
    const Case cases[] = {
        {1, 20240315, 104431.25, 20240315, 104400},
        {5, 20240315, 104431.25, 20240315, 104000},
        {15, 20240315, 104431.25, 20240315, 103000},
        {30, 20240315, 105959, 20240315, 103000},
        {60, 20240315, 104431, 20240315, 100000},
        {240, 20240315, 171000, 20240315, 160000},
        {1440, 20240315, 171000, 20240315, 0},
        {10080, 20240315, 171000, 20240311, 0}, // a Friday: its Monday
        {10080, 20240101, 90000, 20240101, 0},  // a Monday
        {10080, 20240107, 90000, 20240101, 0},  // a Sunday
        {43200, 20240315, 171000, 20240301, 0},
        {2, 20240315, 171145, 20240315, 171000},
        {7, 20240315, 100500, 20240315, 100200}, // minute 605: the bar from 602
        {2880, 20240315, 171000, 20240315, 0},
        {0, 20240315, 171000, 0, 0},
    };
    for (const auto& c : cases) {
        // Both outputs start at -1, so a path that writes neither of them fails the checks.
        int d = -1, t = -1;
        AlignToBar(c.frame, c.date, c.time, d, t);
        EXPECT_EQ(d, c.barDate) << c.frame << " " << c.date << " " << c.time;
        EXPECT_EQ(t, c.barTime) << c.frame << " " << c.date << " " << c.time;
    }
}

} // namespace
