/*
 * Drives a spread toward a target position. A command or the balance button sets SignalBusy, and
 * blocked orders' late replies are first read on a LateReplyThread. Then each leg that does not
 * hold its share gets a SignalRealisationThread, whose reports come back through
 * ReportSignalResult. Blocks keyed by leg identity stop new orders while a MetaTrader reply timed
 * out or was refused, or while a QUIK order's outcome or row is unsettled. SignalLock guards
 * blocks_, placed_ and SignalThreadCount, while quikSendLock_ and queuedMutex_ keep queueing a
 * transaction and closing the QUIK connection from overlapping. SignalBusy returns to 0 once
 * SignalThreadCount is zero.
 */
#include "core/execution/PositionDispatch.h"

#include "core/base/Assert.h"
#include "core/base/DynTable.h"
#include "core/execution/LateReplyThread.h"
#include "core/execution/SignalRealisationThread.h"
#include "core/marketdata/quik/QuikTableHandlers.h"
#include "core/services/MainWindowServices.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "platform/text/NumberText.h"
#include "platform/thread/Clock.h"
#include "platform/thread/CriticalSection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace kalvoris {

namespace {

// A leg's position at the precision its orders have: whole lots on QUIK, hundredths elsewhere.
double AtTradePrecision(const TradeInstrument* leg, double volume) {
    // Example: on QUIK a volume of 2.6 becomes 3. Elsewhere 0.30000000000000004 becomes 0.3, so
    // three fills of 0.1 compare equal to 0.3.
    if (leg->Terminal == TerminalQuik) {
        return std::round(volume);
    }
    return std::round(volume * 100.0) / 100.0;
}

// Whether the leg holds wanted with no order active. Compared at the precision the leg trades,
// so 3 x 0.1 lots is 0.3.
// A QUIK leg whose base still settles after a fresh export holds nothing yet: its thread waits
// for the base and then decides.
bool Holds(TradeInstrument* leg, double wanted) {
    // Position, active volume and settling state are read together under the leg's lock so they
    // describe one moment, and they are compared after unlocking.
    leg->Lock();
    const double position = leg->BasePosition + leg->FilledVolume;
    const double active = leg->ActiveVolume;
    const bool settling =
        leg->Terminal == TerminalQuik && leg->BaseSettling(Clock::Current().NowMs());
    leg->Unlock();
    // Example: on a MetaTrader leg, position 0.299999 and wanted 0.3 both round to 0.3. The leg
    // then holds if nothing is active and it is not settling.
    return AtTradePrecision(leg, position) == AtTradePrecision(leg, wanted) && active == 0 &&
           !settling;
}

// The reply of a transaction as the sender logs it, and whether the order was placed.
std::string ReplyText(const kalvoris::exchange::TransReplyEntry& reply, bool& accepted) {
    // A nonzero result or the error status counts as a failure, and then the error message is the
    // text returned.
    const bool failed =
        reply.result != 0 || reply.status == kalvoris::exchange::QUIK_REPLY_TRANSACTION_ERROR;
    // Only reply codes 0, 1 and 3 mean placed. Any other code without a failure still returns the
    // message but reports not accepted.
    accepted = !failed && (reply.replyCode == 0 || reply.replyCode == 1 || reply.replyCode == 3);
    const char* text = failed ? reply.errorMessage : reply.message;
    const std::size_t size = failed ? sizeof reply.errorMessage : sizeof reply.message;
    // strnlen bounds the read by the field's size, so a message filling its whole field without a
    // terminator is cut at the field's end.
    return std::string(text, strnlen(text, size));
}

} // namespace

PositionDispatch::PositionDispatch(Context context) : context_(std::move(context)) {
    KALVORIS_ASSERT(context_.Structure != nullptr && context_.Services != nullptr &&
                        context_.SignalLock != nullptr,
                    "the order side is given its structure, services and signal lock");
    // The Orders table is optional, but when given it must have the columns ResolveQuikBlocks
    // reads.
    KALVORIS_ASSERT(context_.OrdersTable == nullptr ||
                        context_.OrdersTable->ColumnCount() == QuikOrdersColumnCount,
                    "an Orders table as CreateQuikTables makes it");
}

