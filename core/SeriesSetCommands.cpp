/*
 * Both commands work on the global SeriesSet and MainChart, and both do nothing to the chart while
 * MainChart is null. ForEachSerie walks every group and every series in it, skipping null entries.
 * ResetData clears the data and counters. RebuildChartSeries first empties every chart series,
 * then refills them from the data while holding seriesLock.
 */
#include "core/SeriesSetCommands.h"

#include "core/ChartLineSeries.h"
#include "core/SeriesChart.h"
#include "core/TTimeSeriesSet.h"
#include "platform/CriticalSection.h"

#include <mutex>

namespace {

// Visits each non-null series by reference, group by group in index order.
template <typename Visit> void ForEachSerie(Visit visit) {
    for (int g = 0; g < SeriesSet.Groups.Count; ++g) {
        TMultiTimeSerie* group = SeriesSet.Groups.Items[g];
        if (!group)
            continue;
        for (int s = 0; s < group->Series.Count; ++s) {
            if (group->Series.Items[s])
                visit(*group->Series.Items[s]);
        }
    }
}

} // namespace

void ResetData() {
    SeriesSet.Clear(true);
    SeriesSet.FirstChartIndex = 0;
    // The bar-change counters start again from zero along with the emptied data.
    DateChangeCount = 0;
    HourChangeCount = 0;
    MinuteChangeCount = 0;
    SecondChangeCount = 0;
    if (MainChart)
        MainChart->Refresh();
}

void RebuildChartSeries(kalvoris::CriticalSection& seriesLock) {
    // Repainting is off while points are cleared and added, then turned back on with a single
    // Refresh at the end.
    if (MainChart)
        MainChart->SetAutoRepaint(false);
    ForEachSerie([](TTimeSerie& serie) {
        if (serie.ChartSeries)
            serie.ChartSeries->Clear();
    });
    {
        std::lock_guard<kalvoris::CriticalSection> lock(seriesLock);
        const TTimeSerie* spreadBid = SeriesSet.BidSerie();
        // A negative FirstChartIndex is treated as 0.
        const int first = SeriesSet.FirstChartIndex < 0 ? 0 : SeriesSet.FirstChartIndex;
        ForEachSerie([&](TTimeSerie& serie) {
            ChartLineSeries* chart = serie.ChartSeries;
            if (!chart)
                return;
            for (int i = first; i < serie.Count(); ++i) {
                const double value = serie.Data.Items[i];
                if (value != MissingValue) {
                    // The x coordinate of each point is its index in the series.
                    chart->AddPoint(i, value);
                    continue;
                }
                // The gap sits on the spread line so the axis range does not jump.
                const double gapAt = spreadBid ? spreadBid->ValueAt(i) : MissingValue;
                // With no bid series, or a missing bid at this index, the gap point is placed at
                // 0.
                chart->AddNullPoint(i, gapAt != MissingValue ? gapAt : 0);
            }
        });
    }
    if (MainChart) {
        MainChart->SetAutoRepaint(true);
        MainChart->Refresh();
    }
}
