#pragma once

#include "core/marketdata/TIncomingItem.h"
#include "core/marketdata/sources/DdeQuoteClient.h"

namespace kalvoris {

using TQSDDEItem = DdeQuoteClientItem;

// The QuoteSpeed DDE client: one conversation on ("SAT", "Realtime") for every leg, advise loops
// on each leg's bid and ask items.
class TQSDDEProvider : public DdeQuoteClient {
public:
    TQSDDEProvider()
        : DdeQuoteClient(
              {.Service = "SAT", .SharedTopic = "Realtime", .QuoteKind = ikQuoteSpeedQuote}) {}

    void AddItem(const char* bidItemName, const char* askItemName, TradeInstrument* leg) {
        DdeQuoteClient::AddItem(bidItemName, askItemName, nullptr, leg);
    }
};

} // namespace kalvoris
