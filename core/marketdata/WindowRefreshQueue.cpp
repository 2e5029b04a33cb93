#include "core/marketdata/WindowRefreshQueue.h"

#include "core/services/MainWindowServices.h"

#include <mutex>
#include <utility>
#include <vector>

namespace kalvoris {

struct WindowRefreshQueue::Pending {
    explicit Pending(MainWindowServices& window) : services(window) {}

    MainWindowServices& services;
    std::mutex mutex;
    // Guarded by mutex: whether a post is queued, and what it is to show.
    bool posted = false;
    bool panel = false;
    bool chart = false;
    int quoteTime = -1;            // -1: none asked for (0 is midnight)
    std::vector<int> queueLengths; // per table; -1: none asked for

    // On the main thread: takes what was asked for and shows it.
    static void Show(const std::shared_ptr<Pending>& pending) {
        bool panel, chart;
        int quoteTime;
        std::vector<int> lengths;
        {
            std::lock_guard<std::mutex> lock(pending->mutex);
            // Cleared before the window is touched: a request made while it is being refreshed
            // posts again rather than being lost.
            pending->posted = false;
            panel = std::exchange(pending->panel, false);
            chart = std::exchange(pending->chart, false);
            quoteTime = std::exchange(pending->quoteTime, -1);
            lengths.swap(pending->queueLengths);
        }
        MainWindowServices& services = pending->services;
        for (size_t table = 0; table < lengths.size(); ++table) {
            if (lengths[table] >= 0)
                services.ShowQueueLength(static_cast<int>(table), lengths[table]);
        }
        if (quoteTime >= 0)
            services.ShowLastQuoteTime(quoteTime);
        if (panel)
            services.UpdateTradePanel();
        if (chart)
            services.RefreshChart();
    }
};

WindowRefreshQueue::WindowRefreshQueue(MainWindowServices& services, Post post)
    : pending_(std::make_shared<Pending>(services)), post_(std::move(post)) {}

template <class Change> void WindowRefreshQueue::Request(Change&& change) {
    {
        std::lock_guard<std::mutex> lock(pending_->mutex);
        change(*pending_);
        if (std::exchange(pending_->posted, true))
            return;
    }
    // Posted without the lock: without a main thread the post runs here at once.
    std::shared_ptr<Pending> pending = pending_;
    if (!post_([pending] { Pending::Show(pending); })) {
        std::lock_guard<std::mutex> lock(pending_->mutex);
        pending_->posted = false;
    }
}

void WindowRefreshQueue::TradePanel() {
    Request([](Pending& p) { p.panel = true; });
}

void WindowRefreshQueue::QuoteTime(int timeCode) {
    Request([timeCode](Pending& p) { p.quoteTime = timeCode; });
}

void WindowRefreshQueue::Chart() {
    Request([](Pending& p) { p.chart = true; });
}

void WindowRefreshQueue::QueueLength(int tableIndex, int queueLength) {
    if (tableIndex < 0)
        return;
    Request([tableIndex, queueLength](Pending& p) {
        if (p.queueLengths.size() <= static_cast<size_t>(tableIndex))
            p.queueLengths.resize(static_cast<size_t>(tableIndex) + 1, -1);
        p.queueLengths[static_cast<size_t>(tableIndex)] = queueLength;
    });
}

} // namespace kalvoris
