#include "core/execution/PositionDispatch.h"

#include "core/execution/SignalRealisationThread.h"
#include "core/services/MainWindowServices.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "platform/thread/CriticalSection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace kalvoris {

namespace {

// A leg's position at the precision its orders have: whole lots on QUIK, hundredths elsewhere.
double AtTradePrecision(const TradeInstrument* leg, double volume) {
    if (leg->Terminal == TerminalQuik) {
        return std::round(volume);
    }
    return std::round(volume * 100.0) / 100.0;
}

} // namespace

PositionDispatch::PositionDispatch(Context context) : context_(std::move(context)) {}

int PositionDispatch::Bound(int target) const {
    const int maxQuantity = context_.Structure->MaxQuantity;
    if (std::abs(target) > maxQuantity) {
        return target < 0 ? -maxQuantity : maxQuantity;
    }
    return target;
}

std::optional<int> PositionDispatch::CommandTarget(int type, int units, int balanced,
                                                   int unbalanced) {
    if (type == SpreadClose)
        return 0;
    if (units <= 0)
        return std::nullopt;
    // Summed wide: SetSpreadPosition bounds the target by MaxQuantity anyway.
    const long long target = static_cast<long long>(balanced) + unbalanced +
                             static_cast<long long>(type < 0 ? -1 : 1) * units;
    return static_cast<int>(std::clamp<long long>(target, -std::numeric_limits<int>::max(),
                                                  std::numeric_limits<int>::max()));
}

bool PositionDispatch::SpreadCommand(int type, int units) {
    const TradingStructure& s = *context_.Structure;
    const std::optional<int> target =
        CommandTarget(type, units, s.BalancedQuantity, s.UnbalancedQuantity);
    if (!target || SignalBusy.load() != 0)
        return false;
    SignalBusy = 1;
    SetSpreadPosition(*target);
    if (context_.Services)
        context_.Services->UpdateTradePanel();
    return true;
}

void PositionDispatch::SetSpreadPosition(int target) {
    TradeInstrument* signal = context_.Structure->SignalInstrument;
    if (signal != nullptr) {
        RealiseLeadingPosition(signal, target);
        return;
    }
    RealiseSpreadPosition(target);
}

void PositionDispatch::StartThread(TradeInstrument* leg, double wanted) {
    auto thread = kalvoris::WorkerThread::Create<SignalRealisationThread>(*this);
    thread->Target = wanted;
    thread->Leg = leg;
    thread->Resume();
}

void PositionDispatch::RememberUnanswered(TradeInstrument* leg, int commandId,
                                          double positionBefore, double sign) {
    std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
    unanswered_[leg] = {commandId, positionBefore, sign};
}

void PositionDispatch::MetaTraderConnectionClosed() {
    std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
    unanswered_.clear();
}

bool PositionDispatch::AwaitingReply(TradeInstrument* leg) {
    const auto it = unanswered_.find(leg);
    if (it == unanswered_.end()) {
        return false;
    }
    const Unanswered& u = it->second;
    kalvoris::exchange::ReplyEntry reply{};
    const auto getReply = context_.Entries.OstrixGetReply;
    if (getReply == nullptr ||
        getReply(context_.Structure->SystemID, u.CommandId, leg->Account, &reply) != 1) {
        return true;
    }
    const double position = std::round((u.PositionBefore + u.Sign * reply.value) * 100.0) / 100.0;
    leg->Lock();
    leg->Position = position;
    leg->FilledVolume = position;
    leg->Unlock();
    unanswered_.erase(it);
    return false;
}

void PositionDispatch::ReportUnanswered(TradeInstrument* leg) {
    // A late reply would fill the volume once more: the trader decides.
    Log(context_.Texts.RS_Signal_Unanswered, leg);
    context_.Services->ShowAlert(context_.Texts.RS_Signal_Unanswered + " " + LegName(leg));
}

void PositionDispatch::RealiseSpreadPosition(int target) {
    target = Bound(target);
    TradingStructure& s = *context_.Structure;
    std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
    auto visit = [&](TradeInstrument* leg, double wanted) {
        if (leg == s.SignalInstrument) {
            return;
        }
        const bool waiting = AwaitingReply(leg);
        double position;
        double active;
        leg->Lock();
        position = leg->BasePosition + leg->FilledVolume;
        active = leg->ActiveVolume;
        leg->Unlock();
        if (position == wanted && active == 0) {
            return;
        }
        if (waiting) {
            ReportUnanswered(leg);
            return;
        }
        ++SignalThreadCount;
        StartThread(leg, wanted);
    };
    for (int i = 0; i < s.ShortLegs.Count; ++i) {
        TradeInstrument* leg = s.ShortLegs.Items[i];
        visit(leg, target * leg->MinSharesCountStep);
    }
    for (int i = 0; i < s.LongLegs.Count; ++i) {
        TradeInstrument* leg = s.LongLegs.Items[i];
        visit(leg, -target * leg->MinSharesCountStep);
    }
    if (SignalThreadCount == 0) {
        SignalBusy = 0;
        context_.Services->UpdateTradePanel();
    }
}

void PositionDispatch::RealiseLeadingPosition(TradeInstrument* leg, int target) {
    target = Bound(target);
    const double wanted = -target * leg->MinSharesCountStep * leg->SpredSide;
    bool waiting;
    {
        std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
        waiting = AwaitingReply(leg);
    }
    double position;
    double active;
    leg->Lock();
    position = leg->BasePosition + leg->FilledVolume;
    active = leg->ActiveVolume;
    leg->Unlock();
    // Compared at the precision the leg trades, so 3 x 0.1 lots is 0.3.
    if (AtTradePrecision(leg, position) == AtTradePrecision(leg, wanted) && active == 0) {
        RealiseSpreadPosition(target);
        return;
    }
    std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
    if (waiting) {
        ReportUnanswered(leg);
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
        if (result == 2 && filled == 0) {
            Log(t.RS_Signal_Timeout, leg);
            SignalBusy = 0;
            context_.Services->UpdateTradePanel();
            return;
        }
        if (filled != 0 || (result == 0 && nothingToDo)) {
            int floorPart = 0;
            int ceilPart = 0;
            leg->Lock();
            leg->GetSpreadPosition(&floorPart, &ceilPart);
            leg->Unlock();
            RealiseSpreadPosition(floorPart);
            {
                std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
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
        if (result == 1) {
            Log(t.RS_Signal_Failure, leg);
        }
        SignalBusy = 0;
        context_.Services->UpdateTradePanel();
        return;
    }
    std::lock_guard<kalvoris::CriticalSection> guard(*context_.SignalLock);
    if (result == 1 || result == 2) {
        Log(result == 1 ? t.RS_Signal_Error : t.RS_Signal_Timeout, leg);
        if (context_.ScriptRunning && context_.ScriptRunning()) {
            context_.Services->StopScript();
        }
    } else if (incomplete) {
        Log(t.RS_Signal_Incomplete, leg);
    }
    if (SignalThreadCount == 0) {
        s.Lock();
        s.UpdateBalance();
        s.Unlock();
        SignalBusy = 0;
        context_.Services->UpdateTradePanel();
    }
}

} // namespace kalvoris
