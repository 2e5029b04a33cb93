/*
 * Builds queue items from exchange library quote records, and reads fixed 16-byte symbol fields
 * without relying on a terminating NUL.
 */
#include "core/marketdata/ExchangeQuoteItem.h"

#include "core/marketdata/QuoteEntryCopy.h"
#include "platform/text/DateTime.h"

#include <cstring>

namespace kalvoris {

std::string BoundedSymbol(const char (&symbol)[16]) {
    // Without a NUL, all 16 bytes are taken. "EURUSD" followed by NULs gives 6 characters.
    const void* nul = std::memchr(symbol, 0, sizeof(symbol));
    const size_t length = nul != nullptr
                              ? static_cast<size_t>(static_cast<const char*>(nul) - symbol)
                              : sizeof(symbol);
    return std::string(symbol, length);
}

std::unique_ptr<TIncomingItem> MakeExchangeQuoteItem(int kind,
                                                     const kalvoris::exchange::QuoteEntry& entry) {
    // Now() is the arrival stamp, used as the point's time by legs whose DateTimeSource is not 0.
    return TIncomingItem::Make(kind, QuoteEntryCopy::From(entry), Now());
}

} // namespace kalvoris
