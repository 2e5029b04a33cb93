#pragma once

#include "core/services/ChartLineSeries.h"

namespace kalvoris {

class ChartSeries;

// A line of the main chart as the series model sees it: a ChartSeries of the chart widget.
class ChartLineFacet : public ChartLineSeries {
public:
    // cleared: called when the line is emptied (the data behind it starts afresh).
    explicit ChartLineFacet(ChartSeries* line, void (*cleared)(void*) = nullptr,
                            void* context = nullptr)
        : line_(line), cleared_(cleared), context_(context) {}

    void Clear() override;
    void AddPoint(double x, double y) override;
    void AddNullPoint(double x, double y) override;
    void DeleteFirst(int count) override;
    int PointCount() const override;
    std::uint32_t Color() const override;
    void SetColor(std::uint32_t color) override;
    void SetTitle(const std::string& title) override;

    ChartSeries* Line() const { return line_; }

private:
    ChartSeries* line_;
    void (*cleared_)(void*);
    void* context_;
};

} // namespace kalvoris