// Example: with MaxQuantity 5, a target of -8 becomes -5 and 3 stays 3. With MaxQuantity -2 the
// maximum is 0, so every target becomes 0.
int PositionDispatch::Bound(int target) const {
    // The bound never turns a buy into a sell: a maximum below zero (no box allows one) holds
    // the spread flat.
    const int maxQuantity = std::max(0, context_.Structure->MaxQuantity.load());
    // Widened to long long so that std::abs of the lowest int cannot overflow.
    if (std::abs(static_cast<long long>(target)) > maxQuantity) {
        return target < 0 ? -maxQuantity : maxQuantity;
    }
    return target;
}

// Example: a sell of 2 units with balanced 3 and unbalanced 1 gives 3 + 1 - 2 = 2. A close gives 0
// whatever the quantities, and 0 units gives no target.
std::optional<int> PositionDispatch::CommandTarget(int type, int units, int balanced,
                                                   int unbalanced) {
    if (type == SpreadClose)
        return 0;
    if (units <= 0)
        return std::nullopt;
    // Summed wide: SetSpreadPosition bounds the target by MaxQuantity anyway.
    const long long target = static_cast<long long>(balanced) + unbalanced +
                             static_cast<long long>(type < 0 ? -1 : 1) * units;
    // The lower end is -INT_MAX, so a buy and a sell of the same size saturate symmetrically. For
    // example, INT_MAX + INT_MAX + 1 comes back as INT_MAX.
    return static_cast<int>(std::clamp<long long>(target, -std::numeric_limits<int>::max(),
                                                  std::numeric_limits<int>::max()));
}

bool PositionDispatch::SpreadCommand(int type, int units) {
    const TradingStructure& s = *context_.Structure;
    const std::optional<int> target =
        CommandTarget(type, units, s.BalancedQuantity, s.UnbalancedQuantity);
    // A missing target or a busy signal returns before SignalBusy is touched, so a refused command
    // changes nothing.
    if (!target || SignalBusy.load() != 0)
        return false;
    // Stays 1 until the dispatch finds nothing to start, or the last realisation thread reports,
    // so a second command meanwhile is refused.
    SignalBusy = 1;
    SetSpreadPosition(*target);
    if (context_.Services)
        context_.Services->UpdateTradePanel();
    return true;
}

bool PositionDispatch::Balance() {
    if (SignalBusy.load() != 0)
        return false;
    const TradingStructure& s = *context_.Structure;
    SignalBusy = 1;
    // Targets the sum of the balanced and unbalanced quantities, so only legs off their share for
    // that sum trade.
    SetSpreadPosition(s.BalancedQuantity + s.UnbalancedQuantity);
    if (context_.Services)
        context_.Services->UpdateTradePanel();
    return true;
}

void PositionDispatch::SetSpreadPosition(int target) {
    // When a late-reply read starts, the dispatch goes on later from LateRepliesRead on the main
    // thread; otherwise it runs now.
    if (StartLateReplyRead(target))
        return;
    Dispatch(target);
}

bool PositionDispatch::StartLateReplyRead(int target) {
    std::vector<LateReply> pending;
    {
        std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
        // A QUIK block is read only while its command is pending with no order number yet. A
        // MetaTrader block is read only while unanswered and from the current legs generation.
        for (const auto& [key, block] : blocks_) {
            if (key.Terminal == TerminalQuik) {
                // Its reply gives the number its row is then looked for by, or says it was
                // refused.
                if (block.CommandId == 0 || block.OrderNumber != 0)
                    continue;
            } else if (block.Refused ||
                       block.LegsGeneration != context_.Structure->LegsGeneration.load()) {
                continue;
            }
            LateReply reply;
            reply.SystemID = key.SystemID;
            reply.Terminal = key.Terminal;
            reply.Account = key.Account;
            reply.SecCode = key.SecCode;
            reply.CommandId = block.CommandId;
            reply.QuikSystem = block.System;
            pending.push_back(std::move(reply));
        }
        // With nothing to read, the count is untouched and the caller dispatches at once.
        if (pending.empty())
            return false;
        // Counted as a realisation thread: the busy state lasts until the legs are dispatched.
        ++SignalThreadCount;
    }
    // Created after SignalLock is released. Replies and Target are filled before Resume, so the
    // thread starts with its whole list.
    auto thread = kalvoris::WorkerThread::Create<LateReplyThread>(*this);
    thread->Replies = std::move(pending);
    thread->Target = target;
    thread->Resume();
    return true;
}

