#pragma once

#include "core/marketdata/TIncomingQueue.h"
#include "core/services/MainWindowServices.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradingStructure.h"

#include <functional>

namespace kalvoris {

// What the quote sources besides QUIK share with the main window: the locks and events, the
// queue of the history table, the project's structure and the window's services.
struct QuoteSourceContext {
    kalvoris::SharedLocks* Locks = nullptr;
    // The queue of the table that drives the history; called under QuotesLock, under which the
    // main thread changes it. Null: the quotes are dropped.
    std::function<TIncomingQueue*()> HistoryQueue;
    TradingStructure* Structure = nullptr;
    kalvoris::MainWindowServices* Services = nullptr;
};

} // namespace kalvoris
