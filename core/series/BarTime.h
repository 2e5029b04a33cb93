#pragma once

namespace kalvoris {

// Bars of a time frame in minutes (0: every quote is a point; 1 to 1440 intraday; 10080 a week;
// 43200 a month) over date codes YYYYMMDD and time codes HHMMSS.mmm. A frame that is not offered
// makes bars of its minutes counted from midnight, or a day's bars when it is a day or longer.

// Whether a point at (newTime, newDate) starts a new bar of timeFrame minutes after the last
// point at (lastTime, lastDate): 1 a new bar, 0 the same bar, -1 an earlier point. Times are
// HHMMSS.mmm codes, dates YYYYMMDD codes.
int CompareBarTime(int timeFrame, double lastTime, int lastDate, double newTime, int newDate);

// The start of the bar of timeFrame minutes that holds (date, time): date and time codes,
// milliseconds dropped. Both 0 for a time frame of 0 or less.
void AlignToBar(int timeFrame, int date, double time, int& barDate, int& barTime);

} // namespace kalvoris
