#include "core/execution/SignalRealisationThread.h"

#include "core/base/Assert.h"
#include "core/base/DynTable.h"
#include "core/base/PlainNumberText.h"
#include "core/execution/PositionDispatch.h"
#include "core/marketdata/quik/QuikTableHandlers.h"
#include "core/services/MainWindowServices.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "platform/text/NumberText.h"
#include "platform/thread/ChangeCounter.h"
#include "platform/thread/Clock.h"
#include "platform/thread/CriticalSection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace kalvoris {

namespace {

// The longest a wait for a MetaTrader reply goes without a look at Terminated.
constexpr uint32_t ReplyTurnMs = 10;

class LegLock {
public:
    explicit LegLock(TradeInstrument* leg) : leg_(leg) { leg_->Lock(); }
    ~LegLock() { leg_->Unlock(); }
    LegLock(const LegLock&) = delete;
    LegLock& operator=(const LegLock&) = delete;

private:
    TradeInstrument* leg_;
};

// Whole lots, halves away from zero.
double RoundWhole(double v) {
    return std::round(v);
}

// Hundredths of a lot, halves away from zero.
double RoundHundredths(double v) {
    return std::round(v * 100.0) / 100.0;
}

// The change from cur to tgt as a closing part (towards zero) and an opening part.
void SplitChange(double cur, double tgt, double& closing, double& opening) {
    closing = 0;
    opening = 0;
    if (cur >= 0) {
        if (tgt > cur) {
            opening = tgt - cur;
        } else if (tgt >= 0) {
            closing = tgt - cur;
        } else {
            closing = -cur;
            opening = tgt;
        }
        return;
    }
    if (tgt < cur) {
        opening = tgt - cur;
    } else if (tgt <= 0) {
        closing = tgt - cur;
    } else {
        closing = -cur;
        opening = tgt;
    }
}

// A text field of a reply record, never read past its buffer.
std::string FieldText(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

bool Accepted(int code) {
    return code == 0 || code == 1 || code == 3;
}

} // namespace

SignalRealisationThread::SignalRealisationThread(PositionDispatch& dispatch)
    : WorkerThread(dispatch.Ctx().Dispatcher), dispatch_(dispatch) {}

void SignalRealisationThread::Execute() {
    Filled = 0;
    try {
        if (Leg->Terminal == TerminalQuik) {
            ExecuteQuik();
        } else if (Leg->Terminal == TerminalMetaTrader) {
            ExecuteMetaTrader();
        } else {
            Result = 0;
        }
    } catch (const std::exception&) {
        // The dispatch must still hear of the leg, or the trading panel stays busy.
        Result = 1;
    }
    {
        std::lock_guard<kalvoris::CriticalSection> guard(*dispatch_.Ctx().SignalLock);
        KALVORIS_ASSERT(dispatch_.SignalThreadCount > 0,
                        "every realisation thread is counted before it starts");
        if (dispatch_.SignalThreadCount > 0) {
            --dispatch_.SignalThreadCount;
        }
    }
    SyncReport();
}

void SignalRealisationThread::ExecuteQuik() {
    // Neither a cancellation nor the volume to trade is worked out on a base still settling.
    if (!AwaitSettledBase(Leg)) {
        Result = 2;
        return;
    }
    double cur;
    double act;
    {
        LegLock lock(Leg);
        cur = RoundWhole(Leg->BasePosition + Leg->FilledVolume + Leg->ActiveVolume);
        act = RoundWhole(Leg->ActiveVolume);
    }
    if (act != 0) {
        KillActiveOrders(Leg);
        const int unconfirmed = WaitOrderConfirmations();
        RecountOrders();
        bool unreadable;
        {
            LegLock lock(Leg);
            cur = RoundWhole(Leg->BasePosition + Leg->FilledVolume + Leg->ActiveVolume);
            unreadable = Leg->UnreadableOrderRows.load() > 0;
        }
        if (unconfirmed > 0) {
            Result = 2;
            return;
        }
        // A row listed meanwhile leaves the position unknown: nothing is placed on it.
        if (unreadable) {
            Message =
                dispatch_.Ctx().Texts.RS_Quik_Order_Row_Refused + " " + std::string(Leg->SecCode);
            SyncLog();
            Result = 1;
            return;
        }
    }
    const double tgt = RoundWhole(Target);
    if (cur == tgt) {
        NothingToDo = true;
        Result = 0;
        return;
    }
    double closing;
    double opening;
    SplitChange(cur, tgt, closing, opening);
    // A volume one order's QUANTITY cannot carry is never sent cut or wrapped to another.
    constexpr double maxQuantity = std::numeric_limits<int>::max();
    if (!(std::fabs(closing) <= maxQuantity) || !(std::fabs(opening) <= maxQuantity)) {
        Result = 1;
        return;
    }
    const unsigned closings = dispatch_.QuikClosings();
    bool ok = true;
    if (closing != 0) {
        ok = PlaceQuikOrderWithSlippage(Leg, static_cast<int>(closing), true) == 1;
    }
    if (ok && opening != 0) {
        ok = PlaceQuikOrderWithSlippage(Leg, static_cast<int>(opening), false) == 1;
    }
    // What the terminal accepted is counted before the leg reports, also when a later order
    // failed: else the next dispatch sends it again.
    const bool placed = ok || Orders.Count > 0;
    const int unconfirmed = placed ? WaitOrderConfirmations() : 0;
    // The table lists the orders before its handler has counted them into the leg: counted
    // here, so a dispatch that follows this report never sends their volume again.
    if (placed && unconfirmed == 0 && dispatch_.Ctx().OrdersTable != nullptr) {
        RecountOrders();
    }
    if (unconfirmed > 0) {
        AwaitUnlisted(closings);
    }
    if (!ok) {
        // An order that may still be executed is not a failure: the leg waits for its outcome.
        Result = OutcomeUnknown ? 2 : 1;
        return;
    }
    Result = unconfirmed > 0 ? 2 : 0;
}

void SignalRealisationThread::AwaitUnlisted(unsigned closings) {
    std::vector<double> numbers;
    for (int i = 0; i < Orders.Count; ++i) {
        if (Orders[i]->Kind == 0) {
            numbers.push_back(Orders[i]->OrderNumber);
        }
    }
    // A disconnect since they were placed has ended what the leg would wait for.
    if (numbers.empty() || dispatch_.QuikClosings() != closings) {
        return;
    }
    dispatch_.RememberUnlisted(Leg, std::move(numbers));
    if (OutcomeUnknown) {
        return; // the leg's wait was alerted with the order of unknown outcome
    }
    const SignalTexts& t = dispatch_.Ctx().Texts;
    const std::string alert =
        t.RS_Signal_Timeout + " " + std::string(Leg->SecCode) + ". " + t.RS_Quik_Block_End;
    kalvoris::MainWindowServices* services = dispatch_.Ctx().Services;
    Synchronize([services, alert] { services->ShowAlert(alert); });
}

void SignalRealisationThread::ExecuteMetaTrader() {
    double cur;
    {
        LegLock lock(Leg);
        cur = RoundHundredths(Leg->BasePosition + Leg->FilledVolume);
    }
    Target = RoundHundredths(Target);
    // No command goes out with a volume that is not a number.
    if (!std::isfinite(cur) || !std::isfinite(Target)) {
        Result = 1;
        return;
    }
    if (Target == cur) {
        NothingToDo = true;
        Result = 0;
        return;
    }
    double closing;
    double opening;
    SplitChange(cur, Target, closing, opening);
    // One command and its reply; false when the next one must not be sent.
    auto trade = [this, cur](double volume, bool isClosing) {
        if (SendMTCommand(Leg, volume, isClosing) != 1) {
            Result = 1;
            return false;
        }
        double value = 0;
        const double sign = volume > 0 ? 1 : -1;
        const int r = WaitMTReply(value);
        Result = r;
        if (r == 2) {
            dispatch_.RememberUnanswered(Leg, PendingCommandId, RoundHundredths(cur + Filled), sign,
                                         volume);
            return false;
        }
        if (!PositionDispatch::ValidFill(value, volume)) {
            const SignalTexts& t = dispatch_.Ctx().Texts;
            Message = t.RS_MT4_Reply_Refused + " " + std::to_string(Leg->Account) + ":" +
                      std::string(Leg->SecCode) + ", " + t.RS_MT4_Signal_Notification_Vol + ": " +
                      FloatToStr(value);
            SyncLog();
            dispatch_.RememberRefusedReply(Leg);
            Result = 1;
            return false;
        }
        Filled = RoundHundredths(Filled + sign * value);
        if (r == 0 && RoundHundredths(std::fabs(value)) < RoundHundredths(std::fabs(volume))) {
            Incomplete = true;
        }
        return r == 0;
    };
    bool goOn = true;
    if (closing != 0) {
        goOn = trade(closing, true);
    }
    if (goOn && opening != 0) {
        trade(opening, false);
    }
    if (Filled != 0) {
        LegLock lock(Leg);
        Leg->Position = cur + Filled;
        Leg->FilledVolume = cur + Filled;
    }
}

int SignalRealisationThread::TakeTransID() {
    return dispatch_.Ctx().Structure->NextTransID();
}

bool SignalRealisationThread::AwaitSettledBase(const TradeInstrument* leg) {
    const uint32_t start = GetTickCount();
    for (;;) {
        const uint64_t now = Clock::Current().NowMs();
        if (!leg->BaseSettling(now)) {
            return true;
        }
        if (TickDiff(GetTickCount(), start) > PositionDispatch::ConfirmationTimeoutMs ||
            Terminated()) {
            return false;
        }
        // A change meanwhile moves the end further: looked at again at most a turn later.
        const uint64_t left = leg->BaseSettlesAtMs.load() - now;
        kalvoris::Sleep(static_cast<uint32_t>(std::clamp<uint64_t>(left, 1, ReplyTurnMs)));
    }
}

int SignalRealisationThread::PlaceQuikOrderWithSlippage(TradeInstrument* leg, int quantity,
                                                        bool closing) {
    // A fresh export of the tables since the volume was worked out: the order waits until the
    // base is final again.
    if (!AwaitSettledBase(leg)) {
        return 0;
    }
    double base;
    {
        LegLock lock(leg);
        base = quantity > 0 ? leg->Offer : leg->Bid;
    }
    // A leg without a quote cannot be priced: no order rather than one at 0.
    if (!(base > 0) || !std::isfinite(base)) {
        return 0;
    }
    double slippage;
    if (closing) {
        slippage = leg->DeltaMarketPriceType == 1 ? base * leg->DeltaMarketPricePerc * 0.01
                                                  : leg->DeltaMarketPrice;
    } else {
        slippage = leg->DeltaOpenPriceType == 1 ? base * leg->DeltaOpenPricePerc * 0.01
                                                : leg->DeltaOpenPrice;
    }
    double price = quantity > 0 ? base + slippage : base - slippage;
    if (leg->MinPriceStep > 0) {
        price = std::floor(price / leg->MinPriceStep + 0.5) * leg->MinPriceStep;
    }
    return Accepted(PlaceQuikOrder(leg, price, quantity)) ? 1 : 0;
}

int SignalRealisationThread::PlaceQuikOrder(TradeInstrument* leg, double price, int quantity) {
    const TradingStructure& s = *dispatch_.Ctx().Structure;
    const std::string classCode = leg->ClassCode;
    std::string account = s.MicexAccount;
    if (classCode == "SPBFUT") {
        account = s.FortsAccount;
    } else if (classCode == "FUOP") {
        account = s.MicexForwardAccount;
    }
    const int id = TakeTransID();
    const char* operation = quantity >= 1 ? "B" : "S";
    const long long count = quantity >= 1 ? quantity : -static_cast<long long>(quantity);
    const std::string text =
        "ACCOUNT=" + account + "; CLIENT_CODE=" + std::string(s.ClientCode) +
        "; TYPE=L; TRANS_ID=" + std::to_string(id) + "; CLASSCODE=" + classCode +
        "; SECCODE=" + std::string(leg->SecCode) + "; ACTION=NEW_ORDER; OPERATION=" + operation +
        "; PRICE=" + PlainNumberText(price) + "; QUANTITY=" + std::to_string(count) + ";";
    return SendTransaction(id, text, leg, 0, quantity >= 1, static_cast<int>(count), 0);
}

int SignalRealisationThread::KillQuikOrder(TradeInstrument* leg, double orderNumber) {
    const int id = TakeTransID();
    const std::string text = "CLASSCODE=" + std::string(leg->ClassCode) +
                             "; SECCODE=" + std::string(leg->SecCode) +
                             "; TRANS_ID=" + std::to_string(id) +
                             "; ACTION=KILL_ORDER; ORDER_KEY=" + PlainNumberText(orderNumber) + ";";
    return SendTransaction(id, text, leg, 1, false, 0, orderNumber);
}

std::vector<double> SignalRealisationThread::ListedOrders(const TradeInstrument* leg) const {
    const PositionDispatch::Context& ctx = dispatch_.Ctx();
    std::vector<double> numbers;
    if (ctx.OrdersTable == nullptr) {
        return numbers;
    }
    std::lock_guard<kalvoris::CriticalSection> guard(*ctx.DDETablesLock);
    const DynTable& table = *ctx.OrdersTable;
    for (int row = 0; row < table.RowCount; ++row) {
        if (table.GetString(ocSecCode, row, "") == leg->SecCode) {
            numbers.push_back(table.GetDouble(ocOrderNum, row, 0));
        }
    }
    return numbers;
}

int SignalRealisationThread::SendTransaction(int id, const std::string& text, TradeInstrument* leg,
                                             unsigned char kind, bool buy, int quantity,
                                             double orderNumber) {
    const PositionDispatch::Context& ctx = dispatch_.Ctx();
    // A text that does not fit the queue's field would go out cut, as another order.
    const bool fits = text.size() <= PositionDispatch::TransactionTextMaxChars;
    // Taken before the order can be listed, so its row is told from the ones already there.
    std::vector<double> known;
    if (kind == 0 && fits) {
        known = ListedOrders(leg);
    }
    // The connection it is queued on is the one it is waited for and given up on, whatever
    // connection the program has by then.
    const PositionDispatch::QuikQueueing queued =
        fits ? dispatch_.QueueQuikTransaction(id, text) : PositionDispatch::QuikQueueing{};
    const int system = queued.System;
    const int terminal = queued.Terminal;
    const unsigned closings = queued.Closings;
    const int r = queued.Result;
    kalvoris::exchange::TransReplyEntry reply{};
    std::string message;
    int code = -1;
    bool unknown = false;
    bool replied = false;
    if (r < 0) {
        message = ctx.Texts.RS_Gorrick_Transaction_Error;
    } else if (WaitQuikReply(system, id, reply) == 0) {
        replied = true;
    } else {
        switch (GiveUpTransaction(system, terminal, id, reply)) {
        case GiveUp::Voided:
            message = ctx.Texts.RS_Ambrel_Timeout;
            break;
        case GiveUp::Taken:
            message = ctx.Texts.RS_Ambrel_Outcome_Unknown;
            unknown = true;
            break;
        case GiveUp::Answered:
            replied = true;
            break;
        }
    }
    dispatch_.ForgetQueued(id);
    if (replied) {
        if (reply.result != 0 || reply.status == kalvoris::exchange::QUIK_REPLY_TRANSACTION_ERROR) {
            message = FieldText(reply.errorMessage, sizeof reply.errorMessage);
        } else {
            message = FieldText(reply.message, sizeof reply.message);
            code = reply.replyCode;
        }
    }
    if (Accepted(code) && kind == 0) {
        dispatch_.RememberPlacedOrder(leg, reply.orderNumber);
    }
    if (Accepted(code) || (unknown && kind == 1)) {
        auto order = std::make_unique<TOrder>();
        // A cancellation of unknown outcome is still confirmed by its order leaving "ACTIVE".
        order->OrderNumber = unknown ? orderNumber : reply.orderNumber;
        order->SecCode = leg->SecCode;
        order->Kind = kind;
        Orders.Append(order.get());
        order.release();
    }
    Message = message;
    SyncLog();
    if (unknown) {
        std::string alert = message + " " + std::string(leg->SecCode);
        if (kind == 0) {
            OutcomeUnknown = true;
            // A disconnect since it was queued has already ended what the leg would wait for.
            if (dispatch_.QuikClosings() == closings) {
                dispatch_.RememberUnknownOutcome(leg, system, id, buy, quantity, std::move(known));
                alert += ". " + ctx.Texts.RS_Quik_Block_End;
            }
        }
        kalvoris::MainWindowServices* services = ctx.Services;
        Synchronize([services, alert] { services->ShowAlert(alert); });
    }
    return code;
}

SignalRealisationThread::GiveUp
SignalRealisationThread::GiveUpTransaction(int system, int terminal, int commandId,
                                           kalvoris::exchange::TransReplyEntry& reply) {
    const PositionDispatch::Context& ctx = dispatch_.Ctx();
    // Voided unread when its connection closed: it never reached the terminal.
    if (dispatch_.QueuedVoided(commandId)) {
        return GiveUp::Voided;
    }
    // Still unread: voided, so it never reaches the terminal after its failure is reported.
    if (ctx.Entries.GorrickVoidCommand != nullptr &&
        ctx.Entries.GorrickVoidCommand(system, terminal, commandId) == 1) {
        return GiveUp::Voided;
    }
    // Taken by the bridge (or not known to be unread): its reply may have come meanwhile.
    if (ctx.Entries.GorrickGetReply != nullptr &&
        ctx.Entries.GorrickGetReply(system, commandId, &reply) == 1) {
        return GiveUp::Answered;
    }
    return GiveUp::Taken;
}

int SignalRealisationThread::WaitQuikReply(int system, int commandId,
                                           kalvoris::exchange::TransReplyEntry& reply) {
    const auto getReply = dispatch_.Ctx().Entries.GorrickGetReply;
    if (getReply == nullptr) {
        return 1;
    }
    const uint32_t start = GetTickCount();
    for (;;) {
        const int r = getReply(system, commandId, &reply);
        if (r == 1) {
            return 0;
        }
        if (r < 0) {
            return 1;
        }
        if (TickDiff(GetTickCount(), start) > PositionDispatch::QuikReplyTimeoutMs ||
            Terminated() || dispatch_.QueuedVoided(commandId)) {
            return 2;
        }
        // Asleep until the reply comes, for at most a turn between looks at Terminated and the
        // connection; a library without the wake-up is looked at every millisecond.
        const auto waitReply = dispatch_.Ctx().Entries.GorrickWaitReply;
        kalvoris::PollPause(1, ReplyTurnMs, [&](uint32_t ms) {
            return waitReply != nullptr && waitReply(system, commandId, static_cast<int>(ms)) >= 0;
        });
    }
}

void SignalRealisationThread::KillActiveOrders(TradeInstrument* leg) {
    const PositionDispatch::Context& ctx = dispatch_.Ctx();
    std::vector<double> numbers;
    {
        std::lock_guard<kalvoris::CriticalSection> guard(*ctx.DDETablesLock);
        const DynTable* table = ctx.OrdersTable;
        const std::string secCode = leg->SecCode;
        for (int row = 0; table != nullptr && row < table->RowCount; ++row) {
            if (table->GetString(ocSecCode, row, "") == secCode &&
                table->GetString(ocStatus, row, "") == "ACTIVE") {
                numbers.push_back(table->GetDouble(ocOrderNum, row, 0));
            }
        }
    }
    for (double number : numbers) {
        KillQuikOrder(leg, number);
    }
}

int SignalRealisationThread::WaitOrderConfirmations() {
    const PositionDispatch::Context& ctx = dispatch_.Ctx();
    const uint32_t start = GetTickCount();
    while (Orders.Count > 0) {
        const uint64_t seen = ctx.OrdersChanged != nullptr ? ctx.OrdersChanged->Count() : 0;
        {
            std::lock_guard<kalvoris::CriticalSection> guard(*ctx.DDETablesLock);
            const DynTable* table = ctx.OrdersTable;
            for (int row = 0; table != nullptr && row < table->RowCount && Orders.Count > 0;
                 ++row) {
                const double number = table->GetDouble(ocOrderNum, row, std::nan(""));
                const std::string secCode = table->GetString(ocSecCode, row, "");
                const bool active = table->GetString(ocStatus, row, "") == "ACTIVE";
                for (int i = Orders.Count - 1; i >= 0; --i) {
                    const TOrder* order = Orders[i];
                    if (order->OrderNumber == number && order->SecCode == secCode &&
                        (order->Kind == 0 || !active)) {
                        Orders.DeleteRange(i, i);
                    }
                }
            }
        }
        if (Orders.Count == 0 ||
            TickDiff(GetTickCount(), start) > PositionDispatch::ConfirmationTimeoutMs ||
            Terminated()) {
            break;
        }
        // Asleep until the table changes, for at most a turn between looks at Terminated.
        kalvoris::PollPause(1, ReplyTurnMs, [&](uint32_t ms) {
            if (ctx.OrdersChanged == nullptr) {
                return false;
            }
            ctx.OrdersChanged->WaitChange(seen, ms);
            return true;
        });
    }
    return Orders.Count;
}

void SignalRealisationThread::RecountOrders() {
    const PositionDispatch::Context& ctx = dispatch_.Ctx();
    std::lock_guard<kalvoris::CriticalSection> guard(*ctx.DDETablesLock);
    LegLock lock(Leg);
    // The Orders table's handler counts the same way, so both always agree on a leg.
    if (ctx.OrdersTable != nullptr) {
        QuikTableHandlers::RecountOrders(*ctx.OrdersTable, *Leg);
        return;
    }
    Leg->ActiveVolume = 0;
    Leg->FilledVolume = 0;
}

int SignalRealisationThread::SendMTCommand(TradeInstrument* leg, double volume, bool closing) {
    const PositionDispatch::Context& ctx = dispatch_.Ctx();
    const TradingStructure& s = *ctx.Structure;
    const int id = TakeTransID();
    const bool signalLeg = leg == s.SignalInstrument;
    double price;
    {
        LegLock lock(leg);
        price = volume > 0 ? leg->Offer : leg->Bid;
    }
    int operation = signalLeg ? (closing ? 3 : 4) : (closing ? 1 : 2);
    if (volume <= 0) {
        operation = -operation;
    }
    const double slippage = std::fabs(closing ? leg->DeltaMarketPrice : leg->DeltaOpenPrice);
    // A leg without a quote cannot be priced: no command rather than one at 0.
    if (!(price > 0) || !std::isfinite(price) || !std::isfinite(volume)) {
        return 0;
    }
    const int r = ctx.Entries.OstrixSetCommand != nullptr
                      ? ctx.Entries.OstrixSetCommand(s.SystemID, id, leg->Account,
                                                     std::string(leg->SecCode).c_str(), operation,
                                                     std::fabs(volume), price, slippage,
                                                     leg->TakeProfit, leg->StopLoss)
                      : -1;
    PendingCommandId = id;
    const SignalTexts& t = ctx.Texts;
    Message = t.RS_MT4_Signal_Notification + " " +
              (volume >= 0 ? t.RS_MT4_Signal_Notification_Buy : t.RS_MT4_Signal_Notification_Sell) +
              " " + std::to_string(leg->Account) + ":" + std::string(leg->SecCode) + ", " +
              t.RS_MT4_Signal_Notification_Vol + ": " + FloatToStr(std::fabs(volume)) + ", " +
              t.RS_MT4_Signal_Notification_Price + ": " + FloatToStr(price);
    SyncLog();
    return r;
}

int SignalRealisationThread::WaitMTReply(double& value) {
    const PositionDispatch::Context& ctx = dispatch_.Ctx();
    const auto getReply = ctx.Entries.OstrixGetReply;
    const uint32_t start = GetTickCount();
    while (PendingCommandId >= 0) {
        kalvoris::exchange::ReplyEntry reply{};
        if (getReply != nullptr &&
            getReply(ctx.Structure->SystemID, PendingCommandId, Leg->Account, &reply) == 1) {
            // A reply that came is used, also when it came at the deadline.
            PendingCommandId = -1;
            value = reply.value;
            return reply.error != 0 ? 1 : 0;
        }
        if (TickDiff(GetTickCount(), start) > PositionDispatch::MTReplyTimeoutMs || Terminated()) {
            return 2;
        }
        // Asleep until the reply comes, for at most a turn between looks at Terminated; a
        // library without the wake-up is looked at every millisecond.
        const auto waitReply = ctx.Entries.OstrixWaitReply;
        const int pending = PendingCommandId;
        kalvoris::PollPause(1, ReplyTurnMs, [&](uint32_t ms) {
            return waitReply != nullptr && waitReply(ctx.Structure->SystemID, pending, Leg->Account,
                                                     static_cast<int>(ms)) >= 0;
        });
    }
    return 0;
}

void SignalRealisationThread::SyncLog() {
    kalvoris::MainWindowServices* services = dispatch_.Ctx().Services;
    const std::string message = Message;
    Synchronize([services, message] { services->AddLogLine(message); });
}

void SignalRealisationThread::SyncReport() {
    Synchronize(
        [this] { dispatch_.ReportSignalResult(Result, Leg, Filled, NothingToDo, Incomplete); });
}

} // namespace kalvoris
