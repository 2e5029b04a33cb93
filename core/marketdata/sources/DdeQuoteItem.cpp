/*
 * Builds a DdeQuote for the leg against the context's structure and wraps it as a history-queue
 * item stamped with Now().
 */
#include "core/marketdata/sources/DdeQuoteItem.h"

#include "core/marketdata/DdeQuote.h"
#include "platform/text/DateTime.h"

namespace kalvoris {

std::unique_ptr<TIncomingItem> MakeDdeQuoteItem(const QuoteSourceContext& context, int kind,
                                                TradeInstrument* leg, double offer, double bid) {
    return TIncomingItem::Make(kind, DdeQuote::For(*context.Structure, leg, offer, bid), Now());
}

} // namespace kalvoris
