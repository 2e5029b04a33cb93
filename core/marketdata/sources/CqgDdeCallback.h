#pragma once

#include "core/marketdata/QuoteSourceContext.h"
#include "core/marketdata/sources/DdeClientCallback.h"

#include <functional>
#include <string>

namespace kalvoris {

class TCQGDDEProvider;

// The CQG client's callback: advise data on a topic queues the quote of the first leg on that
// topic; the end of a conversation runs the disconnect command.
class CqgDdeCallback {
public:
    CqgDdeCallback(QuoteSourceContext context, TCQGDDEProvider& provider,
                   std::function<void()> disconnectAction)
        : context_(std::move(context)), provider_(&provider),
          disconnectAction_(std::move(disconnectAction)) {}

    void operator()(DdeClientTransaction type, kalvoris::dde::DdeConversation& conversation,
                    const std::string& topic, const std::string& item) const;

private:
    QuoteSourceContext context_;
    TCQGDDEProvider* provider_;
    std::function<void()> disconnectAction_;
};

} // namespace kalvoris
