/*
 * Gives the script its view of the project's trading structure: legs found by security code and
 * account or by side and index, quotes, per-leg series, spread prices and position quantities. Leg
 * functions return instrument indices, which Quote and LegSeries then take; the spread and
 * quantity values come from the structure's atomic fields.
 */
#include "script/StructureScriptMarket.h"

#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"

namespace kalvoris {

int StructureScriptMarket::FindLeg(const std::string& secCode, int account) {
    return Structure.IndexOfInstrument(Structure.FindInstrument(secCode, account));
}

int StructureScriptMarket::GetLeg(int side, int index) {
    return Structure.IndexOfInstrument(Structure.GetInstrument(side, index));
}

ScriptMarket::LegQuote StructureScriptMarket::Quote(int leg) {
    // leg indexes Items directly, so it must be a valid instrument index.
    TradeInstrument* instrument = Structure.Instruments.Items[leg];
    // Bid, offer and quote time are copied under the instrument's lock, so all three come from the
    // same quote.
    instrument->Lock();
    const LegQuote quote{instrument->Bid, instrument->Offer, instrument->QuoteTime};
    instrument->Unlock();
    return quote;
}

TMultiTimeSerie* StructureScriptMarket::LegSeries(int leg) {
    return Structure.Instruments.Items[leg]->Series;
}

double StructureScriptMarket::SpreadBid() {
    return Structure.SpreadBid.load();
}
double StructureScriptMarket::SpreadOffer() {
    return Structure.SpreadOffer.load();
}
int StructureScriptMarket::BalancedQuantity() {
    return Structure.BalancedQuantity.load();
}
int StructureScriptMarket::UnbalancedQuantity() {
    return Structure.UnbalancedQuantity.load();
}
int StructureScriptMarket::TradeQuantity() {
    return Structure.TradeQuantity.load();
}
int StructureScriptMarket::MaxQuantity() {
    return Structure.MaxQuantity.load();
}
void StructureScriptMarket::SetMaxQuantity(int quantity) {
    // Writes the project's own maximum; the test's maximum is kept by the tester instead.
    Structure.MaxQuantity = quantity;
}

} // namespace kalvoris
