#pragma once

#include "core/base/DynArrayRef.h"
#include "core/series/indicators/TSerieFunction.h"

#include <string>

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
};

// One prototype of each indicator, in registration order; only cloned, never computed.
extern TSerieFunctionSet SerieFunctionPrototypes;
// The indicators on the chart, in the order they were added.
extern TSerieFunctionSet ChartFunctions;

// A clone of the first prototype named exactly name, or null.
TSerieFunction* FindSerieFunction(const std::string& name, const TSerieFunctionSet& prototypes);

// Removes the indicator at index of ChartFunctions, first the later indicators fed by its
// outputs, then its chart series, its output group and its two menu items.
void RemoveChartFunction(int index);
