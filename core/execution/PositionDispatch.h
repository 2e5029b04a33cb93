#pragma once

#include "core/execution/OrderEntryPoints.h"
#include "core/execution/SignalTexts.h"

#include <atomic>
#include <functional>
#include <optional>

namespace kalvoris {

class DynTable;
class TradeInstrument;
class TradingStructure;

class CriticalSection;
class MainThreadDispatcher;
class MainWindowServices;

// The trade commands of the trading panel and the script.
enum SpreadCommandType : int {
    SpreadSell = -1,
    SpreadClose = 0,
    SpreadBuy = 1,
};

// The position dispatch: turns a target spread position into one SignalRealisationThread per leg
// that must trade, and takes their reports on the main thread.
class PositionDispatch {
public:
    struct Context {
        TradingStructure* Structure = nullptr;
        kalvoris::MainWindowServices* Services = nullptr;
        kalvoris::CriticalSection* SignalLock = nullptr;
        kalvoris::CriticalSection* DDETablesLock = nullptr;
        // The cells of the QUIK Orders table, read under DDETablesLock.
        const DynTable* OrdersTable = nullptr;
        OrderEntryPoints Entries;
        // True while the script thread runs (is not suspended).
        std::function<bool()> ScriptRunning;
        // Where the threads send their synchronised calls; null: the program's main dispatcher.
        kalvoris::MainThreadDispatcher* Dispatcher = nullptr;
        SignalTexts Texts;
    };

    explicit PositionDispatch(Context context);

    // The target of a command over the current balanced and unbalanced quantities: the balance
    // target moved by units for a buy or sell, 0 for a close, kept within the int range (the
    // dispatch bounds it by MaxQuantity). None for a buy or sell of no units (or fewer), which
    // neither rebalances nor turns the position.
    static std::optional<int> CommandTarget(int type, int units, int balanced, int unbalanced);
    // A buy, sell or close of the trading panel or the script, on the main thread: nothing while
    // a signal is being realised or when the command has no target; else SignalBusy := 1, the
    // target handed to SetSpreadPosition and the trading panel refreshed. False when nothing
    // started.
    bool SpreadCommand(int type, int units);

    // Main thread. The caller has set SignalBusy to 1.
    void SetSpreadPosition(int target);
    void RealiseSpreadPosition(int target);
    void RealiseLeadingPosition(TradeInstrument* leg, int target);
    // nothingToDo: the leg was already at its target (a signal leg then still lets the others
    // follow).
    void ReportSignalResult(int result, TradeInstrument* leg, double filled,
                            bool nothingToDo = false);

    const Context& Ctx() const { return context_; }

    std::atomic<unsigned char> SignalBusy{0};
    int SignalThreadCount = 0; // under SignalLock
    std::atomic<int> QuikSystem{-1};
    std::atomic<int> QuikTerminal{-1};

    static constexpr unsigned ConfirmationTimeoutMs = 60000;
    static constexpr unsigned QuikReplyTimeoutMs = 60000;
    static constexpr unsigned MTReplyTimeoutMs = 60000;

private:
    int Bound(int target) const;
    void StartThread(TradeInstrument* leg, double wanted);
    std::string LegName(const TradeInstrument* leg) const;
    void Log(const std::string& text, const TradeInstrument* leg);

    Context context_;
};

} // namespace kalvoris
