/*
 * Moves a QUIK leg's codes, lot size, steps, step price and order offsets between the leg and the
 * dialog fields. Loading brings values the dialog cannot show into range: lot size and lots are
 * clamped, lots are rounded to a whole number, and a mode above 2 shows as 0. SaveInstrument loads
 * the leg into a scratch copy and writes a field only when it differs, so those adjusted values
 * survive an untouched dialog.
 */
#include "project/dialogs/QuikLegSettings.h"

#include "core/structure/TradeInstrument.h"
#include "project/dialogs/NumberBox.h"

#include <algorithm>

namespace kalvoris {

void QuikLegSettings::LoadInstrument(const TradeInstrument& leg) {
    ClassCode = leg.ClassCode;
    SecCode = leg.SecCode;
    LotSize = std::clamp(leg.LotSize, LotSizeMinimum, LotSizeMaximum);
    MinPriceStep = NumberBox::TextOf(leg.MinPriceStep);
    // The leg's lots are a real: 2.5 shows as 3, and NaN shows as 0.
    MinSharesCountStep = NumberBox::RoundHalfUp(leg.MinSharesCountStep, LotsMinimum, LotsMaximum);
    // For example, a stored mode of 5 shows as 0, meaning not used.
    StepPriceMode = leg.StepPriceMode <= 2 ? leg.StepPriceMode : 0;
    StepPrice = NumberBox::TextOf(leg.StepPrice);
    // Any nonzero type shows as percent, which enables the percent box instead of the constant
    // one.
    DeltaOpenPriceType = leg.DeltaOpenPriceType != 0 ? 1 : 0;
    DeltaOpenPrice = NumberBox::TextOf(leg.DeltaOpenPrice);
    DeltaOpenPricePerc = NumberBox::TextOf(leg.DeltaOpenPricePerc);
    DeltaMarketPriceType = leg.DeltaMarketPriceType != 0 ? 1 : 0;
    DeltaMarketPrice = NumberBox::TextOf(leg.DeltaMarketPrice);
    DeltaMarketPricePerc = NumberBox::TextOf(leg.DeltaMarketPricePerc);
    Common.Load(leg);
}

void QuikLegSettings::SaveInstrument(TradeInstrument& leg) const {
    // Only what the user changed is written: a box still showing what it was loaded with keeps
    // the leg's value, also where it could not show it exactly (lots rounded, a lot size or a
    // mode out of range).
    QuikLegSettings shown;
    shown.LoadInstrument(leg);
    if (ClassCode != shown.ClassCode)
        leg.ClassCode = ClassCode;
    if (SecCode != shown.SecCode)
        leg.SecCode = SecCode;
    if (LotSize != shown.LotSize)
        leg.LotSize = std::clamp(LotSize, LotSizeMinimum, LotSizeMaximum);
    if (MinPriceStep != shown.MinPriceStep)
        leg.MinPriceStep = NumberBox::RealOf(MinPriceStep);
    if (MinSharesCountStep != shown.MinSharesCountStep)
        leg.MinSharesCountStep = std::clamp(MinSharesCountStep, LotsMinimum, LotsMaximum);
    if (StepPriceMode != shown.StepPriceMode)
        leg.StepPriceMode = static_cast<uint8_t>(std::clamp(StepPriceMode, 0, 2));
    if (StepPrice != shown.StepPrice)
        leg.StepPrice = NumberBox::RealOf(StepPrice);
    if (DeltaOpenPriceType != shown.DeltaOpenPriceType)
        leg.DeltaOpenPriceType = DeltaOpenPriceType != 0 ? 1 : 0;
    if (DeltaOpenPrice != shown.DeltaOpenPrice)
        leg.DeltaOpenPrice = NumberBox::RealOf(DeltaOpenPrice);
    if (DeltaOpenPricePerc != shown.DeltaOpenPricePerc)
        leg.DeltaOpenPricePerc = NumberBox::RealOf(DeltaOpenPricePerc);
    if (DeltaMarketPriceType != shown.DeltaMarketPriceType)
        leg.DeltaMarketPriceType = DeltaMarketPriceType != 0 ? 1 : 0;
    if (DeltaMarketPrice != shown.DeltaMarketPrice)
        leg.DeltaMarketPrice = NumberBox::RealOf(DeltaMarketPrice);
    if (DeltaMarketPricePerc != shown.DeltaMarketPricePerc)
        leg.DeltaMarketPricePerc = NumberBox::RealOf(DeltaMarketPricePerc);
    Common.Save(leg);
}

} // namespace kalvoris
