/*
 * Holds a project's common date and time axis with its groups of series, and answers lookups over
 * them. It finds series by name, by attached chart series, by group slot and by position among the
 * visible series, and finds the index of a time on the axis. Lookups walk the groups in slot order
 * and skip empty slots, so the first match wins. Clear empties the data but keeps the groups. The
 * change counters are fed one pair of consecutive points at a time.
 */
#include "core/series/TTimeSeriesSet.h"

#include "core/services/ChartLineSeries.h"

#include <algorithm>

namespace kalvoris {

namespace {

// The first serie, in group order, for which match holds; empty slots are passed over.
template <class Match>
TTimeSerie* FirstSerieWhere(const DynArrayRef<TMultiTimeSerie>& groups, Match match) {
    // Slot order decides which serie is returned when several match, for example two series with
    // the same name.
    for (int g = 0; g < groups.Count; ++g) {
        const TMultiTimeSerie* group = groups.Items[g];
        if (!group)
            continue;
        for (int s = 0; s < group->Series.Count; ++s) {
            TTimeSerie* serie = group->Series.Items[s];
            if (serie && match(*serie))
                return serie;
        }
    }
    return nullptr;
}

} // namespace

TTimeSerie* TTimeSeriesSet::FirstSerieOf(int group) const {
    if (group >= Groups.Count || !Groups.Items[group])
        return nullptr;
    const TMultiTimeSerie* g = Groups.Items[group];
    if (g->Series.Count == 0)
        return nullptr;
    return g->Series.Items[0];
}

TTimeSerie* TTimeSeriesSet::BidSerie() const {
    return FirstSerieOf(0);
}

TTimeSerie* TTimeSeriesSet::OfferSerie() const {
    return FirstSerieOf(1);
}

TTimeSerie* TTimeSeriesSet::FindSerie(const std::string& name) const {
    return FirstSerieWhere(Groups, [&](const TTimeSerie& serie) { return serie.Name == name; });
}

TTimeSerie* TTimeSeriesSet::FindByChartSeries(const ChartLineSeries* chartSeries) const {
    // Without this check, a null argument would match the first serie that has no chart series
    // attached.
    if (!chartSeries)
        return nullptr;
    return FirstSerieWhere(
        Groups, [&](const TTimeSerie& serie) { return serie.ChartSeries == chartSeries; });
}

int TTimeSeriesSet::IndexOfGroup(const TMultiTimeSerie* group) const {
    if (!group)
        return -1;
    // Groups are matched by address, not by name.
    for (int g = 0; g < Groups.Count; ++g) {
        if (Groups.Items[g] == group)
            return g;
    }
    return -1;
}

std::vector<TTimeSerie*> TTimeSeriesSet::VisibleSeries() const {
    std::vector<TTimeSerie*> visible;
    for (const TMultiTimeSerie* group : Groups) {
        if (!group || !group->Visible)
            continue;
        for (TTimeSerie* serie : group->Series)
            if (serie)
                visible.push_back(serie);
    }
    return visible;
}

int TTimeSeriesSet::VisibleSerieIndex(const TTimeSerie* serie) const {
    if (!serie)
        return -1;
    // position counts the series of visible groups in slot order; hidden groups, such as the
    // legs', add nothing to it.
    int position = 0;
    for (int g = 0; g < Groups.Count; ++g) {
        const TMultiTimeSerie* group = Groups.Items[g];
        if (!group || !group->Visible)
            continue;
        for (int s = 0; s < group->Series.Count; ++s) {
            if (group->Series.Items[s] == serie)
                return position;
            ++position;
        }
    }
    return -1;
}

int TTimeSeriesSet::FindTimeIndex(int date, double time, int limit) const {
    // The shorter of the two axis arrays bounds the search.
    const int count = std::min(Dates.Count, Times.Count);
    if (count == 0)
        return -1;
    const double d = date;
    auto after = [&](int i) {
        return d > Dates.Items[i] || (d == Dates.Items[i] && time > Times.Items[i]);
    };
    // The target lies strictly before the first point, by date then time.
    if (d < Dates.Items[0] || (d == Dates.Items[0] && time < Times.Items[0]))
        return -1;

    int lo = 0;
    // The search covers points 0 .. min(limit, count - 1). Setting hi = mid - 1 can leave lo on a
    // point before the target, which the final after(lo) test corrects. Example: times 100000,
    // 100100, 100200, 100300 on one date and target 100130. Mid 1 is before the target, so lo
    // becomes 2; mid 2 is after it, so hi becomes 1; after(2) is false, giving 2.
    int hi = std::min(limit, count - 1);
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (after(mid))
            lo = mid + 1;
        else if (d == Dates.Items[mid] && time == Times.Items[mid])
            return mid;
        else
            hi = mid - 1;
    }
    // Once lo reaches limit the result is capped there without testing that point: with limit 1
    // and target 100230, lo stops at 1 and 1 is returned, although point 1 lies before the target.
    if (lo >= limit)
        return lo;
    // A target after every searched point gives lo + 1: for example, 4 for target 100400 on the
    // four points above when limit exceeds 3.
    return after(lo) ? lo + 1 : lo;
}

// The groups and their series stay in place; only their data and the axis are emptied, and the
// chart series only when withChart is set.
int TTimeSeriesSet::Clear(bool withChart) {
    Dates.SetCount(0);
    Times.SetCount(0);
    for (int g = 0; g < Groups.Count; ++g) {
        TMultiTimeSerie* group = Groups.Items[g];
        if (!group)
            continue;
        for (int s = 0; s < group->Series.Count; ++s) {
            TTimeSerie* serie = group->Series.Items[s];
            if (!serie)
                continue;
            serie->Data.SetCount(0);
            if (withChart && serie->ChartSeries)
                serie->ChartSeries->Clear();
        }
    }
    // The returned count includes empty group slots.
    return Groups.Count;
}

void TTimeSeriesSet::CountBarChanges(int prevDate, int prevTime, int date, int time) {
    // A new date counts as a change at every level.
    if (prevDate != date) {
        ++DateChangeCount;
        ++HourChangeCount;
        ++MinuteChangeCount;
        ++SecondChangeCount;
        return;
    }
    // Times are split as HHMMSS: 103059 gives hour 10, minute 30 and second 59.
    const int prevHour = prevTime / 10000, hour = time / 10000;
    const int prevMinute = prevTime / 100 % 100, minute = time / 100 % 100;
    const int prevSecond = prevTime % 100, second = time % 100;
    // A change counts at its own level and every finer one: 103059 to 103100 adds one to the
    // minute and second counters, while two times within the same second add nothing.
    if (prevHour != hour) {
        ++HourChangeCount;
        ++MinuteChangeCount;
        ++SecondChangeCount;
    } else if (prevMinute != minute) {
        ++MinuteChangeCount;
        ++SecondChangeCount;
    } else if (prevSecond != second) {
        ++SecondChangeCount;
    }
}

void TTimeSeriesSet::SetBarChanges(int count) {
    DateChangeCount = HourChangeCount = MinuteChangeCount = SecondChangeCount = count;
}

} // namespace kalvoris
