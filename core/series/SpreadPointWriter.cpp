/*
 * Turns accepted quotes into points of the spread series. AcceptPoint checks a quote's order
 * against the last point on the axis and then the trading session. Append then either adds a bar
 * or overwrites the last one, and writes the spread and each collecting leg's history quotes at
 * that same index. It also brings the indicators and the bar-change counters up to date, and can
 * move the chart window. All of these read and change the shared TTimeSeriesSet axis.
 */
#include "core/series/SpreadPointWriter.h"

#include "core/base/NumberText.h"
#include "core/series/BarTime.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/TradingStructure.h"

#include <algorithm>

namespace kalvoris {

namespace {

// Writes value at index, first filling a series that fell behind the axis with missing values.
void SetAt(DynArray<double>& data, int index, double value) {
    if (index < 0)
        return;
    // A series shorter than the axis (say 3 values while index is 5) is grown to index + 1, and
    // the gap from its old end is filled with MissingValue, so its values stay aligned with Dates
    // and Times.
    if (data.Count <= index) {
        int from = data.Count;
        data.SetCount(index + 1);
        data.FillRange(MissingValue, from, index);
    }
    data.Items[index] = value;
}

} // namespace

SpreadPointWriter::SpreadPointWriter(TTimeSeriesSet& series, TSerieFunctionSet& functions,
                                     const TradingStructure& structure,
                                     const ProjectSettings& settings)
    : series_(series), functions_(functions), structure_(structure), settings_(settings) {}

bool SpreadPointWriter::InsideSession(double time) const {
    return settings_.SessionOpenTime <= time && time < settings_.SessionCloseTime;
}

bool SpreadPointWriter::AcceptPoint(int date, double time) {
    const int count = series_.Dates.Count;
    if (count == 0)
        return true;
    const double lastDate = series_.Dates.Items[count - 1],
                 lastTime = series_.Times.Items[count - 1];
    // Order is by date first, then time; a quote with the same date and time as the last point is
    // not rejected here and goes on to the session test.
    if (date < lastDate || (date == lastDate && time < lastTime))
        return false;
    const bool inside = InsideSession(time);
    InSession = inside;
    return inside;
}

void SpreadPointWriter::Append(bool moveWindow, double offer, double bid, double time, int date) {
    TTimeSeriesSet& set = series_;
    TTimeSerie* bidSerie = set.BidSerie();
    TTimeSerie* offerSerie = set.OfferSerie();
    if (!bidSerie || !offerSerie)
        return;
    const int count = set.Dates.Count;
    bool newBar = true;
    // With TimeFrame 0, or on an empty axis, every quote opens a new point; otherwise a
    // CompareBarTime result of 1 means a later bar, and any other result overwrites the last bar
    // at index count - 1.
    if (set.TimeFrame > 0 && count > 0)
        newBar = CompareBarTime(set.TimeFrame, set.Times.Items[count - 1],
                                static_cast<int>(set.Dates.Items[count - 1]), time, date) == 1;
    int index = count - 1;
    if (newBar) {
        // A new bar's axis entry holds the date and time AlignToBar gives for the bar, not the
        // quote's own; with TimeFrame 0 the quote's values are kept.
        double barDate = date, barTime = time;
        if (set.TimeFrame > 0) {
            int d = 0, t = 0;
            AlignToBar(set.TimeFrame, date, time, d, t);
            barDate = d;
            barTime = t;
        }
        set.Dates.Push(barDate);
        set.Times.Push(barTime);
        index = count;
    }
    SetAt(bidSerie->Data, index, bid);
    SetAt(offerSerie->Data, index, offer);
    const auto& legs = structure_.Instruments;
    // A leg is written only when it collects data and owns a group of at least two series: series
    // 0 takes HistBid and series 1 HistOffer, at the spread's index.
    for (int i = 0; i < legs.Count; ++i) {
        const TradeInstrument* leg = legs.Items[i];
        if (!leg || leg->CollectData != 1 || !leg->Series || leg->Series->Series.Count < 2)
            continue;
        SetAt(leg->Series->Series.Items[0]->Data, index, leg->HistBid);
        SetAt(leg->Series->Series.Items[1]->Data, index, leg->HistOffer);
    }
    // A new bar computes the indicators from index on; an overwritten bar recalculates only the
    // last one.
    if (newBar)
        functions_.CalculateRange(index, false);
    else
        functions_.CalculateLast();

    const int points = set.Dates.Count;
    // The counters compare the point before the last with the quote's own date and time, truncated
    // to whole seconds, not with the aligned bar time.
    if (points < 2) {
        set.SetBarChanges(1);
    } else {
        set.CountBarChanges(static_cast<int>(set.Dates.Items[points - 2]),
                            static_cast<int>(set.Times.Items[points - 2]), date,
                            static_cast<int>(time));
    }
    if (moveWindow)
        MoveChartWindow();
}

void SpreadPointWriter::MoveChartWindow() {
    const int points = series_.Dates.Count;
    // Example: 1200 points, FirstChartIndex 0, MaxPointsCount 1000 and DeletedPointsCount 0 move
    // the first charted point to 200; with 50 deleted points it goes to 250. Nothing moves while
    // the window still fits.
    if (settings_.MaxPointsCount < points - series_.FirstChartIndex)
        series_.FirstChartIndex =
            std::max(0, points + settings_.DeletedPointsCount - settings_.MaxPointsCount);
}

} // namespace kalvoris
