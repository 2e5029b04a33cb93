#pragma once

#include <cstdint>
#include <string>

namespace kalvoris {

// One line series of the chart as the series model sees it. The chart owns it; the data side
// only adds and clears points. X is the point's index in the series data.
class ChartLineSeries {
public:
    virtual ~ChartLineSeries() = default;

    virtual void Clear() = 0;
    // A point in the chart's automatic colour with an empty label.
    virtual void AddPoint(double x, double y) = 0;
    // A point the chart draws as a gap; y only places it on the axis.
    virtual void AddNullPoint(double x, double y) = 0;
    // Drops the first count points (the chart window moved on).
    virtual void DeleteFirst(int count) = 0;
    virtual int PointCount() const = 0;
    // The line's colour as 00BBGGRR: the one set, else the one the chart picked for it.
    virtual std::uint32_t Color() const = 0;
    virtual void SetColor(std::uint32_t color) = 0;
    // The text the legend shows for the line.
    virtual void SetTitle(const std::string& title) = 0;
};

} // namespace kalvoris
