/*
 * Decides bar boundaries and bar starts for the series. Date codes are split into year, month and
 * day and turned into day numbers for weekly work. Time codes are split into hours, minutes and
 * seconds. Each time frame compares or truncates only the parts it bars on.
 */
#include "core/series/BarTime.h"

#include "platform/text/DateTime.h"

#include <cstdint>

namespace kalvoris {

namespace {

void SplitDate(int code, int& y, int& m, int& d) {
    y = code / 10000;
    m = code / 100 % 100;
    d = code % 100;
}

std::int64_t DayNumber(int code) {
    int y, m, d;
    SplitDate(code, y, m, d);
    return DaysFromCivil(y, m, d);
}

int CodeOfDay(std::int64_t days) {
    int y, m, d;
    CivilFromDays(days, y, m, d);
    return y * 10000 + m * 100 + d;
}

// 0 for Monday .. 6 for Sunday; day 0 (30 December 1899) was a Saturday.
int Weekday(std::int64_t days) {
    // The double modulo keeps the result in 0..6 for negative day numbers; for example, day 0
    // gives 5, Saturday.
    return static_cast<int>(((days + 5) % 7 + 7) % 7);
}

// ISO 8601 week number and its year, as one number: the week's Thursday decides both.
std::int64_t IsoWeek(int code) {
    std::int64_t days = DayNumber(code);
    // The Thursday of the same Monday-based week. For example, Friday 20210101 gives Thursday 31
    // December 2020, so the week counts in 2020: 365 days after 1 January, 52 whole weeks, week
    // 53, result 202053.
    std::int64_t thursday = days - Weekday(days) + 3;
    int y, m, d;
    CivilFromDays(thursday, y, m, d);
    std::int64_t week = (thursday - DaysFromCivil(y, 1, 1)) / 7 + 1;
    return static_cast<std::int64_t>(y) * 100 + week;
}

void SplitTime(double code, int& h, int& n, int& s) {
    // The cast drops the milliseconds, so 103712.5 gives 10, 37 and 12.
    int whole = static_cast<int>(code);
    h = whole / 10000;
    n = whole / 100 % 100;
    s = whole % 100;
}

} // namespace

int CompareBarTime(int timeFrame, double lastTime, int lastDate, double newTime, int newDate) {
    if (newDate < lastDate || (newDate == lastDate && newTime < lastTime))
        return -1;
    int h1, n1, s1, h2, n2, s2;
    SplitTime(lastTime, h1, n1, s1);
    SplitTime(newTime, h2, n2, s2);
    switch (timeFrame) {
    case 1:
    case 5:
    case 10:
    case 15:
    case 30:
    case 60:
    case 240:
    case 1440:
        if (newDate > lastDate)
            return 1;
        if (timeFrame == 1)
            return h1 != h2 || n1 != n2 ? 1 : 0;
        if (timeFrame <= 30)
            return h1 != h2 || n1 / timeFrame != n2 / timeFrame ? 1 : 0;
        if (timeFrame == 60)
            return h1 != h2 ? 1 : 0;
        if (timeFrame == 240)
            return h1 / 4 != h2 / 4 ? 1 : 0;
        return 0;
    case 10080: {
        std::int64_t apart = DayNumber(newDate) - DayNumber(lastDate);
        // Points eight or more days apart cannot share a Monday-to-Sunday week.
        if (apart >= 8)
            return 1;
        if (newDate == lastDate)
            return -1;
        return IsoWeek(newDate) != IsoWeek(lastDate) ? 1 : 0;
    }
    case 43200:
        // Dividing by 100 leaves YYYYMM, so 20240131 and 20240201 differ.
        return newDate / 100 != lastDate / 100 ? 1 : 0;
    default:
        // A frame that is not offered (a hand-edited project): bars of its minutes counted from
        // midnight, a day's bars for longer ones, as the offered frames do.
        if (timeFrame <= 0)
            return 0;
        if (newDate > lastDate)
            return 1;
        if (timeFrame >= 1440)
            return 0;
        // For example, with 90 minutes, 01:29 is minute 89, bar 0, and 01:30 is minute 90, bar 1.
        return (h1 * 60 + n1) / timeFrame != (h2 * 60 + n2) / timeFrame ? 1 : 0;
    }
}

void AlignToBar(int timeFrame, int date, double time, int& barDate, int& barTime) {
    int h, n, s;
    SplitTime(time, h, n, s);
    barDate = date;
    switch (timeFrame) {
    case 1:
        barTime = h * 10000 + n * 100;
        return;
    case 5:
    case 10:
    case 15:
    case 30:
        barTime = h * 10000 + n / timeFrame * timeFrame * 100;
        return;
    case 60:
        barTime = h * 10000;
        return;
    case 240:
        barTime = h / 4 * 4 * 10000;
        return;
    case 1440:
        barTime = 0;
        return;
    case 10080: {
        std::int64_t days = DayNumber(date);
        // Steps back to the Monday of the date's week.
        barDate = CodeOfDay(days - Weekday(days));
        barTime = 0;
        return;
    }
    case 43200:
        // For example, 20240315 becomes 20240301.
        barDate = date / 100 * 100 + 1;
        barTime = 0;
        return;
    default:
        if (timeFrame <= 0) {
            barDate = 0;
            barTime = 0;
            return;
        }
        if (timeFrame >= 1440) {
            barTime = 0;
            return;
        }
        const int minute = (h * 60 + n) / timeFrame * timeFrame;
        // For example, with 90 minutes at 10:37, minute 637 truncates to 630, which is 103000.
        barTime = minute / 60 * 10000 + minute % 60 * 100;
    }
}

} // namespace kalvoris
