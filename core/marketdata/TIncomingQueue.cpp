/*
 * A mutex-guarded first-in, first-out queue of owned items: producers push at the back and the
 * consumer takes from the front.
 */
#include "core/marketdata/TIncomingQueue.h"

namespace kalvoris {

void TIncomingQueue::Push(std::unique_ptr<TIncomingItem> item) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(item));
}

std::unique_ptr<TIncomingItem> TIncomingQueue::TakeFirst(int& count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count is read before the removal, so it is 1 when the last item is taken and 0 on an
    // empty queue.
    count = static_cast<int>(items_.size());
    if (items_.empty())
        return nullptr;
    auto item = std::move(items_.front());
    items_.pop_front();
    return item;
}

int TIncomingQueue::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(items_.size());
}

void TIncomingQueue::Clear() {
    // Declared before the lock, so it is destroyed after the unlock: the items are freed outside
    // the lock.
    std::deque<std::unique_ptr<TIncomingItem>> gone;
    std::lock_guard<std::mutex> lock(mutex_);
    gone.swap(items_);
}

int TIncomingQueue::RemoveIf(const std::function<bool(const TIncomingItem&)>& pred) {
    std::lock_guard<std::mutex> lock(mutex_);
    int removed = 0;
    for (auto it = items_.begin(); it != items_.end();) {
        // pred runs under the non-recursive mutex, so it must not call back into this queue.
        if (pred(**it)) {
            it = items_.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

} // namespace kalvoris
