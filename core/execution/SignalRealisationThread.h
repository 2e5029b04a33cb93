#pragma once

#include "core/base/DynArrayRef.h"
#include "core/execution/TOrder.h"
#include "exchange/ExchangeRecords.h"
#include "platform/thread/WorkerThread.h"

#include <string>
#include <vector>

namespace kalvoris {

class PositionDispatch;
class TradeInstrument;

// Brings one leg to its wanted volume: a QUIK leg through transaction texts queued in Gorrick, a
// MetaTrader leg through order commands queued in Ostrix; then reports to the main thread. Made
// suspended by the dispatch, which sets Target and Leg and resumes it; it frees itself.
class SignalRealisationThread : public kalvoris::WorkerThread {
public:
    std::string Message;
    int Result = 0; // 0 done, 1 refused or not placed, 2 not confirmed or not answered in time
    DynArrayRef<TOrder> Orders;
    int PendingCommandId = 0;
    double Target = 0;
    double Filled = 0;
    TradeInstrument* Leg = nullptr;
    // The leg was at its target already.
    bool NothingToDo = false;
    // A MetaTrader command was filled in part without an error.
    bool Incomplete = false;
    // A QUIK transaction was taken by Ambrel and not answered in time: it may still be executed.
    bool OutcomeUnknown = false;

    // The steps, public for the dispatch's tests.
    void KillActiveOrders(TradeInstrument* leg);
    int KillQuikOrder(TradeInstrument* leg, double orderNumber);
    int PlaceQuikOrderWithSlippage(TradeInstrument* leg, int quantity, bool closing);
    int PlaceQuikOrder(TradeInstrument* leg, double price, int quantity);
    // Polls the reply list of the system the transaction was queued by; a transaction voided
    // meanwhile (its connection closed) ends the wait as a time-out does.
    int WaitQuikReply(int system, int commandId, kalvoris::exchange::TransReplyEntry& reply);
    int WaitOrderConfirmations();
    void RecountOrders();
    int SendMTCommand(TradeInstrument* leg, double volume, bool closing);
    int WaitMTReply(double& value);

protected:
    friend class kalvoris::WorkerThread;
    explicit SignalRealisationThread(PositionDispatch& dispatch);

    void Execute() override;

private:
    void ExecuteQuik();
    void ExecuteMetaTrader();
    // The new orders still unconfirmed: the leg waits for their rows, unless QUIK was
    // disconnected since closings was read.
    void AwaitUnlisted(unsigned closings);
    // kind 0 a new order (buy, quantity), 1 a cancellation of orderNumber. The code of the
    // terminal's reply, or -1.
    int SendTransaction(int id, const std::string& text, TradeInstrument* leg, unsigned char kind,
                        bool buy, int quantity, double orderNumber);
    // The numbers of the leg's rows in the Orders table.
    std::vector<double> ListedOrders(const TradeInstrument* leg) const;
    // After a reply wait failed: the transaction voided while still queued (it never reaches
    // the terminal), its reply come after all (in reply), or taken by the bridge unanswered.
    enum class GiveUp { Voided, Answered, Taken };
    GiveUp GiveUpTransaction(int system, int terminal, int commandId,
                             kalvoris::exchange::TransReplyEntry& reply);
    // Waits while the leg's base settles after a fresh export of the QUIK tables, at most
    // ConfirmationTimeoutMs; false when it did not settle in that time or the thread ends.
    bool AwaitSettledBase(const TradeInstrument* leg);
    int TakeTransID();
    void SyncLog();
    void SyncReport();

    PositionDispatch& dispatch_;
};

} // namespace kalvoris