void PositionDispatch::LateRepliesRead(const std::vector<LateReply>& replies, int target) {
    std::vector<std::string> lines;
    {
        std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
        // Takes back the count raised by StartLateReplyRead, guarded so it never goes below zero.
        if (SignalThreadCount > 0)
            --SignalThreadCount;
        for (const LateReply& late : replies) {
            if (!late.Came)
                continue;
            // QUIK replies are logged whether accepted or not, then matched to their block by
            // CountLateQuikReply.
            if (late.Terminal == TerminalQuik) {
                bool accepted = false;
                lines.push_back(ReplyText(late.TransReply, accepted));
                CountLateQuikReply(late);
                continue;
            }
            const auto it =
                blocks_.find({late.SystemID, late.Terminal, late.Account, late.SecCode});
            // A reply the block no longer waits for is dropped: the block is gone, has another
            // command id, or was already refused.
            if (it == blocks_.end() || it->second.CommandId != late.CommandId || it->second.Refused)
                continue;
            Block& block = it->second;
            TradeInstrument* leg = nullptr;
            // The leg is found by its key, not its address. A missing leg or an older generation
            // ends the block unread.
            for (TradeInstrument* candidate : context_.Structure->Instruments)
                if (candidate != nullptr && KeyOf(candidate) == it->first)
                    leg = candidate;
            if (leg == nullptr || block.LegsGeneration != context_.Structure->LegsGeneration) {
                blocks_.erase(it);
                continue;
            }
            // An out-of-range fill is not counted. The block becomes a refused one that only a new
            // position record ends, as Blocked checks.
            if (!ValidFill(late.Reply.value, block.Volume)) {
                const SignalTexts& t = context_.Texts;
                lines.push_back(t.RS_MT4_Reply_Refused + " " + LegName(leg) + ", " +
                                t.RS_MT4_Signal_Notification_Vol + ": " +
                                FloatToStr(late.Reply.value));
                block.Refused = true;
                block.RecordsAtTimeout = leg->PositionRecords.load();
                continue;
            }
            leg->Lock();
            // A position record written after the time-out already holds the fill, and maybe the
            // trader's changes since: it is newer than the reply.
            if (leg->PositionRecords.load() == block.RecordsAtTimeout) {
                // Example: PositionBefore 1.0, Sign -1 and a fill of 0.3 give 0.7, rounded to
                // hundredths, which both position and filled volume take.
                const double position =
                    std::round((block.PositionBefore + block.Sign * late.Reply.value) * 100.0) /
                    100.0;
                leg->Position = position;
                leg->FilledVolume = position;
            }
            leg->Unlock();
            blocks_.erase(it);
        }
    }
    // Log lines are written after SignalLock is released.
    for (const std::string& line : lines)
        context_.Services->AddLogLine(line);
    // Runs whatever came. Legs whose blocks still wait are reported as blocked by the dispatch.
    Dispatch(target);
}

void PositionDispatch::Dispatch(int target) {
    TradeInstrument* signal = context_.Structure->SignalInstrument;
    // With a signal instrument the leading leg trades first, and the others follow from its
    // report. Otherwise all legs go at once.
    if (signal != nullptr) {
        RealiseLeadingPosition(signal, target);
        return;
    }
    RealiseSpreadPosition(target);
}

void PositionDispatch::StartThread(TradeInstrument* leg, double wanted) {
    KALVORIS_ASSERT(leg != nullptr, "a realisation thread works on a leg of the structure");
    // The caller has already raised SignalThreadCount under SignalLock. Target and Leg are set
    // before Resume.
    auto thread = kalvoris::WorkerThread::Create<SignalRealisationThread>(*this);
    thread->Target = wanted;
    thread->Leg = leg;
    thread->Resume();
}

