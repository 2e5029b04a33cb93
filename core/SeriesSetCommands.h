#pragma once

namespace kalvoris {
class CriticalSection;
}

// Whole-set operations of the main window on SeriesSet, run on the main thread.

// Empties every series and the axis with their chart series, returns the chart window to the
// first point and the bar-change counters to 0, and redraws the chart.
void ResetData();
// Refills every chart series from the data, from FirstChartIndex on, with the chart's repainting
// off; the data is read under seriesLock (SeriesLock).
void RebuildChartSeries(kalvoris::CriticalSection& seriesLock);
