/*
 * Moves the common project settings between the stored trading structure and project settings and
 * the dialog's fields. FromProject gathers the values, LoadSettings puts them into the fields with
 * each number clamped or normalised, OkValues builds values back from the fields, and ApplyTo
 * writes such values into the structure and settings. LoadSettings keeps a copy of what it was
 * given in loaded_, and UnlistedTimeFrame and OkValues compare against it so that values the
 * fields cannot show, or that were left alone, come back exactly as loaded. ApplyTo writes the
 * structure's fields between Lock and Unlock, and the settings' fields outside them.
 */
#include "project/CommonSettings.h"

#include "core/structure/ProjectSettings.h"
#include "core/structure/TradingStructure.h"
#include "project/TimeFrameList.h"

#include <algorithm>
#include <cmath>

namespace kalvoris {

namespace {

constexpr int SecondsPerDay = 86400;

// Uses only the fractional part of a day value, as whole seconds rounded half up and clamped to
// 0..86399. Non-finite input gives 0. For 1.75: 0.75 * 86400 = 64800. For -0.25: -0.25 - (-1) =
// 0.75, so 64800. For 0.999999999: floor(86399.99991 + 0.5) = 86400, which is clamped to 86399.
int SecondsOfDay(double fraction) {
    if (!std::isfinite(fraction))
        return 0;
    const double seconds = std::floor((fraction - std::floor(fraction)) * SecondsPerDay + 0.5);
    return std::clamp(static_cast<int>(seconds), 0, SecondsPerDay - 1);
}

} // namespace

// The time frame and the chart timer interval come from the caller, because neither the structure
// nor the settings supply them here.
CommonSettingsValues CommonSettingsValues::FromProject(const TradingStructure& structure,
                                                       const ProjectSettings& settings,
                                                       int timeFrame, int chartTimerIntervalMs) {
    CommonSettingsValues values;
    values.QuikPath = settings.QuikPath;
    values.ClientCode = structure.ClientCode;
    values.MicexAccount = structure.MicexAccount;
    values.FortsAccount = structure.FortsAccount;
    values.MicexForwardAccount = structure.MicexForwardAccount;
    values.DdeServiceName = settings.DdeServiceName;
    values.TransID = structure.TransID;
    values.QuikHistorySource = structure.QuikHistorySource;
    values.QuikResetTime = settings.QuikResetTime;
    values.MaxPointsCount = settings.MaxPointsCount;
    values.MaxDataSize = settings.MaxDataSize;
    values.ChartUpdateMode = settings.ChartUpdateMode;
    values.TimeFrame = timeFrame;
    values.SystemID = structure.SystemID;
    values.ChartUpdatePeriodMs = chartTimerIntervalMs;
    return values;
}

// SystemID, TimeFrame and ChartUpdatePeriodMs are not written back here.
void CommonSettingsValues::ApplyTo(TradingStructure& structure, ProjectSettings& settings,
                                   const CommonSettingsValues& loaded) const {
    settings.QuikPath = QuikPath;
    settings.DdeServiceName = DdeServiceName;
    settings.QuikResetTime = QuikResetTime;
    settings.MaxPointsCount = MaxPointsCount;
    settings.MaxDataSize = MaxDataSize;
    settings.ChartUpdateMode = ChartUpdateMode;
    structure.Lock();
    structure.ClientCode = ClientCode;
    structure.MicexAccount = MicexAccount;
    structure.FortsAccount = FortsAccount;
    structure.MicexForwardAccount = MicexForwardAccount;
    // When TransID is the same as the loaded value, the structure's current TransID is left in
    // place rather than overwritten with the earlier value.
    if (TransID != loaded.TransID)
        structure.TransID = TransID;
    // Any source other than 1 is stored as 0.
    structure.QuikHistorySource = static_cast<uint8_t>(QuikHistorySource == 1 ? 1 : 0);
    structure.Unlock();
}

// Call this before OkValues or UnlistedTimeFrame, because both read loaded_.
void CommonSettings::LoadSettings(const CommonSettingsValues& values) {
    loaded_ = values;
    QuikPath = values.QuikPath;
    ClientCode = values.ClientCode;
    MicexAccount = values.MicexAccount;
    FortsAccount = values.FortsAccount;
    MicexForwardAccount = values.MicexForwardAccount;
    DdeServiceName = values.DdeServiceName;
    HistorySource = values.QuikHistorySource == 1 ? 1 : 0;
    ResetTimeSeconds = SecondsOfDay(values.QuikResetTime);
    ChartUpdateMode = values.ChartUpdateMode == 0 ? 0 : 1;
    // Integer division turns milliseconds into seconds before clamping: 1500 ms gives 1 s.
    ChartUpdatePeriod = std::clamp(values.ChartUpdatePeriodMs / 1000, PeriodMinimum, PeriodMaximum);
    TimeFrameIndex = MinutesToTimeFrameIndex(values.TimeFrame);
    MaxPointsCount = std::clamp(values.MaxPointsCount, MaxPointsMinimum, MaxPointsMaximum);
    MaxDataSize = std::clamp(values.MaxDataSize, MaxDataMinimum, MaxDataMaximum);
    TransID = std::clamp(values.TransID, TransIDMinimum, TransIDMaximum);
    SystemID = std::clamp(values.SystemID, SystemIDMinimum, SystemIDMaximum);
}

// Returns the loaded time frame in minutes when the picker's list has no entry for it (negative
// index), and otherwise 0.
int CommonSettings::UnlistedTimeFrame() const {
    return MinutesToTimeFrameIndex(loaded_.TimeFrame) < 0 ? loaded_.TimeFrame : 0;
}

CommonSettingsValues CommonSettings::OkValues() const {
    CommonSettingsValues values;
    values.QuikPath = QuikPath;
    values.MicexAccount = MicexAccount;
    values.FortsAccount = FortsAccount;
    values.MicexForwardAccount = MicexForwardAccount;
    values.ClientCode = ClientCode;
    values.SystemID = std::clamp(SystemID, SystemIDMinimum, SystemIDMaximum);
    values.TransID = std::clamp(TransID, TransIDMinimum, TransIDMaximum);
    // An index outside the list keeps the loaded minutes, so an unlisted time frame survives a
    // save.
    const bool listed = TimeFrameIndex >= 0 && TimeFrameIndex < TimeFrameList::Count;
    values.TimeFrame =
        listed ? TimeFrameToMinutes(TimeFrameList::Names[static_cast<std::size_t>(TimeFrameIndex)])
               : loaded_.TimeFrame;
    values.MaxPointsCount = std::clamp(MaxPointsCount, MaxPointsMinimum, MaxPointsMaximum);
    values.MaxDataSize = std::clamp(MaxDataSize, MaxDataMinimum, MaxDataMaximum);
    values.ChartUpdateMode = ChartUpdateMode == 0 ? 0 : 1;
    values.QuikHistorySource = HistorySource == 1 ? 1 : 0;
    // An untouched picker keeps the time as it was, parts of a second included.
    const int seconds = std::clamp(ResetTimeSeconds, 0, SecondsPerDay - 1);
    // Example: loaded 0.3750001 gives 32400 s. If the field still holds 32400, 0.3750001 is
    // returned. If it holds 32460, the result is 32460 / 86400 = 0.3756944.
    values.QuikResetTime = seconds == SecondsOfDay(loaded_.QuikResetTime)
                               ? loaded_.QuikResetTime
                               : static_cast<double>(seconds) / SecondsPerDay;
    // The clamp is applied in seconds and the result is turned back into milliseconds: 5 s gives
    // 5000.
    values.ChartUpdatePeriodMs = std::clamp(ChartUpdatePeriod, PeriodMinimum, PeriodMaximum) * 1000;
    values.DdeServiceName = DdeServiceName;
    return values;
}

} // namespace kalvoris
