#pragma once

#include "core/execution/OrderEntryPoints.h"
#include "core/execution/SignalTexts.h"
#include "core/structure/LockRank.h"
#include "platform/thread/CriticalSection.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kalvoris {

class DynTable;
class TradeInstrument;
class TradingStructure;

class ChangeCounter;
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
        // Moves with every update of OrdersTable; null: the table is looked at every millisecond.
        kalvoris::ChangeCounter* OrdersChanged = nullptr;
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
    // The balance button: nothing while a signal is being realised; else SignalBusy := 1, the
    // legs brought back to the balance plus the unbalanced units and the trading panel refreshed.
    // False when nothing started.
    bool Balance();

    // Main thread. The caller has set SignalBusy to 1. While MetaTrader commands or QUIK
    // transactions of unknown outcome wait for late replies, these are read first on a thread of
    // their own (Ostrix's or Gorrick's lock may be held by a hung process for its whole
    // time-out) and the legs are dispatched when they have been read.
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
    // sent; sign: +1 buy, -1 sell), MetaTrader is disconnected or the legs are rebuilt. Any
    // thread.
    void RememberUnanswered(TradeInstrument* leg, int commandId, double positionBefore, double sign,
                            double volume = 0);
    // Whether a MetaTrader reply's filled volume can be counted for a command of volume lots
    // (signed): a finite amount, not below zero and not above the command's.
    static bool ValidFill(double value, double volume);
    // A reply refused as not ValidFill: no order goes to the leg until a position record of the
    // terminal comes (its PositionRecords grow), MetaTrader is disconnected or the legs are
    // rebuilt. Any thread.
    void RememberRefusedReply(TradeInstrument* leg);
    // A QUIK new order that Ambrel took and did not answer in time, so it may still be executed:
    // no order goes to the leg until the order shows in the Orders table (by its number once a
    // late reply gave it, else as a row of the leg's side and quantity whose number was not in
    // knownOrders when it was sent), its late reply says it was refused, or QUIK is
    // disconnected. Any thread.
    void RememberUnknownOutcome(TradeInstrument* leg, int system, int commandId, bool buy,
                                int quantity, std::vector<double> knownOrders);
    // QUIK new orders the terminal accepted whose rows the Orders table did not list in time: they
    // are placed, yet not counted, so no order goes to the leg until each shows in the table by
    // its number (never, for a number no row can have) or QUIK is disconnected. Any thread.
    void RememberUnlisted(TradeInstrument* leg, std::vector<double> orderNumbers);
    // A QUIK new order the terminal accepted under this number: its row never ends the wait for
    // another order of the leg (a reversal's closing order looks like its opening one). Any
    // thread.
    void RememberPlacedOrder(const TradeInstrument* leg, double orderNumber);
    // A connection closed by any path: the blocks of its legs end. Main thread.
    void MetaTraderConnectionClosed();
    // QUIK's connection opened: transactions go to its system and terminal. Main thread.
    void QuikConnectionOpened(int system, int terminal);
    // Called before Gorrick lets the system go: no transaction is queued on it any more, every
    // one still unread in its queue is voided, and its sender reports it failed at once. Waits
    // for a transaction being queued to be in the queue first. Main thread.
    void QuikConnectionClosed();

    // A transaction queued on the QUIK connection open now: the connection it went to (system
    // -1 when none was open) and its number of closings at the time, and Gorrick's answer
    // (below 1: not queued). Queueing and a close never overlap, so a transaction is either in
    // the queue of a connection still open, which voids it when it closes, or not queued at
    // all; never in the queue of the next connection, which may get the same numbers. It is
    // remembered until its sender forgets it.
    struct QuikQueueing {
        int System = -1;
        int Terminal = -1;
        unsigned Closings = 0;
        int Result = -1;
    };
    QuikQueueing QueueQuikTransaction(int commandId, const std::string& text);
    void ForgetQueued(int commandId);
    // The transaction was voided unread when its connection closed.
    bool QueuedVoided(int commandId);
    // How many times the QUIK connection has closed.
    unsigned QuikClosings() const { return quikClosings_.load(); }

    // A late reply as the reading thread found it: of a MetaTrader command, or of a QUIK
    // transaction of unknown outcome (read on the Gorrick system it was queued by).
    struct LateReply {
        int SystemID = 0;
        int Terminal = 0;
        int Account = 0;
        std::string SecCode;
        int CommandId = 0;
        bool Came = false;
        kalvoris::exchange::ReplyEntry Reply{};
        int QuikSystem = -1;
        kalvoris::exchange::TransReplyEntry TransReply{};
    };
    // Main thread, from the reading thread: the replies that came are counted, then the
    // dispatch of target goes on.
    void LateRepliesRead(const std::vector<LateReply>& replies, int target);

    const Context& Ctx() const { return context_; }

    // Held while a transaction is queued, and by a close while it ends the connection. Only the
    // list of queued transactions is locked under it, and only Gorrick's own lock waited for.
    kalvoris::CriticalSection& QuikSendLock() { return quikSendLock_; }

    std::atomic<unsigned char> SignalBusy{0};
    int SignalThreadCount = 0; // under SignalLock
    // The QUIK connection transactions go to; written under QuikSendLock.
    std::atomic<int> QuikSystem{-1};
    std::atomic<int> QuikTerminal{-1};

    static constexpr unsigned ConfirmationTimeoutMs = 60000;
    static constexpr unsigned QuikReplyTimeoutMs = 60000;
    static constexpr unsigned MTReplyTimeoutMs = 60000;
    // Characters of a transaction text that Gorrick's queue holds.
    static constexpr std::size_t TransactionTextMaxChars = 254;

