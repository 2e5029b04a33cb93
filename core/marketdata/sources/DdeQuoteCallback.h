#pragma once

#include "core/marketdata/QuoteSourceContext.h"
#include "core/marketdata/sources/DdeClientCallback.h"

#include <functional>
#include <string>
#include <vector>

namespace kalvoris {

class DdeQuoteClient;
class TradeInstrument;

// A DDE quote client's callback: advise data queues the quotes it brings; the end of a
// conversation runs the disconnect command. The requests wait for the server: the quotes lock is
// taken only to queue their answers.
class DdeQuoteCallback {
public:
    // Over one shared conversation, advise data on any item queues a quote for every leg whose
    // bid and ask texts both parse. With a conversation per leg, advise data on a topic queues
    // the quote of the first leg on that topic, asked over that leg's own conversation.
    DdeQuoteCallback(QuoteSourceContext context, DdeQuoteClient& client,
                     std::function<void()> disconnectAction);

    void operator()(DdeClientTransaction type, kalvoris::dde::DdeConversation& conversation,
                    const std::string& topic, const std::string& item) const;

private:
    struct Quote {
        TradeInstrument* leg;
        double bid;
        double offer;
    };
    // The quotes an advise on topic brings.
    std::vector<Quote> QuotesFor(const std::string& topic) const;

    QuoteSourceContext context_;
    DdeQuoteClient* client_;
    std::function<void()> disconnectAction_;
};

} // namespace kalvoris
