/*
 * Makes DDE quotes that name their leg by index and key fields, and resolves them back later.
 * Resolution gives null when the leg at that index no longer matches the key fields recorded when
 * the quote was made.
 */
#include "core/marketdata/DdeQuote.h"

#include "core/structure/TradingStructure.h"

namespace kalvoris {

DdeQuote DdeQuote::For(const TradingStructure& structure, const TradeInstrument* leg, double offer,
                       double bid) {
    DdeQuote quote;
    quote.Offer = offer;
    quote.Bid = bid;
    quote.LegIndex = structure.IndexOfInstrument(leg);
    // A leg outside the structure leaves LegIndex negative, which FindLeg rejects at once.
    if (quote.LegIndex < 0)
        return quote;
    quote.SecCode = leg->SecCode;
    quote.Account = leg->Account;
    quote.Terminal = leg->Terminal;
    return quote;
}

TradeInstrument* DdeQuote::FindLeg(const TradingStructure& structure) const {
    const auto& legs = structure.Instruments;
    if (LegIndex < 0 || LegIndex >= legs.Count)
        return nullptr;
    TradeInstrument* leg = legs.Items[LegIndex];
    // An index still in range but holding a replaced leg is caught by the key comparison.
    if (!leg || leg->SecCode != SecCode || leg->Account != Account || leg->Terminal != Terminal)
        return nullptr;
    return leg;
}

} // namespace kalvoris
