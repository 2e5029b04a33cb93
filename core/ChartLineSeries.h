#pragma once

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
};
