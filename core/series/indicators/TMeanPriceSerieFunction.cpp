/*
 * Computes one output per bar as the midpoint of the data set's bid and offer series, and yields
 * the missing value when either series or either price is absent. Clone builds a fresh instance
 * and copies the base state into it.
 */
#include "core/series/indicators/TMeanPriceSerieFunction.h"

#include "core/series/TTimeSeriesSet.h"

namespace kalvoris {

TMeanPriceSerieFunction::TMeanPriceSerieFunction() {
    Name = "Mean Price";
    // The first letter is a Latin C: projects store the name as it was always written.
    AddOutput("Cредняя цена", "MeanPrice");
}

TSerieFunction* TMeanPriceSerieFunction::Clone() const {
    auto* copy = new TMeanPriceSerieFunction();
    copy->CopyFrom(*this);
    return copy;
}

void TMeanPriceSerieFunction::Calculate(int index) {
    if (Outputs.Count == 0 || !Outputs.Items[0])
        return;
    TOutputParam& out = *Outputs.Items[0];
    // Index 0 starts a pass, so a last valid value left from an earlier pass must not place a gap
    // here.
    if (index == 0)
        out.PrevValue = MissingValue;
    const TTimeSerie* bid = DataSet ? DataSet->BidSerie() : nullptr;
    const TTimeSerie* offer = DataSet ? DataSet->OfferSerie() : nullptr;
    const double b = bid ? bid->ValueAt(index) : MissingValue;
    const double o = offer ? offer->ValueAt(index) : MissingValue;
    // A missing value leaves PrevValue as it was, so StoreIndex can draw the gap at the last valid
    // height.
    if (b == MissingValue || o == MissingValue) {
        out.Value = MissingValue;
        return;
    }
    // Bid 1.2 and offer 1.4 give 1.3.
    out.Value = (b + o) * 0.5;
    out.PrevValue = out.Value;
}

} // namespace kalvoris
