#pragma once

#include <functional>
#include <memory>

namespace kalvoris {

class MainWindowServices;

// The window refreshes of the market-data threads, posted to the main thread without waiting
// for it: the trading panel, the time of the last quote, the queue length of each table and the
// chart.
// Requests that come while a post is still queued join it, and the post shows the newest value
// of each when it runs, so a burst of quotes costs the main thread one refresh and the window
// still ends with the last state. Safe to call from any thread.
class WindowRefreshQueue {
public:
    // Queues a call for the main thread; false when it will not run there.
    using Post = std::function<bool(std::function<void()>)>;

    // services must outlive every post that post accepted.
    WindowRefreshQueue(MainWindowServices& services, Post post);

    void TradePanel();
    // timeCode: HHMMSS.
    void QuoteTime(int timeCode);
    void QueueLength(int tableIndex, int queueLength);
    // The chart repaints from the series as it stands when the post runs, so the newest point
    // is shown however many requests joined.
    void Chart();

private:
    struct Pending;
    template <class Change> void Request(Change&& change);

    std::shared_ptr<Pending> pending_;
    Post post_;
};

} // namespace kalvoris
