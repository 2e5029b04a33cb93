#pragma once

#include "core/marketdata/DdeQuote.h"
#include "core/marketdata/QuoteEntryCopy.h"
#include "core/marketdata/WindowRefreshQueue.h"
#include "platform/thread/WorkerThread.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace kalvoris {

struct TIncomingItem;
class SpreadPointWriter;
class TQuikDDEProvider;
class TQuikTable;
class TSerieFunctionSet;
class TTimeSeriesSet;
class TradeInstrument;
class TradingStructure;

class MainThreadDispatcher;
class MainWindowServices;
struct ProjectSettings;
struct SharedLocks;

// What the market-data thread works on; every object must outlive the thread.
struct DDEUpdateContext {
    TradingStructure& Structure;
    SpreadPointWriter& Points;  // the points of the spread series
    TQuikDDEProvider& Provider; // the queues it serves, in table order
    kalvoris::SharedLocks& Locks;
    kalvoris::ProjectSettings& Settings; // session, chart window, chart refresh mode
    kalvoris::MainWindowServices& Services;
    // The current text of a message key (the main window's text table); null: the built-in text.
    std::function<std::string(const std::string& key)> Text;
    // Where the synchronised and posted calls go; null: the program's main dispatcher.
    kalvoris::MainThreadDispatcher* Dispatcher = nullptr;
};

// The one consumer of market data. Sources push TIncomingItem records into the queues of the
// QUIK tables and set DDEUpdateEvent; each pass takes at most one item from every queue, turns
// QUIK blocks into table updates and every other quote into a leg quote, a spread quote and a
// point of the spread series. Create it with WorkerThread::Create (it starts suspended). It never
// waits for the main thread on the way from a quote to the script's wake-up: its window
// refreshes are posted.
class DDEUpdateThread : public kalvoris::WorkerThread {
public:
    explicit DDEUpdateThread(DDEUpdateContext context);

    // Handed to SyncLog; written and read on this thread only.
    std::string Message;
    // The table whose queue was served last, and how many items that queue held then.
    std::atomic<int> TableIndex{0};
    std::atomic<int> QueueLength{0};
    // HHMMSS of the arrival of the last quote processed; 0 until the first one.
    std::atomic<int> LastQuoteTime{0};
    // Set with DDEUpdateEvent by the daily QUIK reset timer.
    std::atomic<bool> ResetRequested{false};

    // The daily reset timer's request: the next pass clears the QUIK tables (wakes the thread).
    void RequestReset();
    // Starts or resumes the thread when it is not running, and ends its wait: what a source does
    // after it has pushed an item into a table's queue.
    void Wake();

    // The log line Message, synchronised with the main thread.
    void SyncLog();
    // Window refreshes posted to the main thread (see WindowRefreshQueue), each only for a value
    // that changed: the queue length of TableIndex, the time of the last quote (when there is
    // one); and the trading panel.
    void PostQueueStatus();
    void PostQuoteTime();
    void PostTradePanel();

    // A quote of the Ostrix or Venlow library for the leg of its symbol and key.
    void ProcessMTQuote(const QuoteEntryCopy& quote, const TIncomingItem& item);
    void ProcessSaxoQuote(const QuoteEntryCopy& quote, const TIncomingItem& item);
    // A quote of a QuoteSpeed or CQG DDE client for its leg; stamped with the arrival time.
    void ProcessQuoteSpeedQuote(const DdeQuote& quote, const TIncomingItem& item);
    void ProcessCQGQuote(const DdeQuote& quote, const TIncomingItem& item);

    // Asks for a chart refresh when the chart follows new data and the served queue has just been
    // emptied.
    void RefreshChartIfDrained();

    // One pass of the loop: the daily reset when requested, then at most one item from every
    // queue. True when an item was taken.
    bool RunPass();

protected:
    void Execute() override;

private:
    struct PointQuote;
    template <class FindQuote> void ProcessQuote(const TIncomingItem& item, FindQuote&& find);
    void ProcessLibraryQuote(const QuoteEntryCopy& quote, const TIncomingItem& item);
    void ProcessDdeQuote(const DdeQuote& quote, const TIncomingItem& item);
    void ProcessItem(TQuikTable& table, const TIncomingItem& item);
    void DailyReset();
    std::string Text(const std::string& key) const;

    DDEUpdateContext ctx_;
    WindowRefreshQueue refresh_;
    // What the status bar shows now, so an unchanged value costs no call to the main thread:
    // the queue length per table (-1 before the first) and the last quote time.
    std::vector<int> shownQueueLength_;
    int shownQuoteTime_ = 0;
};

} // namespace kalvoris
