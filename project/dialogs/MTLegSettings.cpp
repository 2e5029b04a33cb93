/*
 * Moves a MetaTrader leg's account, symbol, lots, slippage, stops and common fields between the
 * leg and text fields, along with the signal-leg flag passed beside the leg. SaveInstrument loads
 * the leg into a scratch copy with the same flag and writes only the fields whose text differs. It
 * then hands the dialog's flag back.
 */
#include "project/dialogs/MTLegSettings.h"

#include "core/structure/TradeInstrument.h"
#include "project/dialogs/NumberBox.h"

namespace kalvoris {

void MTLegSettings::LoadInstrument(const TradeInstrument& leg, bool signalLeg) {
    // The account shows as decimal text; IntegerOf turns it back and gives 0 for text that is not
    // an integer.
    Account = std::to_string(leg.Account);
    SecCode = leg.SecCode;
    MinSharesCountStep = NumberBox::TextOf(leg.MinSharesCountStep);
    SignalInstrument = signalLeg;
    OpenSlippage = NumberBox::TextOf(leg.DeltaOpenPrice);
    CloseSlippage = NumberBox::TextOf(leg.DeltaMarketPrice);
    TakeProfit = NumberBox::TextOf(leg.TakeProfit);
    StopLoss = NumberBox::TextOf(leg.StopLoss);
    Common.Load(leg);
}

void MTLegSettings::SaveInstrument(TradeInstrument& leg, bool& signalLeg) const {
    // Only what the user changed is written (an untouched lots box is not rounded).
    MTLegSettings shown;
    shown.LoadInstrument(leg, signalLeg);
    if (Account != shown.Account)
        leg.Account = NumberBox::IntegerOf(Account);
    if (SecCode != shown.SecCode)
        leg.SecCode = SecCode;
    if (MinSharesCountStep != shown.MinSharesCountStep)
        leg.MinSharesCountStep = NumberBox::RealOf(NumberBox::AfterLeavingLots(MinSharesCountStep));
    if (OpenSlippage != shown.OpenSlippage)
        leg.DeltaOpenPrice = NumberBox::RealOf(OpenSlippage);
    if (CloseSlippage != shown.CloseSlippage)
        leg.DeltaMarketPrice = NumberBox::RealOf(CloseSlippage);
    if (TakeProfit != shown.TakeProfit)
        leg.TakeProfit = NumberBox::RealOf(TakeProfit);
    if (StopLoss != shown.StopLoss)
        leg.StopLoss = NumberBox::RealOf(StopLoss);
    Common.Save(leg);
    signalLeg = SignalInstrument;
}

} // namespace kalvoris
