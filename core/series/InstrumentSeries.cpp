/*
 * Keeps each leg's hidden bid and offer series group in step with the leg's CollectData. A value
 * of 1 gets a group, 0 loses it, and other values leave it as it is.
 */
#include "core/series/InstrumentSeries.h"

#include "core/series/TTimeSeriesSet.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"

namespace kalvoris {

void CreateInstrumentSeries(TTimeSeriesSet& set, TradeInstrument* leg) {
    if (!leg || leg->CollectData != 1 || leg->Series)
        return;
    auto* group = new TMultiTimeSerie(&set);
    group->Name = leg->SecCode;
    group->Visible = false;
    // Bid is series 0 and Offer series 1, the order the spread's price reads rely on.
    group->Series.Append(new TTimeSerie(leg->SecCode + " Bid"));
    group->Series.Append(new TTimeSerie(leg->SecCode + " Offer"));
    set.Groups.Append(group);
    leg->Series = group;
}

void RemoveInstrumentSeries(TTimeSeriesSet& set, TradeInstrument* leg) {
    if (!leg || !leg->Series)
        return;
    const int group = set.IndexOfGroup(leg->Series);
    if (group >= 0)
        set.Groups.DeleteRange(group, group);
    // Cleared even when the set no longer holds the group.
    leg->Series = nullptr;
}

void SyncInstrumentSeries(TTimeSeriesSet& set, TradingStructure& structure) {
    const TTimeSerie* bid = set.BidSerie();
    // Without a spread bid series, the point count comes from the dates.
    const int points = bid ? bid->Count() : set.Dates.Count;
    DynArrayRef<TradeInstrument>& legs = structure.Instruments;
    for (int i = 0; i < legs.Count; ++i) {
        TradeInstrument* leg = legs.Items[i];
        if (!leg)
            continue;
        if (leg->CollectData == 0) {
            RemoveInstrumentSeries(set, leg);
            continue;
        }
        if (leg->CollectData != 1 || leg->Series)
            continue;
        CreateInstrumentSeries(set, leg);
        for (int s = 0; s < leg->Series->Series.Count; ++s) {
            DynArray<double>& data = leg->Series->Series.Items[s]->Data;
            data.SetCount(points);
            // Missing values keep the new series aligned with the points already recorded.
            data.Fill(MissingValue);
        }
    }
}

} // namespace kalvoris
