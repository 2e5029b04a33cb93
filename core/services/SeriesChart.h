#pragma once

namespace kalvoris {

class ChartLineSeries;

// The main chart as the series model and the indicators see it.
class SeriesChart {
public:
    virtual ~SeriesChart() = default;

    // While off, added points are not drawn one by one.
    virtual void SetAutoRepaint(bool on) = 0;
    // Redraws the chart from its series now.
    virtual void Refresh() = 0;
    // Takes the series off the chart and deletes it.
    virtual void RemoveSeries(ChartLineSeries* series) = 0;
    // A new line for an indicator output, owned by the chart: gaps drawn at null points, X values
    // in any order, the hand cursor over it, a colour picked by the chart.
    virtual ChartLineSeries* AddLineSeries() = 0;
};

} // namespace kalvoris
