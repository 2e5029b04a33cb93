#pragma once

#include <cstdint>
#include <string>

namespace kalvoris {

class TradeInstrument;
class TradingStructure;

// A QuoteSpeed or CQG quote of one leg. It names the leg by its place and key instead of
// pointing to it: a reconfiguration replaces the legs while quotes wait in the queue, and a
// quote whose leg is gone must find nothing rather than a freed object.
struct DdeQuote {
    int LegIndex = -1; // in the structure's Instruments
    std::string SecCode;
    int Account = 0;
    std::uint8_t Terminal = 0;
    double Offer = 0.0;
    double Bid = 0.0;

    // A quote of leg, a leg of structure (a null or foreign leg gives a quote of no leg).
    static DdeQuote For(const TradingStructure& structure, const TradeInstrument* leg, double offer,
                        double bid);

    // The leg the quote was made for, or null when the structure no longer holds it at that
    // place with that key. Call it where the legs cannot change (under DDETablesLock).
    TradeInstrument* FindLeg(const TradingStructure& structure) const;
};

} // namespace kalvoris
