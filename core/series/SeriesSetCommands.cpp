/*
 * Resets the series set, redraws its chart lines and recomputes the spread from the legs' recorded
 * prices. RecomputeSpread writes both spread series point by point from the short and long legs
 * and recalculates the indicator functions. It then calls RebuildChartSeries, which clears every
 * chart line and refills it from FirstChartIndex under the series lock.
 */
#include "core/series/SeriesSetCommands.h"

#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/ChartLineSeries.h"
#include "core/services/MainWindowServices.h"
#include "core/services/SeriesChart.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "platform/thread/CriticalSection.h"

#include <cmath>
#include <mutex>

namespace kalvoris {

namespace {

template <typename Visit> void ForEachSerie(const TTimeSeriesSet& set, Visit visit) {
    for (int g = 0; g < set.Groups.Count; ++g) {
        TMultiTimeSerie* group = set.Groups.Items[g];
        if (!group)
            continue;
        for (int s = 0; s < group->Series.Count; ++s) {
            // Null groups and series are skipped, so visitors see only real series.
            if (group->Series.Items[s])
                visit(*group->Series.Items[s]);
        }
    }
}

bool IsPrice(double value) {
    // 0 counts as no price, just like MissingValue and NaN.
    return value != 0 && value != MissingValue && !std::isnan(value);
}

// The step-price factor of a leg for recorded prices.
double StepFactor(const TradeInstrument& leg) {
    if (leg.StepPriceMode == 0)
        return 1;
    const double stepPrice = leg.StepPriceMode == 1 ? leg.StepPrice : leg.HistStepPrice;
    // For example, a step price of 12.5 over a MinPriceStep of 0.25 gives 50; a step or price that
    // is not positive falls back to 1.
    if (leg.MinPriceStep > 0 && stepPrice > 0)
        return stepPrice / leg.MinPriceStep;
    return 1;
}

// The leg's bid and offer prices at point i; false when either recorded value is missing or 0.
bool LegPrices(const TradeInstrument& leg, int i, double& bid, double& offer) {
    const TMultiTimeSerie* group = leg.Series;
    const double u = group->Series.Items[0]->ValueAt(i);
    const double w = group->Series.Items[1]->ValueAt(i);
    // Tested before the mid price is formed: the mid of a missing value would pass as a price.
    if (!IsPrice(u) || !IsPrice(w))
        return false;
    // With no share step, both sides take the mid: bid 100 and offer 102 give 101 each.
    if (leg.MinSharesCountStep == 0) {
        bid = offer = (u + w) * 0.5;
    } else {
        bid = u;
        offer = w;
    }
    return true;
}

bool HaveSeries(const DynArray<TradeInstrument*>& legs) {
    for (int k = 0; k < legs.Count; ++k) {
        const TradeInstrument* leg = legs.Items[k];
        // Any leg without both series fails the whole list; an empty list passes.
        if (!leg || !leg->Series || leg->Series->Series.Count < 2 ||
            !leg->Series->Series.Items[0] || !leg->Series->Series.Items[1])
            return false;
    }
    return true;
}

} // namespace

void ResetData(const kalvoris::SeriesContext& context) {
    TTimeSeriesSet& set = context.Series;
    set.Clear(true);
    set.FirstChartIndex = 0;
    set.SetBarChanges(0);
    // The Changes table's rows are taken into the history again from the first one.
    context.Settings.LastRow = -1;
    if (SeriesChart* chart = context.Services.Chart())
        chart->Refresh();
}

void RebuildChartSeries(const kalvoris::SeriesContext& context,
                        kalvoris::CriticalSection& seriesLock) {
    const TTimeSeriesSet& set = context.Series;
    SeriesChart* mainChart = context.Services.Chart();
    if (mainChart)
        mainChart->SetAutoRepaint(false);
    ForEachSerie(set, [](TTimeSerie& serie) {
        if (serie.ChartSeries)
            serie.ChartSeries->Clear();
    });
    {
        // The set's data is read only under the lock; the lines were cleared before taking it.
        std::lock_guard<kalvoris::CriticalSection> lock(seriesLock);
        const TTimeSerie* spreadBid = set.BidSerie();
        // A negative start is read as 0.
        const int first = set.FirstChartIndex < 0 ? 0 : set.FirstChartIndex;
        ForEachSerie(set, [&](TTimeSerie& serie) {
            ChartLineSeries* chart = serie.ChartSeries;
            if (!chart)
                return;
            for (int i = first; i < serie.Count(); ++i) {
                const double value = serie.Data.Items[i];
                if (value != MissingValue) {
                    chart->AddPoint(i, value);
                    continue;
                }
                // The gap sits on the spread line so the axis range does not jump.
                const double gapAt = spreadBid ? spreadBid->ValueAt(i) : MissingValue;
                chart->AddNullPoint(i, gapAt != MissingValue ? gapAt : 0);
            }
        });
    }
    if (mainChart) {
        mainChart->SetAutoRepaint(true);
        mainChart->Refresh();
    }
}

bool RecomputeSpread(const kalvoris::SeriesContext& context, const TradingStructure& structure,
                     kalvoris::CriticalSection& seriesLock) {
    TTimeSerie* spreadBid = context.Series.BidSerie();
    TTimeSerie* spreadOffer = context.Series.OfferSerie();
    const DynArray<TradeInstrument*>& shortLegs = structure.ShortLegs;
    const DynArray<TradeInstrument*>& longLegs = structure.LongLegs;
    // Nothing is written unless both spread series and every leg's two series exist.
    if (!spreadBid || !spreadOffer || !HaveSeries(shortLegs) || !HaveSeries(longLegs))
        return false;
    const int points = spreadBid->Count();
    // The offer series is padded with missing values up to the bid's count, so every point below
    // can be written.
    if (spreadOffer->Count() < points) {
        const int old = spreadOffer->Count();
        spreadOffer->Data.SetCount(points);
        spreadOffer->Data.FillRange(MissingValue, old, points - 1);
    }

    for (int i = 0; i < points; ++i) {
        double bidTotal = 0;
        double offerTotal = 0;
        bool valid = true;
        for (int k = 0; valid && k < shortLegs.Count; ++k) {
            const TradeInstrument& leg = *shortLegs.Items[k];
            double bid = 0, offer = 0;
            // A failed leg ends both loops for this point. Its bid and offer stay 0, so the totals
            // are not changed before the point is marked missing.
            valid = LegPrices(leg, i, bid, offer);
            const double scale = StepFactor(leg) * leg.Weight;
            bidTotal += bid * scale;
            offerTotal += offer * scale;
        }
        for (int k = 0; valid && k < longLegs.Count; ++k) {
            const TradeInstrument& leg = *longLegs.Items[k];
            double bid = 0, offer = 0;
            valid = LegPrices(leg, i, bid, offer);
            const double scale = StepFactor(leg) * leg.Weight;
            // Long legs are subtracted crosswise, their offer from the spread bid and their bid
            // from the spread offer. For example, a short leg at bid 100, offer 101 and a long leg
            // at bid 50, offer 51 with weight 2 give bid 100 - 102 = -2 and offer 101 - 100 = 1.
            bidTotal -= offer * scale;
            offerTotal -= bid * scale;
        }
        spreadBid->Data.Items[i] = valid ? bidTotal : MissingValue;
        spreadOffer->Data.Items[i] = valid ? offerTotal : MissingValue;
    }
    // Indicators are recalculated from the new spread before the chart lines are rebuilt.
    context.Functions.RecalculateAll(false);
    RebuildChartSeries(context, seriesLock);
    return true;
}

} // namespace kalvoris