private:
    int Bound(int target) const;
    void Dispatch(int target);
    // Starts the reading of the late replies the blocks wait for (MetaTrader commands, and QUIK
    // transactions whose order number is not known yet); false when none waits.
    bool StartLateReplyRead(int target);
    void StartThread(TradeInstrument* leg, double wanted);
    // A leg as the blocks know it: the same after the legs are rebuilt, never another leg that
    // happens to sit at a reused address.
    struct LegKey {
        int SystemID;
        int Terminal;
        int Account;
        std::string SecCode;
        auto operator<=>(const LegKey&) const = default;
    };
    // An order whose outcome the leg waits for.
    struct Block {
        int CommandId = 0;
        bool Reported = false; // the leg's first stopped order was logged (and alerted)
        // MetaTrader
        double PositionBefore = 0;
        double Sign = 0;
        unsigned RecordsAtTimeout = 0; // the leg's PositionRecords when its reply timed out
        unsigned LegsGeneration = 0;
        bool Refused = false; // the reply came and was refused: only a position record ends it
        double Volume = 0;    // the command's lots, for the late reply
        // QUIK: an order of unknown outcome while CommandId is not 0, and accepted orders whose
        // rows are awaited; the block ends when both are settled.
        std::vector<double> Unlisted;
        int System = -1;
        bool Buy = false;
        int Quantity = 0;
        std::vector<double> KnownOrders;
        double OrderNumber = 0; // given by a late reply; 0 while unknown
    };

    LegKey KeyOf(const TradeInstrument* leg) const;
    // A late QUIK reply read for a block: its order number kept, or the block ended when it was
    // refused. Under SignalLock.
    void CountLateQuikReply(const LateReply& late);
    // Before SignalLock (DDETablesLock ranks first): a QUIK leg whose order shows in the Orders
    // table is recounted from it and freed. Reads no other process: late QUIK replies are
    // counted by LateRepliesRead before the dispatch.
    void ResolveQuikBlocks();
    // Under SignalLock: true while the leg may take no order. Reads no other process: late
    // MetaTrader replies are counted by LateRepliesRead before the dispatch.
    bool Blocked(TradeInstrument* leg);
    // Under SignalLock: the first order a block stops is logged, and alerted with how it ends.
    void ReportBlocked(TradeInstrument* leg);
    // Under SignalLock: true while the Orders table lists a row of the QUIK leg that no order
    // can have; the first order it stops is logged.
    bool Unreadable(TradeInstrument* leg);
    std::string LegName(const TradeInstrument* leg) const;
    void Log(const std::string& text, const TradeInstrument* leg);

    Context context_;
    std::map<LegKey, Block> blocks_; // under SignalLock
    // The numbers of the QUIK orders this program placed, by leg; under SignalLock.
    std::map<LegKey, std::vector<double>> placed_;
    // The legs whose unreadable Orders rows have stopped an order and been logged; under
    // SignalLock.
    std::set<LegKey> unreadableLogged_;
    std::atomic<int> quikBlocks_{0}; // QUIK entries of blocks_
    struct Queued {
        int System = -1;
        int Terminal = -1;
        bool Voided = false;
    };
    kalvoris::CriticalSection quikSendLock_{
        {.rank = LockRank::QuikSend, .name = "QuikSendLock", .forbidsSynchronize = true}};
    std::mutex queuedMutex_;
    std::map<int, Queued> queued_; // by command id, under queuedMutex_
    std::atomic<unsigned> quikClosings_{0};
};

} // namespace kalvoris
