/*
 * Copies a Quik leg's codes, sizes, price steps and price deltas between the instrument and the
 * dialog, leaving the fields shared by all legs to Common. Real values go to text through
 * NumberBox and come back through RealOf. Integers are clamped to their ranges, and the delta
 * types are stored as 0 or 1.
 */
#include "project/QuikLegSettings.h"

#include "core/structure/TradeInstrument.h"
#include "project/NumberBox.h"

#include <algorithm>

namespace kalvoris {

void QuikLegSettings::LoadInstrument(const TradeInstrument& leg) {
    ClassCode = leg.ClassCode;
    SecCode = leg.SecCode;
    LotSize = std::clamp(leg.LotSize, LotSizeMinimum, LotSizeMaximum);
    MinPriceStep = NumberBox::TextOf(leg.MinPriceStep);
    // The volume step is stored as a real but edited as a whole number of lots, rounded half up
    // into the lots range.
    MinSharesCountStep = NumberBox::RoundHalfUp(leg.MinSharesCountStep, LotsMinimum, LotsMaximum);
    // On load a mode above 2 becomes 0, while on save it is clamped: 5 loads as 0, but a field
    // holding 5 saves as 2.
    StepPriceMode = leg.StepPriceMode <= 2 ? leg.StepPriceMode : 0;
    StepPrice = NumberBox::TextOf(leg.StepPrice);
    // Any non-zero type shows as 1.
    DeltaOpenPriceType = leg.DeltaOpenPriceType != 0 ? 1 : 0;
    DeltaOpenPrice = NumberBox::TextOf(leg.DeltaOpenPrice);
    DeltaOpenPricePerc = NumberBox::TextOf(leg.DeltaOpenPricePerc);
    DeltaMarketPriceType = leg.DeltaMarketPriceType != 0 ? 1 : 0;
    DeltaMarketPrice = NumberBox::TextOf(leg.DeltaMarketPrice);
    DeltaMarketPricePerc = NumberBox::TextOf(leg.DeltaMarketPricePerc);
    Common.Load(leg);
}

void QuikLegSettings::SaveInstrument(TradeInstrument& leg) const {
    leg.ClassCode = ClassCode;
    leg.SecCode = SecCode;
    leg.LotSize = std::clamp(LotSize, LotSizeMinimum, LotSizeMaximum);
    leg.MinPriceStep = NumberBox::RealOf(MinPriceStep);
    leg.MinSharesCountStep = std::clamp(MinSharesCountStep, LotsMinimum, LotsMaximum);
    leg.StepPriceMode = static_cast<uint8_t>(std::clamp(StepPriceMode, 0, 2));
    leg.StepPrice = NumberBox::RealOf(StepPrice);
    leg.DeltaOpenPriceType = DeltaOpenPriceType != 0 ? 1 : 0;
    leg.DeltaOpenPrice = NumberBox::RealOf(DeltaOpenPrice);
    leg.DeltaOpenPricePerc = NumberBox::RealOf(DeltaOpenPricePerc);
    leg.DeltaMarketPriceType = DeltaMarketPriceType != 0 ? 1 : 0;
    leg.DeltaMarketPrice = NumberBox::RealOf(DeltaMarketPrice);
    leg.DeltaMarketPricePerc = NumberBox::RealOf(DeltaMarketPricePerc);
    Common.Save(leg);
}

} // namespace kalvoris
