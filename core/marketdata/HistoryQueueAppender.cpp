/*
 * Scopes one source's access to the history queue: QuotesLock is held for the appender's lifetime,
 * and the wake-up event is set before release.
 */
#include "core/marketdata/HistoryQueueAppender.h"

namespace kalvoris {

HistoryQueueAppender::HistoryQueueAppender(const QuoteSourceContext& context) : context_(context) {
    context_.Locks->QuotesLock.Enter();
    // The queue is fetched once under the lock. A missing accessor leaves it null, and Push then
    // drops items.
    if (context_.HistoryQueue)
        queue_ = context_.HistoryQueue();
}

HistoryQueueAppender::~HistoryQueueAppender() {
    context_.Locks->DDEUpdateEvent.Set();
    context_.Locks->QuotesLock.Leave();
}

void HistoryQueueAppender::Push(std::unique_ptr<TIncomingItem> item) {
    if (queue_ != nullptr)
        queue_->Push(std::move(item));
}

} // namespace kalvoris
