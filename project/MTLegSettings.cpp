/*
 * Copies one leg's account, security code, volume step, slippages, take-profit and stop-loss
 * between the instrument and the dialog's text fields, leaving the fields shared by all legs to
 * Common. Whether this leg is the signal leg is not read from or written to the instrument: it
 * comes in as an argument on load and goes out through a reference on save.
 */
#include "project/MTLegSettings.h"

#include "core/structure/TradeInstrument.h"
#include "project/NumberBox.h"

namespace kalvoris {

void MTLegSettings::LoadInstrument(const TradeInstrument& leg, bool signalLeg) {
    // The account is shown as decimal text and parsed back as an integer on save.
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

// signalLeg is set last, after every instrument field has been written.
void MTLegSettings::SaveInstrument(TradeInstrument& leg, bool& signalLeg) const {
    leg.Account = NumberBox::IntegerOf(Account);
    leg.SecCode = SecCode;
    leg.MinSharesCountStep = NumberBox::RealOf(NumberBox::AfterLeavingLots(MinSharesCountStep));
    leg.DeltaOpenPrice = NumberBox::RealOf(OpenSlippage);
    leg.DeltaMarketPrice = NumberBox::RealOf(CloseSlippage);
    leg.TakeProfit = NumberBox::RealOf(TakeProfit);
    leg.StopLoss = NumberBox::RealOf(StopLoss);
    Common.Save(leg);
    signalLeg = SignalInstrument;
}

} // namespace kalvoris
