#pragma once

// The market-data thread. Its bar arithmetic is here so far: the thread itself, its quote
// handlers and the QUIK table handlers follow the legs of the trading structure.
class DDEUpdateThread {
public:
    // Whether a point at (newTime, newDate) starts a new bar of timeFrame minutes after the last
    // point at (lastTime, lastDate): 1 a new bar, 0 the same bar, -1 an earlier point. Times are
    // HHMMSS.mmm codes, dates YYYYMMDD codes.
    static int CompareBarTime(int timeFrame, double lastTime, int lastDate, double newTime,
                              int newDate);

    // The start of the bar of timeFrame minutes that holds (date, time): date and time codes,
    // milliseconds dropped. Both 0 for a time frame that is not offered.
    static void AlignToBar(int timeFrame, int date, double time, int& barDate, int& barTime);
};
