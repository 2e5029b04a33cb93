/*
 * Builds series sets and indicator wiring for indicator tests, and computes the expected window
 * statistics. AddGroup and AttachOutputs create groups and series with new and append them to the
 * set. SourceFeed puts the spread groups first and a source group after them, then feeds that one
 * source series into an attached function a point at a time. WindowStats recomputes, over a plain
 * vector, the mean and deviation an indicator is checked against.
 */
#include "support/SeriesTestKit.h"

#include <cmath>

namespace kalvoris {

TMultiTimeSerie* AddGroup(TTimeSeriesSet& set, const std::string& name,
                          std::initializer_list<const char*> serieNames, bool visible) {
    auto* group = new TMultiTimeSerie(&set);
    group->Name = name;
    group->Visible = visible;
    for (const char* serieName : serieNames)
        group->Series.Append(new TTimeSerie(serieName));
    set.Groups.Append(group);
    return group;
}

void AddSpreadGroups(TTimeSeriesSet& set) {
    // Any set with two or more groups counts as already having them; the groups' names are not
    // checked.
    if (set.Groups.Count >= 2)
        return;
    AddGroup(set, "", {"Bid"});
    AddGroup(set, "", {"Offer"});
}

void SetValues(TTimeSerie& serie, const std::vector<double>& values) {
    // The series is resized to the vector's length before the items are written, so an empty
    // vector leaves an empty series.
    serie.Data.SetCount(static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        serie.Data.Items[i] = values[i];
}

std::vector<double> Values(const TTimeSerie& serie) {
    return std::vector<double>(serie.Data.Items, serie.Data.Items + serie.Data.Count);
}

void AttachOutputs(TSerieFunction& function, TTimeSeriesSet& set) {
    function.DataSet = &set;
    auto* group = new TMultiTimeSerie(&set);
    group->Name = function.Name;
    for (int k = 0; k < function.Outputs.Count; ++k) {
        // Each output gets its own series and keeps a pointer to it, so the function writes
        // straight into the group's series.
        auto* serie = new TTimeSerie(function.Outputs.Items[k]->Name);
        group->Series.Append(serie);
        function.Outputs.Items[k]->Serie = serie;
    }
    set.Groups.Append(group);
    function.OutputGroup = group;
}

void SetSource(TSerieFunction& function, int input, TTimeSerie* source) {
    function.Inputs.Items[input]->SourceRef = source;
}

SourceFeed::SourceFeed() {
    AddSpreadGroups(Set);
    // With the spread groups first, Bid and Offer sit at 0 and 1, and the source group lands at 2.
    Source = AddGroup(Set, "Source", {"Source"})->Series.Items[0];
}

void SourceFeed::Attach(TSerieFunction& function) {
    AttachOutputs(function, Set);
    SetSource(function, 0, Source);
}

void SourceFeed::Push(TSerieFunction& function, double value) {
    Source->Data.Push(value);
    // Only the newly pushed last index is recalculated; after the third push, for example, that is
    // index 2.
    function.CalculateRange(Source->Count() - 1, false);
}

void SourceFeed::Overwrite(TSerieFunction& function, double value) {
    // This overwrites the last point in place, so at least one point must have been pushed before.
    Source->Data.Items[Source->Count() - 1] = value;
    function.CalculateLast();
}

bool WindowStats(const std::vector<double>& source, int a, int n, double& mean, double& deviation) {
    std::vector<double> window;
    // The loop walks back from a and skips NA until it has n values. For example, source
    // {1,NA,3,5} with a=3 and n=2 takes 5 and 3, giving mean 4 and deviation 1.
    for (int k = a; k >= 0 && static_cast<int>(window.size()) < n; --k) {
        if (source[k] != NA)
            window.push_back(source[k]);
    }
    if (static_cast<int>(window.size()) < n)
        return false;
    double sum = 0;
    for (double v : window)
        sum += v;
    mean = sum / n;
    double squares = 0;
    for (double v : window)
        squares += (v - mean) * (v - mean);
    deviation = std::sqrt(squares / n);
    return true;
}

} // namespace kalvoris
