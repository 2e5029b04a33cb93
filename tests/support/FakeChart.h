#pragma once

#include "core/services/ChartLineSeries.h"
#include "core/services/ChartMenu.h"
#include "core/services/SeriesChart.h"

#include <memory>
#include <string>
#include <vector>

namespace kalvoris {

// A chart series that records its points; null points keep their y for checking the gap's place.
class FakeChartSeries : public ChartLineSeries {
public:
    struct Point {
        double x;
        double y;
        bool null;
    };

    explicit FakeChartSeries(std::vector<std::string>* journal = nullptr, std::string name = {})
        : Journal(journal), Name(std::move(name)) {}
    ~FakeChartSeries() override;

    void Clear() override;
    void AddPoint(double x, double y) override;
    void AddNullPoint(double x, double y) override;
    void DeleteFirst(int count) override;
    int PointCount() const override { return static_cast<int>(Points.size()); }
    std::uint32_t Color() const override { return LineColor; }
    void SetColor(std::uint32_t color) override { LineColor = color; }
    void SetTitle(const std::string& title) override { Title = title; }

    std::vector<Point> Points;
    int ClearCount = 0;
    std::vector<std::string>* Journal;
    std::string Name;
    std::uint32_t LineColor = 0;
    std::string Title;
};

// The chart: owns its series and records repaint switches, refreshes and removed series.
class FakeSeriesChart : public SeriesChart {
public:
    explicit FakeSeriesChart(std::vector<std::string>* journal = nullptr) : Journal(journal) {}

    FakeChartSeries* AddSeries(const std::string& name);

    void SetAutoRepaint(bool on) override;
    void Refresh() override;
    void RemoveSeries(ChartLineSeries* series) override;
    // Picks the colours of a small palette in turn, as the chart does.
    ChartLineSeries* AddLineSeries() override;

    bool AutoRepaint = true;
    int RefreshCount = 0;
    std::vector<std::unique_ptr<FakeChartSeries>> Series;
    std::vector<std::string> Removed; // names of the removed series
    std::vector<std::string>* Journal;
};

// A submenu with named items.
class FakeChartMenu : public ChartMenu {
public:
    int ItemCount() const override { return static_cast<int>(Items.size()); }
    void AddItem(const std::string& name, const std::string& caption) override {
        Items.push_back(name);
        Captions.push_back(caption);
    }
    void DeleteItem(int index) override {
        Items.erase(Items.begin() + index);
        if (index < static_cast<int>(Captions.size()))
            Captions.erase(Captions.begin() + index);
    }
    void SetEnabled(bool enabled) override { Enabled = enabled; }

    std::vector<std::string> Items;
    std::vector<std::string> Captions;
    bool Enabled = true;
};

} // namespace kalvoris
