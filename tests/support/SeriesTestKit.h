#pragma once

#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunction.h"

#include "core/base/NumberText.h"
#include <initializer_list>
#include <string>
#include <vector>

namespace kalvoris {

// Shorthand for the missing value in tables of expected values.
inline constexpr double NA = MissingValue;

// Appends a group with one empty series per name and returns the group.
TMultiTimeSerie* AddGroup(TTimeSeriesSet& set, const std::string& name,
                          std::initializer_list<const char*> serieNames, bool visible = true);
// Gives the set the spread "Bid" and "Offer" groups (0 and 1) when it has none yet.
void AddSpreadGroups(TTimeSeriesSet& set);

void SetValues(TTimeSerie& serie, const std::vector<double>& values);
std::vector<double> Values(const TTimeSerie& serie);

// Wires an indicator into the set the way the parameter dialog does: DataSet, a visible output
// group named like the indicator, one series per output (named like the output).
void AttachOutputs(TSerieFunction& function, TTimeSeriesSet& set);
// Points the series input at index input to the source.
void SetSource(TSerieFunction& function, int input, TTimeSerie* source);

// A set with the spread groups and one visible source series that indicators read; points are
// pushed or overwritten the way the market-data thread does it.
struct SourceFeed {
    SourceFeed();
    // Outputs, DataSet and input 0 pointed at the source.
    void Attach(TSerieFunction& function);
    void Push(TSerieFunction& function, double value);
    void Overwrite(TSerieFunction& function, double value);

    TTimeSeriesSet Set;
    TTimeSerie* Source = nullptr;
};

// Mean and population standard deviation of the n latest non-missing values at indices up to
// a, or false when there are fewer than n.
bool WindowStats(const std::vector<double>& source, int a, int n, double& mean, double& deviation);

} // namespace kalvoris
