#pragma once

#include <atomic>

namespace kalvoris {

class TSerieFunctionSet;
class TTimeSeriesSet;
class TradingStructure;
struct ProjectSettings;

// Writes the points of the spread series: the filter a point candidate must pass (its order
// and the trading session), the point itself with the history quotes of the collecting legs,
// the indicators and the chart window. Used by the market-data thread and the QUIK table
// handlers alike; every call but InsideSession is made with SeriesLock held.
class SpreadPointWriter {
public:
    // series: the spread series and the point axis; functions: the indicators on the chart;
    // settings: session, chart window. Each must outlive the writer.
    SpreadPointWriter(TTimeSeriesSet& series, TSerieFunctionSet& functions,
                      const TradingStructure& structure, const ProjectSettings& settings);

    // Whether the last point candidate checked against the trading session lay inside it;
    // the script is woken only for quotes while it holds.
    std::atomic<bool> InSession{false};

    // Whether a time (HHMMSS.mmm) lies in the trading session: the open time counts, the close
    // time does not.
    bool InsideSession(double time) const;
    // The point filter of a quote: false for a point earlier than the last one; otherwise the
    // session test, which also sets InSession. With no point yet every point passes and InSession
    // stays as it is.
    bool AcceptPoint(int date, double time);

    // Appends a point of the spread (and of every collecting leg's history quote) or overwrites
    // the last bar, recomputes the indicators and the bar-change counters; with moveWindow, moves
    // the chart's first point when the chart is full.
    void Append(bool moveWindow, double offer, double bid, double time, int date);
    // The chart window step of Append alone, for a caller that appends many points without
    // moving it.
    void MoveChartWindow();

private:
    TTimeSeriesSet& series_;
    TSerieFunctionSet& functions_;
    const TradingStructure& structure_;
    const ProjectSettings& settings_;
};

} // namespace kalvoris
