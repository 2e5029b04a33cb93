// The "Настройки" commands: the common settings and the trading instrument.
#include "core/series/InstrumentSeries.h"
#include "core/series/SeriesSetCommands.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/services/MainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradingStructure.h"
#include "engine/CommandWindow.h"
#include "engine/Engine.h"
#include "engine/ProgramCommands.h"
#include "engine/TerminalConnections.h"
#include "project/files/ProjectObjects.h"

#include <algorithm>
#include <mutex>

namespace kalvoris {

namespace {

// The leg of a side of the copy that was cloned from the project leg.
TradeInstrument* CopyOf(const DynArray<TradeInstrument*>& copySide, const TradeInstrument* leg) {
    for (TradeInstrument* candidate : copySide) {
        if (candidate->Source == leg)
            return candidate;
    }
    return nullptr;
}

bool SettingsDiffer(const TradeInstrument& a, const TradeInstrument& b) {
    return a.SecCode != b.SecCode || a.Account != b.Account || a.ClassCode != b.ClassCode ||
           a.MinSharesCountStep != b.MinSharesCountStep || a.Weight != b.Weight ||
           a.BidDDEItem != b.BidDDEItem || a.AskDDEItem != b.AskDDEItem;
}

// Whether a side changed so that the spread it makes is another one; a project leg that has no
// copy any more (deleted or moved to the other side) stops collecting, so its series go.
bool SideChanged(const DynArray<TradeInstrument*>& projectSide,
                 const DynArray<TradeInstrument*>& copySide) {
    bool changed = projectSide.Count != copySide.Count;
    for (TradeInstrument* leg : projectSide) {
        const TradeInstrument* copy = CopyOf(copySide, leg);
        if (copy == nullptr) {
            leg->CollectData = 0;
            changed = true;
        } else if (SettingsDiffer(*leg, *copy)) {
            changed = true;
        }
    }
    return changed;
}

// Copies the legs' settings back side by side, each under its own lock.
void CopySideBack(const DynArray<TradeInstrument*>& projectSide,
                  const DynArray<TradeInstrument*>& copySide) {
    for (TradeInstrument* leg : projectSide) {
        leg->Lock();
        for (TradeInstrument* copy : copySide) {
            if (copy->SecCode == leg->SecCode && copy->Account == leg->Account) {
                leg->Assign(*copy);
                break;
            }
        }
        leg->Source = nullptr;
        leg->Unlock();
    }
}

} // namespace

void ProgramCommands::CommonSettings() {
    ProjectSettings& settings = engine_.Settings();
    TradingStructure& structure = engine_.Structure();
    SharedLocks& locks = engine_.Locks();
    if (window_->ChartTimerEnabled())
        window_->SetChartTimerEnabled(false);

    const std::uint8_t historySource = structure.QuikHistorySource;
    const int maxPoints = settings.MaxPointsCount;
    int timeFrame = engine_.Series().TimeFrame;
    int systemId = structure.SystemID;
    window_->ShowCommonSettings(timeFrame, systemId);

    if (structure.QuikHistorySource != historySource) {
        // The pollers look the history queue up from the source under this lock.
        std::lock_guard quotes(locks.QuotesLock);
    }
    if (timeFrame != engine_.Series().TimeFrame) {
        // Asked before the market data is paused: no lock is held while a box waits.
        const bool clear = Ask(Text("RS_TF_Clear_Data_Qst"));
        const bool wasRunning = BeginReconfiguration(false);
        {
            std::lock_guard series(locks.SeriesLock);
            engine_.Series().TimeFrame = timeFrame;
        }
        if (clear)
            ResetData(engine_.Project().Chart());
        EndReconfiguration(false, wasRunning, true);
    }
    if (settings.MaxPointsCount != maxPoints) {
        {
            std::lock_guard series(locks.SeriesLock);
            const TTimeSerie* bid = engine_.Series().BidSerie();
            const int count = bid != nullptr ? bid->Count() : 0;
            engine_.Series().FirstChartIndex =
                std::max(0, count - settings.MaxPointsCount + settings.DeletedPointsCount);
        }
        RebuildChartSeries(engine_.Project().Chart(), locks.SeriesLock);
    }
    if (systemId != structure.SystemID) {
        // Every library connection is subscribed and polled under the system id: under a new id
        // it would stay "connected" and get no quote. Each one goes through its action, so its
        // relations under the old id are deleted and the menu can connect it again.
        TerminalConnections& connections = engine_.Connections();
        std::string disconnected;
        for (TerminalCode kind : DisconnectOrder) {
            const TerminalKindInfo& info = InfoOf(kind);
            if (info.Family != TerminalFamily::Ostrix && info.Family != TerminalFamily::Venlow)
                continue;
            if (!connections.Connected(kind))
                continue;
            connections.RunDisconnectAction(kind);
            disconnected += (disconnected.empty() ? "" : ", ") + std::string(info.Name);
        }
        structure.SystemID = systemId;
        UpdateTitle();
        std::string notice = Text("RS_ID_Change");
        if (!disconnected.empty())
            notice += "\n" + Text("RS_Reconnect_Terminals") + " " + disconnected;
        Show(MessageKind::Information, notice);
    }
    if (settings.ChartUpdateMode == 1)
        window_->SetChartTimerEnabled(true);
}

void ProgramCommands::InstrumentSettings() {
    TradingStructure& structure = engine_.Structure();
    SharedLocks& locks = engine_.Locks();
    std::unique_ptr<TradingStructure> copy = structure.Clone();
    if (window_->ShowInstrumentSettings(*copy) != 1)
        return;

    // Both sides are looked at, so every leg that went stops collecting.
    const bool shortChanged = SideChanged(structure.ShortLegs, copy->ShortLegs);
    const bool longChanged = SideChanged(structure.LongLegs, copy->LongLegs);
    bool recomputable = true;
    for (TradeInstrument* leg : copy->Instruments) {
        if (leg->Source == nullptr || !leg->Source->CollectData)
            recomputable = false;
    }

    if (shortChanged || longChanged) {
        // Both questions come before the market data is paused: no lock is held while a box
        // waits. Cleared data leaves nothing to recompute.
        const bool clear = Ask(Text("RS_Clear_Data_Qst"));
        const bool recompute = !clear && recomputable && Ask(Text("RS_Recompute_Data_Qst"));
        const bool wasRunning = BeginReconfiguration(false);
        {
            std::lock_guard series(locks.SeriesLock);
            SyncInstrumentSeries(engine_.Series(), structure);
        }
        structure.Assign(*copy);
        for (TradeInstrument* leg : structure.Instruments)
            leg->Source = nullptr;
        if (clear)
            ResetData(engine_.Project().Chart());
        {
            std::lock_guard series(locks.SeriesLock);
            SyncInstrumentSeries(engine_.Series(), structure);
        }
        if (recompute) {
            std::lock_guard series(locks.SeriesLock);
            RecomputeSpread(engine_.Project().Chart(), structure, locks.SeriesLock);
        }
        EndReconfiguration(false, wasRunning, true);
        UpdateTitle();
        return;
    }

    const int signal = copy->IndexOfInstrument(copy->SignalInstrument);
    structure.SignalInstrument = signal >= 0 && signal < structure.Instruments.Count
                                     ? structure.Instruments[signal]
                                     : nullptr;
    CopySideBack(structure.ShortLegs, copy->ShortLegs);
    CopySideBack(structure.LongLegs, copy->LongLegs);
    std::lock_guard series(locks.SeriesLock);
    SyncInstrumentSeries(engine_.Series(), structure);
}

} // namespace kalvoris
