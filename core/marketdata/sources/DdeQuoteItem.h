#pragma once

#include "core/marketdata/QuoteSourceContext.h"
#include "core/marketdata/TIncomingItem.h"

#include <memory>

namespace kalvoris {

class TradeInstrument;

// A DDE client's quote for leg as a history-queue item of kind (ikQuoteSpeedQuote or
// ikCQGQuote), stamped with the current local time.
std::unique_ptr<TIncomingItem> MakeDdeQuoteItem(const QuoteSourceContext& context, int kind,
                                                TradeInstrument* leg, double offer, double bid);

} // namespace kalvoris
