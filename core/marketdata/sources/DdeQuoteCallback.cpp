/*
 * Turns DDE client transactions into queued quotes. A disconnect runs the stored action. Any other
 * transaction first asks the server for the bid and ask texts of the affected legs through
 * RequestDdeQuote. Only after every request has returned does it create the HistoryQueueAppender
 * and push one item per answered leg.
 */
#include "core/marketdata/sources/DdeQuoteCallback.h"

#include "core/marketdata/HistoryQueueAppender.h"
#include "core/marketdata/sources/DdeQuoteClient.h"
#include "core/marketdata/sources/DdeQuoteItem.h"
#include "core/marketdata/sources/DdeQuoteRequest.h"

namespace kalvoris {

DdeQuoteCallback::DdeQuoteCallback(QuoteSourceContext context, DdeQuoteClient& client,
                                   std::function<void()> disconnectAction)
    : context_(std::move(context)), client_(&client),
      disconnectAction_(std::move(disconnectAction)) {}

std::vector<DdeQuoteCallback::Quote> DdeQuoteCallback::QuotesFor(const std::string& topic) const {
    // Shared conversation: every item is asked, whatever the topic.
    const bool everyLeg = client_->SharesOneConversation();
    const std::string name = topic.substr(0, kalvoris::dde::DdeMaxName);
    std::vector<Quote> quotes;
    for (DdeQuoteClientItem* item : client_->Items) {
        if (!everyLeg && item->TopicName != name)
            continue;
        // With a conversation per leg, an item without both handles does not end the search, so a
        // later item on the same topic can still answer.
        if (!item->BidItem || !item->AskItem)
            continue;
        double bid = 0;
        double offer = 0;
        if (item->Conversation != nullptr &&
            RequestDdeQuote(*item->Conversation, item->BidItem.Name(), item->AskItem.Name(), bid,
                            offer))
            quotes.push_back({item->Leg, bid, offer});
        // Per-leg mode stops at the first matching item with handles, even when its request
        // failed.
        if (!everyLeg)
            break;
    }
    return quotes;
}

void DdeQuoteCallback::operator()(DdeClientTransaction type, kalvoris::dde::DdeConversation&,
                                  const std::string& topic, const std::string&) const {
    if (type == DdeClientTransaction::Disconnect) {
        if (disconnectAction_)
            disconnectAction_();
        return;
    }
    const std::vector<Quote> quotes = QuotesFor(topic);
    HistoryQueueAppender queue(context_);
    for (const Quote& quote : quotes)
        queue.Push(
            MakeDdeQuoteItem(context_, client_->QuoteKind(), quote.leg, quote.offer, quote.bid));
}

} // namespace kalvoris
