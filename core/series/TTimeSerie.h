#pragma once

#include "core/base/DynArray.h"

#include "core/base/NumberText.h"

#include <string>
#include <utility>

namespace kalvoris {

class ChartLineSeries;

// One series of reals on the common axis of a TTimeSeriesSet; MissingValue marks a point without
// value.
class TTimeSerie {
public:
    DynArray<double> Data;
    std::string Name;
    // Drawn by this chart series when not null; the chart owns it.
    ChartLineSeries* ChartSeries = nullptr;

    TTimeSerie() = default;
    explicit TTimeSerie(std::string name) : Name(std::move(name)) {}
    TTimeSerie(const TTimeSerie&) = delete;
    TTimeSerie& operator=(const TTimeSerie&) = delete;

    int Count() const { return Data.Count; }
    // The value at index, or the missing value outside the data.
    double ValueAt(int index) const {
        if (index < 0 || index >= Data.Count)
            return MissingValue;
        return Data.Items[index];
    }
};

} // namespace kalvoris