PositionDispatch::LegKey PositionDispatch::KeyOf(const TradeInstrument* leg) const {
    // The system ID is the structure's own, so legs of one structure differ by terminal, account
    // and security code.
    return {context_.Structure->SystemID, leg->Terminal, leg->Account, leg->SecCode};
}

// Example against volume -0.3: 0.304 gives 30 <= 30 and is valid, while 0.306 gives 31 > 30 and is
// not. NaN or -0.1 never is.
bool PositionDispatch::ValidFill(double value, double volume) {
    if (!std::isfinite(value) || !std::isfinite(volume) || value < 0)
        return false;
    // Compared in hundredths of a lot, as the legs count them.
    return std::round(value * 100.0) <= std::round(std::fabs(volume) * 100.0);
}

void PositionDispatch::RememberRefusedReply(TradeInstrument* leg) {
    std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
    Block block;
    // Command id -1 matches no late reply, and StartLateReplyRead skips refused blocks. So only a
    // new position record, a new generation or a MetaTrader close ends it.
    block.CommandId = -1;
    block.Refused = true;
    block.RecordsAtTimeout = leg->PositionRecords.load();
    block.LegsGeneration = context_.Structure->LegsGeneration.load();
    blocks_[KeyOf(leg)] = std::move(block);
}

void PositionDispatch::RememberUnanswered(TradeInstrument* leg, int commandId,
                                          double positionBefore, double sign, double volume) {
    std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
    Block block;
    block.CommandId = commandId;
    block.PositionBefore = positionBefore;
    block.Sign = sign;
    block.Volume = volume;
    block.RecordsAtTimeout = leg->PositionRecords.load();
    // Ties the block to the current legs; after a rebuild, Blocked and LateRepliesRead drop it.
    block.LegsGeneration = context_.Structure->LegsGeneration.load();
    blocks_[KeyOf(leg)] = std::move(block);
}

void PositionDispatch::RememberUnknownOutcome(TradeInstrument* leg, int system, int commandId,
                                              bool buy, int quantity,
                                              std::vector<double> knownOrders) {
    std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
    Block block;
    // Unlisted numbers of an earlier block of the leg are carried over, since their rows are still
    // awaited; all else is replaced.
    if (const auto it = blocks_.find(KeyOf(leg)); it != blocks_.end()) {
        block.Unlisted = it->second.Unlisted;
    }
    block.CommandId = commandId;
    block.System = system;
    block.Buy = buy;
    block.Quantity = quantity;
    block.KnownOrders = std::move(knownOrders);
    // Orders of this program whose rows may come later: none of them is the one awaited.
    const auto placed = placed_.find(KeyOf(leg));
    if (placed != placed_.end()) {
        block.KnownOrders.insert(block.KnownOrders.end(), placed->second.begin(),
                                 placed->second.end());
    }
    // quikBlocks_ grows only when the key is new, so replacing a block keeps the count.
    const auto [it, added] = blocks_.insert_or_assign(KeyOf(leg), std::move(block));
    (void)it;
    if (added) {
        ++quikBlocks_;
    }
}

void PositionDispatch::RememberUnlisted(TradeInstrument* leg, std::vector<double> orderNumbers) {
    // An empty list adds no block.
    if (orderNumbers.empty()) {
        return;
    }
    std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
    // A new entry is a default block with CommandId 0, which waits only for its unlisted rows.
    const auto [it, added] = blocks_.try_emplace(KeyOf(leg));
    it->second.Unlisted.insert(it->second.Unlisted.end(), orderNumbers.begin(), orderNumbers.end());
    if (added) {
        ++quikBlocks_;
    }
}

void PositionDispatch::RememberPlacedOrder(const TradeInstrument* leg, double orderNumber) {
    // A zero number is not recorded.
    if (orderNumber == 0) {
        return;
    }
    std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
    placed_[KeyOf(leg)].push_back(orderNumber);
}

void PositionDispatch::MetaTraderConnectionClosed() {
    std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
    // Every non-QUIK block ends; QUIK blocks and quikBlocks_ are left as they are.
    std::erase_if(blocks_, [](const auto& entry) { return entry.first.Terminal != TerminalQuik; });
}

