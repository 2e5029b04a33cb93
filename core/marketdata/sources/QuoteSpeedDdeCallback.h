#pragma once

#include "core/marketdata/QuoteSourceContext.h"
#include "core/marketdata/sources/DdeClientCallback.h"

#include <functional>
#include <string>

namespace kalvoris {

class TQSDDEProvider;

// The QuoteSpeed client's callback: advise data on any item queues a quote for every leg whose
// bid and ask texts both parse; the end of the conversation runs the disconnect command.
class QuoteSpeedDdeCallback {
public:
    QuoteSpeedDdeCallback(QuoteSourceContext context, TQSDDEProvider& provider,
                          std::function<void()> disconnectAction)
        : context_(std::move(context)), provider_(&provider),
          disconnectAction_(std::move(disconnectAction)) {}

    void operator()(DdeClientTransaction type, kalvoris::dde::DdeConversation& conversation,
                    const std::string& topic, const std::string& item) const;

private:
    QuoteSourceContext context_;
    TQSDDEProvider* provider_;
    std::function<void()> disconnectAction_;
};

} // namespace kalvoris
