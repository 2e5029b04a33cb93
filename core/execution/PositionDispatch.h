#pragma once

#include "core/execution/OrderEntryPoints.h"
#include "core/execution/SignalTexts.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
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
    // incomplete: a MetaTrader leg filled less than it asked for without an error.
    void ReportSignalResult(int result, TradeInstrument* leg, double filled,
                            bool nothingToDo = false, bool incomplete = false);

    // A MetaTrader order command whose reply timed out: no order goes to the leg until its reply
    // has been counted into the leg's position (positionBefore: the leg's position when it was
    // sent; sign: +1 buy, -1 sell) or the MetaTrader connection is closed. Any thread.
    void RememberUnanswered(TradeInstrument* leg, int commandId, double positionBefore,
                            double sign);
    // The user closed the MetaTrader connection: its unanswered commands are forgotten.
    void MetaTraderConnectionClosed();

    const Context& Ctx() const { return context_; }

    std::atomic<unsigned char> SignalBusy{0};
    int SignalThreadCount = 0; // under SignalLock
    std::atomic<int> QuikSystem{-1};
    std::atomic<int> QuikTerminal{-1};

    static constexpr unsigned ConfirmationTimeoutMs = 60000;
    static constexpr unsigned QuikReplyTimeoutMs = 60000;
    static constexpr unsigned MTReplyTimeoutMs = 60000;
    // Characters of a transaction text that Gorrick's queue holds.
    static constexpr std::size_t TransactionTextMaxChars = 254;

private:
    int Bound(int target) const;
    void StartThread(TradeInstrument* leg, double wanted);
    // Under SignalLock: true when the leg still waits for the reply of an earlier command; a
    // reply that has come meanwhile is counted into its position instead.
    bool AwaitingReply(TradeInstrument* leg);
    void ReportUnanswered(TradeInstrument* leg);
    std::string LegName(const TradeInstrument* leg) const;
    void Log(const std::string& text, const TradeInstrument* leg);

    struct Unanswered {
        int CommandId;
        double PositionBefore;
        double Sign;
    };

    Context context_;
    std::map<const TradeInstrument*, Unanswered> unanswered_; // under SignalLock
};

} // namespace kalvoris
