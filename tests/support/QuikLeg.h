#pragma once

#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"

#include <string>

namespace kalvoris {

namespace test {

// Appends a QUIK leg with the code and lot size to the structure: short for side < 0, else long.
inline TradeInstrument* AddQuikLeg(TradingStructure& structure, const std::string& code, int side,
                                   int lotSize = 1) {
    auto* leg = new TradeInstrument;
    leg->SecCode = code;
    leg->SpredSide = side;
    leg->LotSize = lotSize;
    structure.Instruments.Append(leg);
    (side < 0 ? structure.ShortLegs : structure.LongLegs).Push(leg);
    return leg;
}

} // namespace test

} // namespace kalvoris