void PositionDispatch::QuikConnectionOpened(int system, int terminal) {
    // Written under quikSendLock_, so no transaction is queued while the pair changes.
    std::lock_guard<kalvoris::CriticalSection> send(quikSendLock_);
    QuikSystem = system;
    QuikTerminal = terminal;
}

void PositionDispatch::QuikConnectionClosed() {
    // What Ambrel has not taken goes with the connection: it fails, whatever connection comes
    // next, and is never sent.
    std::vector<int> waiting;
    int system;
    int terminal;
    {
        // Taken once a transaction being queued is in the queue, where it can be voided; from
        // then on none goes to this connection, so none can reach the next one that is given
        // the same system and terminal.
        std::lock_guard<kalvoris::CriticalSection> send(quikSendLock_);
        // The pair becomes -1, so a transaction queued afterwards finds no connection and is not
        // sent.
        system = QuikSystem.exchange(-1);
        terminal = QuikTerminal.exchange(-1);
        // Raised under the same lock, so a sender can compare it with the Closings it took when
        // queueing.
        ++quikClosings_;
        // queuedMutex_ is taken inside quikSendLock_, in the same order as in
        // QueueQuikTransaction.
        std::lock_guard<std::mutex> guard(queuedMutex_);
        for (const auto& [id, queued] : queued_) {
            // Only transactions queued on the closing pair and not voided yet are collected.
            if (!queued.Voided && queued.System == system && queued.Terminal == terminal) {
                waiting.push_back(id);
            }
        }
    }
    // Voiding runs after both locks are released. An entry is marked voided only when the library
    // returns 1, and nothing is voided when no connection was open.
    const auto voidCommand = context_.Entries.GorrickVoidCommand;
    for (const int id : waiting) {
        if (system < 0 || voidCommand == nullptr || voidCommand(system, terminal, id) != 1) {
            continue;
        }
        std::lock_guard<std::mutex> guard(queuedMutex_);
        if (const auto it = queued_.find(id); it != queued_.end()) {
            it->second.Voided = true;
        }
    }
    std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
    // All QUIK blocks end with the connection, and their count resets to zero.
    std::erase_if(blocks_, [](const auto& entry) { return entry.first.Terminal == TerminalQuik; });
    quikBlocks_ = 0;
}

PositionDispatch::QuikQueueing PositionDispatch::QueueQuikTransaction(int commandId,
                                                                      const std::string& text) {
    QuikQueueing queueing;
    // Held through the library call, so a close cannot start between reading the pair and queueing
    // on it.
    std::lock_guard<kalvoris::CriticalSection> send(quikSendLock_);
    queueing.System = QuikSystem;
    queueing.Terminal = QuikTerminal;
    {
        std::lock_guard<std::mutex> guard(queuedMutex_);
        // Recorded before sending, so a close that follows finds it in queued_.
        queued_[commandId] = {queueing.System, queueing.Terminal, false};
        queueing.Closings = quikClosings_.load();
    }
    const auto setCommand = context_.Entries.GorrickSetCommand;
    // With no open connection or no bound entry, Result stays -1 and nothing is sent.
    if (queueing.System >= 0 && setCommand != nullptr) {
        queueing.Result = setCommand(queueing.System, queueing.Terminal, commandId, text.c_str());
    }
    return queueing;
}

void PositionDispatch::ForgetQueued(int commandId) {
    std::lock_guard<std::mutex> guard(queuedMutex_);
    queued_.erase(commandId);
}

bool PositionDispatch::QueuedVoided(int commandId) {
    std::lock_guard<std::mutex> guard(queuedMutex_);
    const auto it = queued_.find(commandId);
    // False for an unknown id as well as for one not voided.
    return it != queued_.end() && it->second.Voided;
}

