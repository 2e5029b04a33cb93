#pragma once

#include "platform/dde/DdeStringHandle.h"

#include <string>

namespace kalvoris {

class TradeInstrument;

// One QuoteSpeed leg of the QuoteSpeed DDE client: its bid and ask item names with their string
// handles (none until the client connects) and the leg the quotes are for (not owned).
struct TQSDDEItem {
    kalvoris::dde::DdeStringHandle BidItem;
    kalvoris::dde::DdeStringHandle AskItem;
    std::string BidItemName;
    std::string AskItemName;
    TradeInstrument* Leg = nullptr;
};

} // namespace kalvoris
