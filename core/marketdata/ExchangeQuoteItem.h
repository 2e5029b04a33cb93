#pragma once

#include "core/marketdata/TIncomingItem.h"
#include "exchange/ExchangeRecords.h"

#include <memory>
#include <string>

namespace kalvoris {

// An exchange library's quote as a history-queue item of kind (ikMTQuote or ikSaxoQuote),
// stamped with the current local time. A quote whose status is not live carries 0.0 prices.
std::unique_ptr<TIncomingItem> MakeExchangeQuoteItem(int kind,
                                                     const kalvoris::exchange::QuoteEntry& entry);

// A symbol field of a shared-memory record: up to its NUL, at most its 16 bytes.
std::string BoundedSymbol(const char (&symbol)[16]);

} // namespace kalvoris