void PositionDispatch::CountLateQuikReply(const LateReply& late) {
    const auto it = blocks_.find({late.SystemID, late.Terminal, late.Account, late.SecCode});
    // The reply must match both the command id and the block's Gorrick system; a reply for an
    // older block is ignored.
    if (it == blocks_.end() || it->second.CommandId != late.CommandId ||
        it->second.System != late.QuikSystem) {
        return;
    }
    bool accepted = false;
    // Only the acceptance is needed here; LateRepliesRead logged the text.
    ReplyText(late.TransReply, accepted);
    // Example: an accepted reply with number 123 keeps the block waiting for that row. A refusal
    // ends the block if no unlisted rows are awaited; else it clears CommandId, so the unlisted
    // rows still hold the leg.
    if (accepted && late.TransReply.orderNumber != 0) {
        it->second.OrderNumber = late.TransReply.orderNumber; // its row is still awaited
    } else if (!accepted && it->second.Unlisted.empty()) {
        blocks_.erase(it); // refused: nothing was placed
        --quikBlocks_;
    } else if (!accepted) {
        it->second.CommandId = 0;
    }
}

void PositionDispatch::ResolveQuikBlocks() {
    const Context& ctx = context_;
    // Returns at once with no QUIK block, no Orders table or no table lock.
    if (quikBlocks_.load() == 0 || ctx.OrdersTable == nullptr || ctx.DDETablesLock == nullptr) {
        return;
    }
    // DDETablesLock is taken before SignalLock, the order both locks rank in.
    std::lock_guard<kalvoris::CriticalSection> tables(*ctx.DDETablesLock);
    std::lock_guard<kalvoris::CriticalSection> guard(*ctx.SignalLock);
    const DynTable& orders = *ctx.OrdersTable;
    bool recounted = false;
    for (TradeInstrument* leg : ctx.Structure->Instruments) {
        if (leg == nullptr || leg->Terminal != TerminalQuik) {
            continue;
        }
        const auto it = blocks_.find(KeyOf(leg));
        if (it == blocks_.end()) {
            continue;
        }
        Block& block = it->second;
        // A block with CommandId 0 has no order of unknown outcome, so it starts listed and only
        // its unlisted numbers are checked.
        bool listed = block.CommandId == 0;
        for (int row = 0; row < orders.RowCount; ++row) {
            const double number = orders.GetDouble(ocOrderNum, row, 0);
            // Only rows of the leg's security code count.
            if (orders.GetString(ocSecCode, row, "") != leg->SecCode) {
                continue;
            }
            // No row stands for an order whose number none can have.
            if (std::isfinite(number) && number > 0) {
                std::erase(block.Unlisted, number);
            }
            if (listed) {
                continue;
            }
            // Once a late reply gave the number, only a row with that number settles the order.
            if (block.OrderNumber != 0) {
                listed = number == block.OrderNumber;
                continue;
            }
            // Without a number, a row of the same side and quantity settles it, unless its number
            // was known when the order was sent or placed earlier. Example: a buy of 5 sent while
            // orders 10 and 11 existed matches a row B, 5, number 12 but not number 11.
            listed = (orders.GetString(ocBuySell, row, "") == "B") == block.Buy &&
                     orders.GetInt(ocQty, row, 0) == block.Quantity &&
                     std::find(block.KnownOrders.begin(), block.KnownOrders.end(), number) ==
                         block.KnownOrders.end();
        }
        if (listed) {
            block.CommandId = 0; // the order of unknown outcome is settled
        }
        // The block holds while either its order or an unlisted row is unsettled.
        if (!listed || !block.Unlisted.empty()) {
            continue;
        }
        // Counted from the table now: its handler may not have run on the new row yet.
        leg->Lock();
        QuikTableHandlers::RecountOrders(orders, *leg);
        leg->Unlock();
        blocks_.erase(it);
        --quikBlocks_;
        recounted = true;
    }
    // The balance is updated once after all recounts, under the structure's own lock.
    if (recounted) {
        ctx.Structure->Lock();
        ctx.Structure->UpdateBalance();
        ctx.Structure->Unlock();
    }
}

