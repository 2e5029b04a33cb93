#pragma once

#include "core/marketdata/QuoteSourceContext.h"
#include "core/marketdata/sources/DdeClientCallback.h"

#include <functional>
#include <string>
#include <vector>

namespace kalvoris {

class TCQGDDEProvider;
class TQSDDEProvider;
class TradeInstrument;

// A DDE quote client's callback: advise data queues the quotes it brings; the end of a
// conversation runs the disconnect command. The requests wait for the server: the quotes lock is
// taken only to queue their answers.
class DdeQuoteCallback {
public:
    // CQG: advise data on a topic queues the quote of the first leg on that topic, asked over
    // that leg's own conversation.
    DdeQuoteCallback(QuoteSourceContext context, TCQGDDEProvider& provider,
                     std::function<void()> disconnectAction);
    // QuoteSpeed: advise data on any item queues a quote for every leg whose bid and ask texts
    // both parse.
    DdeQuoteCallback(QuoteSourceContext context, TQSDDEProvider& provider,
                     std::function<void()> disconnectAction);

    void operator()(DdeClientTransaction type, kalvoris::dde::DdeConversation& conversation,
                    const std::string& topic, const std::string& item) const;

private:
    struct Quote {
        TradeInstrument* leg;
        double bid;
        double offer;
    };
    // The quotes an advise on topic brings, asked over conversation.
    using Ask = std::function<std::vector<Quote>(kalvoris::dde::DdeConversation& conversation,
                                                 const std::string& topic)>;

    DdeQuoteCallback(QuoteSourceContext context, int itemKind, Ask ask,
                     std::function<void()> disconnectAction);

    QuoteSourceContext context_;
    int itemKind_;
    Ask ask_;
    std::function<void()> disconnectAction_;
};

} // namespace kalvoris
