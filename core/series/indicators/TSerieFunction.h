#pragma once

#include "core/base/DynArrayRef.h"
#include "core/series/indicators/TInputParam.h"
#include "core/series/indicators/TOutputParam.h"

#include <string>

namespace kalvoris {

class TTimeSeriesSet;
class TMultiTimeSerie;

// Base of the indicators: named inputs and outputs, computed one bar index at a time.
class TSerieFunction {
public:
    std::string Name;
    DynArrayRef<TInputParam> Inputs;
    DynArrayRef<TOutputParam> Outputs;
    TTimeSeriesSet* DataSet = nullptr;      // not owned
    TMultiTimeSerie* OutputGroup = nullptr; // not owned

    TSerieFunction() = default;
    TSerieFunction(const TSerieFunction&) = delete;
    TSerieFunction& operator=(const TSerieFunction&) = delete;

    virtual TSerieFunction* Clone() const = 0;
    // Sets every output's Value (and PrevValue) for the bar at index.
    virtual void Calculate(int index) = 0;
    virtual ~TSerieFunction() = default;

    void CopyFrom(const TSerieFunction& other);
    bool InputsEqual(const TSerieFunction& other) const;
    // Extends the outputs up to index last; the indices already computed stay.
    void CalculateRange(int last, bool addChartPoints);
    // Recomputes every index of the output series.
    void RecalculateAll(bool refillChart);
    // Recomputes the last index in place (its bar was overwritten); no chart point.
    void CalculateLast();

    // Length of the first output's series; the number of indices computed.
    int ComputedCount() const;
    bool FeedsOn(const TTimeSerie* serie) const;

protected:
    void AddInput(const char* name, int kind, double value);
    void AddOutput(const char* name, const char* id);
    // The value of series input k at index; missing outside the series or without a source.
    double SourceValue(int input, int index) const;
    TTimeSerie* Source(int input) const;
    // An integer input truncated toward zero, at least 1.
    int PeriodOf(int input) const;
    double InputValue(int input) const;
    // Output k's series value at index; missing outside it.
    double OutputAt(int output, int index) const;

private:
    void StoreIndex(int index, bool addChartPoints);
    void GrowOutputs(int count);
};

} // namespace kalvoris