bool PositionDispatch::Blocked(TradeInstrument* leg) {
    const auto it = blocks_.find(KeyOf(leg));
    if (it == blocks_.end()) {
        return false;
    }
    Block& block = it->second;
    // A QUIK block holds until ResolveQuikBlocks, a refusal or a close removes it.
    if (leg->Terminal == TerminalQuik) {
        return true;
    }
    // Rebuilt legs come with MetaTrader disconnected: the block ended with the old legs.
    if (block.LegsGeneration != context_.Structure->LegsGeneration.load()) {
        blocks_.erase(it);
        return false;
    }
    // A refused block ends once a new position record arrives, since that record gives the leg's
    // actual position.
    if (block.Refused && leg->PositionRecords.load() != block.RecordsAtTimeout) {
        blocks_.erase(it);
        return false;
    }
    // Still unanswered (its reply is read before the dispatch), or refused with no record since.
    return true;
}

void PositionDispatch::ReportBlocked(TradeInstrument* leg) {
    const auto it = blocks_.find(KeyOf(leg));
    // Reported makes each block log, and alert, only once, on the first order it stops.
    if (it == blocks_.end() || it->second.Reported) {
        return;
    }
    it->second.Reported = true;
    const SignalTexts& t = context_.Texts;
    if (leg->Terminal == TerminalQuik) {
        // The unknown outcome was alerted when it came; the first order it stops is logged.
        Log(t.RS_Signal_Outcome_Unknown, leg);
        return;
    }
    if (it->second.Refused) {
        Log(t.RS_MT4_Reply_Refused, leg);
        context_.Services->ShowAlert(t.RS_MT4_Reply_Refused + " " + LegName(leg) + ". " +
                                     t.RS_MT4_Refused_Block_End);
        return;
    }
    // A late reply would fill the volume once more: the trader decides.
    Log(t.RS_Signal_Unanswered, leg);
    context_.Services->ShowAlert(t.RS_Signal_Unanswered + " " + LegName(leg) + ". " +
                                 t.RS_MT4_Block_End);
}

bool PositionDispatch::Unreadable(TradeInstrument* leg) {
    // Non-QUIK legs pass, and so do QUIK legs with no unreadable rows and no base awaiting orders.
    // Their logged mark is cleared so a later occurrence logs again.
    if (leg->Terminal != TerminalQuik ||
        (leg->UnreadableOrderRows.load() == 0 && !leg->BaseAwaitsOrders.load())) {
        unreadableLogged_.erase(KeyOf(leg));
        return false;
    }
    // insert succeeds only for a new key, so each run of unreadable rows is logged once.
    if (unreadableLogged_.insert(KeyOf(leg)).second) {
        Log(context_.Texts.RS_Quik_Order_Row_Refused, leg);
    }
    return true;
}

void PositionDispatch::RealiseSpreadPosition(int target) {
    target = Bound(target);
    TradingStructure& s = *context_.Structure;
    // Runs before SignalLock is taken, since it takes DDETablesLock first.
    ResolveQuikBlocks();
    std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
    auto visit = [&](TradeInstrument* leg, double wanted) {
        if (leg == s.SignalInstrument) {
            return;
        }
        // Checked before Holds, so a stale or refused MetaTrader block is cleared even for a leg
        // already at its target; a leg that holds is never reported.
        const bool waiting = Blocked(leg);
        if (Holds(leg, wanted)) {
            return;
        }
        if (waiting) {
            ReportBlocked(leg);
            return;
        }
        if (Unreadable(leg)) {
            return;
        }
        ++SignalThreadCount;
        StartThread(leg, wanted);
    };
    for (int i = 0; i < s.ShortLegs.Count; ++i) {
        TradeInstrument* leg = s.ShortLegs.Items[i];
        // Example: target 2 and step 10 give each short leg +20 and each long leg -20.
        visit(leg, target * leg->MinSharesCountStep);
    }
    for (int i = 0; i < s.LongLegs.Count; ++i) {
        TradeInstrument* leg = s.LongLegs.Items[i];
        visit(leg, -target * leg->MinSharesCountStep);
    }
    // With no realisation thread counted, the busy state ends here; otherwise the last thread's
    // report ends it.
    if (SignalThreadCount == 0) {
        SignalBusy = 0;
        context_.Services->UpdateTradePanel();
    }
}

