/*
 * Handles the CQG DDE client's events. A disconnect only runs the stored action. Advise data on a
 * topic finds the first provider item with that topic and both a bid and an ask item, requests
 * both prices through that item's conversation, and queues one quote for its leg.
 */
#include "core/marketdata/sources/CqgDdeCallback.h"

#include "core/marketdata/HistoryQueueAppender.h"
#include "core/marketdata/sources/DdeQuoteItem.h"
#include "core/marketdata/sources/DdeQuoteRequest.h"
#include "core/marketdata/sources/TCQGDDEProvider.h"

namespace kalvoris {

void CqgDdeCallback::operator()(DdeClientTransaction type, kalvoris::dde::DdeConversation&,
                                const std::string& topic, const std::string&) const {
    if (type == DdeClientTransaction::Disconnect) {
        if (disconnectAction_)
            disconnectAction_();
        return;
    }
    const std::string name = topic.substr(0, kalvoris::dde::DdeMaxName);
    TradeInstrument* quoted = nullptr;
    double bid = 0;
    double offer = 0;
    // The requests wait for the server: the quotes lock is taken only to queue the answer.
    for (TCQGDDEItem* item : provider_->Items) {
        if (item->TopicName != name || !item->BidItem || !item->AskItem)
            continue;
        if (item->Conversation && RequestDdeQuote(*item->Conversation, item->BidItem.Name(),
                                                  item->AskItem.Name(), bid, offer))
            quoted = item->Leg;
        // Only the first matching item is tried; the loop ends there whether or not the request
        // succeeded.
        break;
    }
    // The appender is created even when nothing was quoted, and nothing is pushed in that case.
    // MakeDdeQuoteItem receives the offer before the bid.
    HistoryQueueAppender queue(context_);
    if (quoted != nullptr)
        queue.Push(MakeDdeQuoteItem(context_, ikCQGQuote, quoted, offer, bid));
}

} // namespace kalvoris
