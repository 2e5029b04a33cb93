/*
 * Handles the QuoteSpeed client's DDE transactions. A disconnect runs the disconnect action and
 * nothing more. Any other transaction, whatever its topic and item, requests the bid and ask of
 * every leg on the same conversation and queues a quote for each leg whose request succeeds.
 */
#include "core/marketdata/sources/QuoteSpeedDdeCallback.h"

#include "core/marketdata/HistoryQueueAppender.h"
#include "core/marketdata/sources/DdeQuoteItem.h"
#include "core/marketdata/sources/DdeQuoteRequest.h"
#include "core/marketdata/sources/TQSDDEProvider.h"

#include <vector>

namespace kalvoris {

void QuoteSpeedDdeCallback::operator()(DdeClientTransaction type,
                                       kalvoris::dde::DdeConversation& conversation,
                                       const std::string&, const std::string&) const {
    if (type == DdeClientTransaction::Disconnect) {
        // Without an action, a disconnect is only ignored.
        if (disconnectAction_)
            disconnectAction_();
        return;
    }
    struct Quote {
        TradeInstrument* leg;
        double bid;
        double offer;
    };
    // The requests wait for the server: the quotes lock is taken only to queue their answers.
    std::vector<Quote> quotes;
    for (TQSDDEItem* item : provider_->Items) {
        // Legs without both handles, as before a connect, are skipped.
        if (!item->BidItem || !item->AskItem)
            continue;
        double bid = 0;
        double offer = 0;
        if (RequestDdeQuote(conversation, item->BidItem.Name(), item->AskItem.Name(), bid, offer))
            quotes.push_back({item->Leg, bid, offer});
    }
    HistoryQueueAppender queue(context_);
    for (const Quote& quote : quotes)
        queue.Push(
            MakeDdeQuoteItem(context_, ikQuoteSpeedQuote, quote.leg, quote.offer, quote.bid));
}

} // namespace kalvoris
