#pragma once

#include "core/marketdata/TIncomingItem.h"
#include "core/marketdata/sources/DdeQuoteClient.h"

namespace kalvoris {

using TCQGDDEItem = DdeQuoteClientItem;

// The CQG DDE client: one conversation per leg on ("CQGPC", the leg's code), advise loops on the
// leg's bid and ask items.
class TCQGDDEProvider : public DdeQuoteClient {
public:
    TCQGDDEProvider()
        : DdeQuoteClient({.Service = "CQGPC", .SharedTopic = nullptr, .QuoteKind = ikCQGQuote}) {}
};

} // namespace kalvoris
