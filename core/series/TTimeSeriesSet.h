#pragma once

#include "core/base/DynArray.h"
#include "core/base/DynArrayRef.h"
#include "core/series/TMultiTimeSerie.h"

#include <string>
#include <vector>

namespace kalvoris {

class ChartLineSeries;

// All price history of a project: a common date and time axis and the groups of series on it.
class TTimeSeriesSet {
public:
    DynArrayRef<TMultiTimeSerie> Groups;
    DynArray<double> Dates; // YYYYMMDD per point
    DynArray<double> Times; // HHMMSS.mmm per point
    int TimeFrame = 1;      // minutes per bar, 0 = every quote is a point
    int FirstChartIndex = 0;

    // How often consecutive points changed day, hour, minute and second; the chart's bottom axis
    // picks its label granularity from them.
    int DateChangeCount = 0;
    int HourChangeCount = 0;
    int MinuteChangeCount = 0;
    int SecondChangeCount = 0;

    TTimeSeriesSet() = default;
    TTimeSeriesSet(const TTimeSeriesSet&) = delete;
    TTimeSeriesSet& operator=(const TTimeSeriesSet&) = delete;

    // The spread series: first series of groups 0 and 1; null while they do not exist.
    TTimeSerie* BidSerie() const;
    TTimeSerie* OfferSerie() const;

    TTimeSerie* FindSerie(const std::string& name) const;
    TTimeSerie* FindByChartSeries(const ChartLineSeries* chartSeries) const;
    int IndexOfGroup(const TMultiTimeSerie* group) const;
    int VisibleSerieIndex(const TTimeSerie* serie) const;
    // Every series of the visible groups, group by group.
    std::vector<TTimeSerie*> VisibleSeries() const;
    // Index of the first point at or after (date, time) among points 0 .. limit; -1 when the
    // target lies before the first point.
    int FindTimeIndex(int date, double time, int limit) const;
    // Empties the axis and every series, and with withChart every attached chart series.
    int Clear(bool withChart);
    // Counts the change from one point to the next; times are HHMMSS.
    void CountBarChanges(int prevDate, int prevTime, int date, int time);
    // All four change counters set to count.
    void SetBarChanges(int count);

private:
    TTimeSerie* FirstSerieOf(int group) const;
};

} // namespace kalvoris
