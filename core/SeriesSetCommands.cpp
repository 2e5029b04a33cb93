#include "core/SeriesSetCommands.h"

#include "core/SeriesChart.h"
#include "core/TTimeSeriesSet.h"

void ResetData() {
    SeriesSet.Clear(true);
    SeriesSet.FirstChartIndex = 0;
    DateChangeCount = 0;
    HourChangeCount = 0;
    MinuteChangeCount = 0;
    SecondChangeCount = 0;
    if (MainChart)
        MainChart->Refresh();
}
