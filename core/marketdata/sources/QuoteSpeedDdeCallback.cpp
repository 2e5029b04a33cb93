#include "core/marketdata/sources/QuoteSpeedDdeCallback.h"

#include "core/marketdata/HistoryQueueAppender.h"
#include "core/marketdata/sources/DdeQuoteItem.h"
#include "core/marketdata/sources/DdeQuoteRequest.h"
#include "core/marketdata/sources/TQSDDEProvider.h"

namespace kalvoris {

void QuoteSpeedDdeCallback::operator()(DdeClientTransaction type,
                                       kalvoris::dde::DdeConversation& conversation,
                                       const std::string&, const std::string&) const {
    if (type == DdeClientTransaction::Disconnect) {
        if (disconnectAction_)
            disconnectAction_();
        return;
    }
    HistoryQueueAppender queue(context_);
    for (TQSDDEItem* item : provider_->Items) {
        if (!item->BidItem || !item->AskItem)
            continue;
        double bid = 0;
        double offer = 0;
        if (RequestDdeQuote(conversation, item->BidItem.Name(), item->AskItem.Name(), bid, offer))
            queue.Push(MakeDdeQuoteItem(context_, ikQuoteSpeedQuote, item->Leg, offer, bid));
    }
}

} // namespace kalvoris
