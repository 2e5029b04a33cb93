#pragma once

#include "core/marketdata/TIncomingItem.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kalvoris {

// The thread-safe queue of one QUIK table: sources append, the market-data thread takes the
// first item. Items still queued are freed with the queue.
class TIncomingQueue {
public:
    void Push(std::unique_ptr<TIncomingItem> item);
    // The first item, or null; count is the number of items the queue held before.
    std::unique_ptr<TIncomingItem> TakeFirst(int& count);
    int Count() const;
    void Clear();
    // Drops every item for which pred holds, under the queue's lock; gives their number.
    int RemoveIf(const std::function<bool(const TIncomingItem&)>& pred);

private:
    mutable std::mutex mutex_;
    std::deque<std::unique_ptr<TIncomingItem>> items_;
};

} // namespace kalvoris
