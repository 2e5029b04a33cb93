#pragma once

#include "core/base/DynArrayRef.h"
#include "core/series/indicators/TSerieFunction.h"

#include <string>
#include <vector>

namespace kalvoris {

class TTimeSeriesSet;
class MainWindowServices;

// An owning list of indicators, computed in list order: an indicator only feeds later ones.
class TSerieFunctionSet : public DynArrayRef<TSerieFunction> {
public:
    void CalculateRange(int last, bool addChartPoints);
    void RecalculateAll(bool refillChart);
    // Recomputes every indicator's last index after its bar was overwritten.
    void CalculateLast();
    // Recomputes the indicator at index and every later one that depends on it, directly or
    // through other recomputed indicators.
    void Recalculate(int index, bool refillChart);
    // The first indicator with an output writing to serie, or -1.
    int IndexOfSerie(const TTimeSerie* serie) const;
    int IndexOf(const TSerieFunction* f) const;

    // Removes the indicator at index, first the later indicators fed by its outputs, then its
    // chart series, its output group of series and its two menu items.
    void RemoveChartFunction(int index, TTimeSeriesSet& series,
                             kalvoris::MainWindowServices& services);

private:
    // The first indicator other than those being removed that reads serie, or -1.
    int IndexOfReader(const TTimeSerie* serie) const;

    // Indicators whose removal has begun; a cycle of inputs must not remove them twice.
    std::vector<const TSerieFunction*> removalsUnderWay_;
};

// A clone of the first prototype named exactly name, or null.
TSerieFunction* FindSerieFunction(const std::string& name, const TSerieFunctionSet& prototypes);

} // namespace kalvoris
