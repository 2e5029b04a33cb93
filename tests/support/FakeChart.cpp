/*
 * Fake series and chart that record what charting code does to them: points, clears, repaint
 * switches, refreshes and removals, optionally into a shared journal of lines.
 */
#include "support/FakeChart.h"

namespace kalvoris {

FakeChartSeries::~FakeChartSeries() = default;

void FakeChartSeries::Clear() {
    Points.clear();
    ++ClearCount;
    if (Journal)
        Journal->push_back("clear " + Name);
}

void FakeChartSeries::AddPoint(double x, double y) {
    Points.push_back({x, y, false});
}

void FakeChartSeries::AddNullPoint(double x, double y) {
    Points.push_back({x, y, true});
}

void FakeChartSeries::DeleteFirst(int count) {
    if (count <= 0)
        return;
    // Dropping every point this way is not counted in ClearCount and is not journaled.
    if (count >= PointCount()) {
        Points.clear();
        return;
    }
    Points.erase(Points.begin(), Points.begin() + count);
}

void FakeSeriesChart::SetAutoRepaint(bool on) {
    AutoRepaint = on;
    if (Journal)
        Journal->push_back(on ? "repaint on" : "repaint off");
}

void FakeSeriesChart::Refresh() {
    ++RefreshCount;
    if (Journal)
        Journal->push_back("refresh");
}

FakeChartSeries* FakeSeriesChart::AddSeries(const std::string& name) {
    // The chart owns the series; the returned pointer stays valid until RemoveSeries erases it.
    Series.push_back(std::make_unique<FakeChartSeries>(Journal, name));
    return Series.back().get();
}

void FakeSeriesChart::RemoveSeries(ChartLineSeries* series) {
    for (auto it = Series.begin(); it != Series.end(); ++it) {
        if (it->get() != series)
            continue;
        Removed.push_back((*it)->Name);
        Series.erase(it);
        return;
    }
    // A series not owned by this chart is recorded under this marker so tests can detect the stray
    // call.
    Removed.push_back("<not on the chart>");
}

ChartLineSeries* FakeSeriesChart::AddLineSeries() {
    static const std::uint32_t palette[] = {0x0000FF, 0x008000, 0xFF0000, 0x00FFFF};
    FakeChartSeries* series = AddSeries("line " + std::to_string(Series.size()));
    // Series.size() - 1 is the new series' index: the first gets palette[0], and the fifth wraps
    // back to palette[0].
    series->LineColor = palette[(Series.size() - 1) % 4];
    return series;
}

} // namespace kalvoris
