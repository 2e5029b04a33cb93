#include "core/marketdata/sources/DdeQuoteCallback.h"

#include "core/marketdata/HistoryQueueAppender.h"
#include "core/marketdata/sources/DdeQuoteItem.h"
#include "core/marketdata/sources/DdeQuoteRequest.h"
#include "core/marketdata/sources/TCQGDDEProvider.h"
#include "core/marketdata/sources/TQSDDEProvider.h"

namespace kalvoris {

DdeQuoteCallback::DdeQuoteCallback(QuoteSourceContext context, int itemKind, Ask ask,
                                   std::function<void()> disconnectAction)
    : context_(std::move(context)), itemKind_(itemKind), ask_(std::move(ask)),
      disconnectAction_(std::move(disconnectAction)) {}

DdeQuoteCallback::DdeQuoteCallback(QuoteSourceContext context, TCQGDDEProvider& provider,
                                   std::function<void()> disconnectAction)
    : DdeQuoteCallback(
          std::move(context), ikCQGQuote,
          [provider = &provider](kalvoris::dde::DdeConversation&, const std::string& topic) {
              const std::string name = topic.substr(0, kalvoris::dde::DdeMaxName);
              std::vector<Quote> quotes;
              for (TCQGDDEItem* item : provider->Items) {
                  if (item->TopicName != name || !item->BidItem || !item->AskItem)
                      continue;
                  double bid = 0;
                  double offer = 0;
                  if (item->Conversation &&
                      RequestDdeQuote(*item->Conversation, item->BidItem.Name(),
                                      item->AskItem.Name(), bid, offer))
                      quotes.push_back({item->Leg, bid, offer});
                  break;
              }
              return quotes;
          },
          std::move(disconnectAction)) {}

DdeQuoteCallback::DdeQuoteCallback(QuoteSourceContext context, TQSDDEProvider& provider,
                                   std::function<void()> disconnectAction)
    : DdeQuoteCallback(
          std::move(context), ikQuoteSpeedQuote,
          [provider = &provider](kalvoris::dde::DdeConversation& conversation, const std::string&) {
              std::vector<Quote> quotes;
              for (TQSDDEItem* item : provider->Items) {
                  if (!item->BidItem || !item->AskItem)
                      continue;
                  double bid = 0;
                  double offer = 0;
                  if (RequestDdeQuote(conversation, item->BidItem.Name(), item->AskItem.Name(), bid,
                                      offer))
                      quotes.push_back({item->Leg, bid, offer});
              }
              return quotes;
          },
          std::move(disconnectAction)) {}

void DdeQuoteCallback::operator()(DdeClientTransaction type,
                                  kalvoris::dde::DdeConversation& conversation,
                                  const std::string& topic, const std::string&) const {
    if (type == DdeClientTransaction::Disconnect) {
        if (disconnectAction_)
            disconnectAction_();
        return;
    }
    const std::vector<Quote> quotes = ask_(conversation, topic);
    HistoryQueueAppender queue(context_);
    for (const Quote& quote : quotes)
        queue.Push(MakeDdeQuoteItem(context_, itemKind_, quote.leg, quote.offer, quote.bid));
}

} // namespace kalvoris