void PositionDispatch::RealiseLeadingPosition(TradeInstrument* leg, int target) {
    target = Bound(target);
    // Example: target 3, step 1 and SpredSide 1 give -3 for the signal leg.
    const double wanted = -target * leg->MinSharesCountStep * leg->SpredSide;
    ResolveQuikBlocks();
    bool waiting;
    {
        std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
        waiting = Blocked(leg);
    }
    // A signal leg already at its target goes straight on to the followers.
    if (Holds(leg, wanted)) {
        RealiseSpreadPosition(target);
        return;
    }
    std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
    if (waiting || Unreadable(leg)) {
        if (waiting) {
            ReportBlocked(leg);
        }
        // The busy state ends only if no other realisation thread is still counted.
        if (SignalThreadCount == 0) {
            SignalBusy = 0;
            context_.Services->UpdateTradePanel();
        }
        return;
    }
    ++SignalThreadCount;
    StartThread(leg, wanted);
}

std::string PositionDispatch::LegName(const TradeInstrument* leg) const {
    if (leg->Terminal == TerminalQuik) {
        return std::string(leg->SecCode);
    }
    // QUIK legs are named by code alone, others as account:code, for example 12:ABC.
    return std::to_string(leg->Account) + ":" + std::string(leg->SecCode);
}

void PositionDispatch::Log(const std::string& text, const TradeInstrument* leg) {
    context_.Services->AddLogLine(text + " " + LegName(leg));
}

void PositionDispatch::ReportSignalResult(int result, TradeInstrument* leg, double filled,
                                          bool nothingToDo, bool incomplete) {
    TradingStructure& s = *context_.Structure;
    const SignalTexts& t = context_.Texts;
    if (leg == s.SignalInstrument) {
        // A signal-leg time-out with nothing filled ends the signal without moving the followers.
        if (result == 2 && filled == 0) {
            Log(t.RS_Signal_Timeout, leg);
            SignalBusy = 0;
            context_.Services->UpdateTradePanel();
            return;
        }
        // Anything filled, or a clean result with nothing to do, lets the followers hedge to the
        // floor of the spread position the signal leg now holds.
        if (filled != 0 || (result == 0 && nothingToDo)) {
            int floorPart = 0;
            int ceilPart = 0;
            leg->Lock();
            leg->GetSpreadPosition(&floorPart, &ceilPart);
            leg->Unlock();
            RealiseSpreadPosition(floorPart);
            {
                std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
                // The balance is updated here only if no follower thread started; otherwise the
                // last follower's report updates it.
                if (SignalThreadCount == 0) {
                    s.Lock();
                    s.UpdateBalance();
                    s.Unlock();
                }
            }
            if (result == 1 || (result == 0 && incomplete)) {
                Log(t.RS_Signal_Incomplete, leg);
            }
            // Whatever the signal leg reached is hedged above; the time-out still needs the
            // trader.
            if (result == 2) {
                Log(t.RS_Signal_Timeout, leg);
                context_.Services->ShowAlert(t.RS_Signal_Timeout + " " + LegName(leg));
            }
            return;
        }
        // Nothing filled and no time-out: the signal ends without moving the followers.
        if (result == 1) {
            Log(t.RS_Signal_Failure, leg);
        } else if (incomplete) {
            // Answered "filled 0, no error": logged as a follower's short fill is.
            Log(t.RS_Signal_Incomplete, leg);
        }
        SignalBusy = 0;
        context_.Services->UpdateTradePanel();
        return;
    }
    std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
    // A follower's error or time-out also stops a running script.
    if (result == 1 || result == 2) {
        Log(result == 1 ? t.RS_Signal_Error : t.RS_Signal_Timeout, leg);
        if (context_.ScriptRunning && context_.ScriptRunning()) {
            context_.Services->StopScript();
        }
    } else if (incomplete) {
        Log(t.RS_Signal_Incomplete, leg);
    }
    // Once no realisation thread is counted, the balance is updated and SignalBusy cleared.
    if (SignalThreadCount == 0) {
        s.Lock();
        s.UpdateBalance();
        s.Unlock();
        SignalBusy = 0;
        context_.Services->UpdateTradePanel();
    }
}

} // namespace kalvoris
