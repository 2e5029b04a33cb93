#pragma once

#include "core/marketdata/QuoteSourceContext.h"

#include <memory>

namespace kalvoris {

// A quote source's turn at the history queue: holds QuotesLock from construction to
// destruction, and sets DDEUpdateEvent before it lets go, so the market-data thread wakes for
// whatever was queued. Scoped to one thread.
class HistoryQueueAppender {
public:
    explicit HistoryQueueAppender(const QuoteSourceContext& context);
    ~HistoryQueueAppender();
    HistoryQueueAppender(const HistoryQueueAppender&) = delete;
    HistoryQueueAppender& operator=(const HistoryQueueAppender&) = delete;

    // Dropped when there is no history queue.
    void Push(std::unique_ptr<TIncomingItem> item);

private:
    const QuoteSourceContext& context_;
    TIncomingQueue* queue_ = nullptr;
};

} // namespace kalvoris
