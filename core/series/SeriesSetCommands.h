#pragma once

namespace kalvoris {

class TSerieFunctionSet;
class TTimeSeriesSet;
class TradingStructure;
class CriticalSection;
class MainWindowServices;
struct ProjectSettings;

// What the whole-set operations work on: the open project's series and indicators, its settings
// and the chart the services hand out.
struct SeriesContext {
    TTimeSeriesSet& Series;
    TSerieFunctionSet& Functions;
    ProjectSettings& Settings;
    MainWindowServices& Services;
};

// Whole-set operations of the main window on the series set, run on the main thread.

// Empties every series and the axis with their chart series, returns the chart window to the
// first point and the bar-change counters to 0, and redraws the chart.
void ResetData(const kalvoris::SeriesContext& context);
// Refills every chart series from the data, from FirstChartIndex on, with the chart's repainting
// off; the data is read under seriesLock (SeriesLock).
void RebuildChartSeries(const kalvoris::SeriesContext& context,
                        kalvoris::CriticalSection& seriesLock);
// Recomputes the spread series from the legs' own series, then every indicator over all points,
// then the chart. The caller holds seriesLock and has checked that every leg collects data;
// returns false, changing nothing, when a leg has no series group after all.
bool RecomputeSpread(const kalvoris::SeriesContext& context, const TradingStructure& structure,
                     kalvoris::CriticalSection& seriesLock);

} // namespace kalvoris
