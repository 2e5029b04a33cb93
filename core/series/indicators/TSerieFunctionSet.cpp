/*
 * Runs list-wide operations over the indicators in list order, skipping null slots. Recalculate
 * carries a recomputation forward through every later indicator that reads a changed output.
 * RemoveChartFunction removes an indicator together with its readers, its chart lines, its output
 * group and the menu items at the same position. It uses removalsUnderWay_ to stop a cycle of
 * inputs from recursing without end.
 */
#include "core/series/indicators/TSerieFunctionSet.h"

#include "core/series/TTimeSeriesSet.h"
#include "core/services/ChartMenu.h"
#include "core/services/MainWindowServices.h"
#include "core/services/SeriesChart.h"

#include <algorithm>
#include <vector>

namespace kalvoris {

void TSerieFunctionSet::CalculateRange(int last, bool addChartPoints) {
    for (int i = 0; i < Count; ++i) {
        if (Items[i])
            Items[i]->CalculateRange(last, addChartPoints);
    }
}

void TSerieFunctionSet::RecalculateAll(bool refillChart) {
    for (int i = 0; i < Count; ++i) {
        if (Items[i])
            Items[i]->RecalculateAll(refillChart);
    }
}

void TSerieFunctionSet::CalculateLast() {
    for (int i = 0; i < Count; ++i) {
        if (Items[i])
            Items[i]->CalculateLast();
    }
}

void TSerieFunctionSet::Recalculate(int index, bool refillChart) {
    if (index < 0 || index >= Count || !Items[index])
        return;
    Items[index]->RecalculateAll(refillChart);
    // Outputs whose values just changed; an indicator reading any of them is stale too, also
    // when it reads them through another recomputed indicator.
    std::vector<const TTimeSerie*> changed;
    auto addOutputs = [&changed](const TSerieFunction* f) {
        for (int k = 0; k < f->Outputs.Count; ++k) {
            if (f->Outputs.Items[k] && f->Outputs.Items[k]->Serie)
                changed.push_back(f->Outputs.Items[k]->Serie);
        }
    };
    addOutputs(Items[index]);
    // Only later indicators are checked, since an indicator only feeds later ones. For example,
    // recomputing index 2 makes index 4 stale if 4 reads an output of 2. Index 6 is then stale too
    // if it reads an output of 4, because the outputs of 4 have joined changed.
    for (int j = index + 1; j < Count; ++j) {
        TSerieFunction* f = Items[j];
        if (!f)
            continue;
        bool stale = false;
        for (const TTimeSerie* serie : changed) {
            if (f->FeedsOn(serie)) {
                stale = true;
                break;
            }
        }
        if (!stale)
            continue;
        f->RecalculateAll(refillChart);
        addOutputs(f);
    }
}

int TSerieFunctionSet::IndexOfSerie(const TTimeSerie* serie) const {
    if (!serie)
        return -1;
    for (int i = 0; i < Count; ++i) {
        const TSerieFunction* f = Items[i];
        if (!f)
            continue;
        for (int k = 0; k < f->Outputs.Count; ++k) {
            if (f->Outputs.Items[k] && f->Outputs.Items[k]->Serie == serie)
                return i;
        }
    }
    return -1;
}

TSerieFunction* FindSerieFunction(const std::string& name, const TSerieFunctionSet& prototypes) {
    for (int i = 0; i < prototypes.Count; ++i) {
        const TSerieFunction* f = prototypes.Items[i];
        if (f && f->Name == name)
            return f->Clone();
    }
    return nullptr;
}

// Out-of-range indices are ignored, and a menu left with no items is disabled.
static void RemoveMenuItem(ChartMenu* menu, int index) {
    if (!menu || index < 0 || index >= menu->ItemCount())
        return;
    menu->DeleteItem(index);
    if (menu->ItemCount() == 0)
        menu->SetEnabled(false);
}

int TSerieFunctionSet::IndexOf(const TSerieFunction* f) const {
    for (int i = 0; i < Count; ++i) {
        if (Items[i] == f)
            return i;
    }
    return -1;
}

int TSerieFunctionSet::IndexOfReader(const TTimeSerie* serie) const {
    for (int j = 0; j < Count; ++j) {
        const TSerieFunction* f = Items[j];
        if (!f || !f->FeedsOn(serie))
            continue;
        if (std::find(removalsUnderWay_.begin(), removalsUnderWay_.end(), f) ==
            removalsUnderWay_.end())
            return j;
    }
    return -1;
}

void TSerieFunctionSet::RemoveChartFunction(int index, TTimeSeriesSet& series,
                                            kalvoris::MainWindowServices& services) {
    if (index < 0 || index >= Count)
        return;
    TSerieFunction* f = Items[index];
    if (f) {
        removalsUnderWay_.push_back(f);
        for (int k = 0; k < f->Outputs.Count; ++k) {
            TOutputParam* out = f->Outputs.Items[k];
            if (!out)
                continue;
            // Readers go first. Normally they come later in the list, but an edited indicator
            // may read a later one's output: it must not keep a pointer to a deleted series.
            for (int j = IndexOfReader(out->Serie); j >= 0; j = IndexOfReader(out->Serie))
                RemoveChartFunction(j, series, services);
            if (out->Serie && out->Serie->ChartSeries) {
                ChartLineSeries* chart = out->Serie->ChartSeries;
                // The series drops its pointer first, so it holds no pointer to a line the chart
                // is removing.
                out->Serie->ChartSeries = nullptr;
                if (SeriesChart* mainChart = services.Chart())
                    mainChart->RemoveSeries(chart);
            }
        }
        // f leaves the guard only after all of its readers are gone.
        removalsUnderWay_.pop_back();
        const int group = series.IndexOfGroup(f->OutputGroup);
        if (group >= 0)
            series.Groups.DeleteRange(group, group);
        // Removing readers that sat earlier in the list moves f down, so its position is looked up
        // again. If f was at 5 and a reader at 3 was removed, f is now at 4.
        index = IndexOf(f);
    }
    // The menus hold one item per list position, so the same index removes them. A null slot still
    // removes its slot and its menu items.
    DeleteRange(index, index);
    RemoveMenuItem(services.EditChartMenu(), index);
    RemoveMenuItem(services.RemoveChartMenu(), index);
}

} // namespace kalvoris
