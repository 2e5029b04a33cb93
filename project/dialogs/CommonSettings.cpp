/*
 * Moves the common settings between the project and the dialog. FromProject copies them out of the
 * trading structure and the project settings, and LoadSettings turns them into field values:
 * clamped numbers, the reset time in seconds, the chart period in whole seconds and a list index.
 * OkValues turns the fields back, keeping the loaded value for each field that still shows what it
 * showed at load. ApplyTo writes the result into the project.
 */
#include "project/dialogs/CommonSettings.h"

#include "core/structure/ProjectSettings.h"
#include "core/structure/TradingStructure.h"
#include "project/dialogs/TimeFrameList.h"

#include <algorithm>
#include <cmath>

namespace kalvoris {

namespace {

constexpr int SecondsPerDay = 86400;

// The day fraction's time of day, rounded to the nearest second: 0.5 gives 43200, -0.25 gives
// 64800, and 0.999999 rounds to 86400 and is clamped to 86399. A non-finite fraction gives 0.
int SecondsOfDay(double fraction) {
    if (!std::isfinite(fraction))
        return 0;
    const double seconds = std::floor((fraction - std::floor(fraction)) * SecondsPerDay + 0.5);
    return std::clamp(static_cast<int>(seconds), 0, SecondsPerDay - 1);
}

} // namespace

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

void CommonSettingsValues::ApplyTo(TradingStructure& structure, ProjectSettings& settings,
                                   const CommonSettingsValues& loaded) const {
    settings.QuikPath = QuikPath;
    settings.DdeServiceName = DdeServiceName;
    settings.QuikResetTime = QuikResetTime;
    settings.MaxPointsCount = MaxPointsCount;
    settings.MaxDataSize = MaxDataSize;
    settings.ChartUpdateMode = ChartUpdateMode;
    // Only the structure's fields are written under its lock; the project settings above are not.
    structure.Lock();
    structure.ClientCode = ClientCode;
    structure.MicexAccount = MicexAccount;
    structure.FortsAccount = FortsAccount;
    structure.MicexForwardAccount = MicexForwardAccount;
    if (TransID != loaded.TransID)
        structure.TransID = TransID;
    structure.QuikHistorySource = static_cast<uint8_t>(QuikHistorySource);
    structure.Unlock();
}

void CommonSettings::LoadSettings(const CommonSettingsValues& values) {
    // Kept for OkValues, UnlistedTimeFrame and DdeServiceNameChanged.
    loaded_ = values;
    QuikPath = values.QuikPath;
    ClientCode = values.ClientCode;
    MicexAccount = values.MicexAccount;
    FortsAccount = values.FortsAccount;
    MicexForwardAccount = values.MicexForwardAccount;
    DdeServiceName = values.DdeServiceName;
    // Any source but 1 shows as 0, and any mode but 0 shows as 1.
    HistorySource = values.QuikHistorySource == 1 ? 1 : 0;
    ResetTimeSeconds = SecondsOfDay(values.QuikResetTime);
    ChartUpdateMode = values.ChartUpdateMode == 0 ? 0 : 1;
    // Milliseconds are truncated to seconds and then clamped: 1500 shows as 1, and 250 gives 0,
    // which shows as 1.
    ChartUpdatePeriod = std::clamp(values.ChartUpdatePeriodMs / 1000, PeriodMinimum, PeriodMaximum);
    TimeFrameIndex = MinutesToTimeFrameIndex(values.TimeFrame);
    MaxPointsCount = std::clamp(values.MaxPointsCount, MaxPointsMinimum, MaxPointsMaximum);
    MaxDataSize = std::clamp(values.MaxDataSize, MaxDataMinimum, MaxDataMaximum);
    TransID = std::clamp(values.TransID, TransIDMinimum, TransIDMaximum);
    SystemID = std::clamp(values.SystemID, SystemIDMinimum, SystemIDMaximum);
}

int CommonSettings::UnlistedTimeFrame() const {
    return MinutesToTimeFrameIndex(loaded_.TimeFrame) < 0 ? loaded_.TimeFrame : 0;
}

CommonSettingsValues CommonSettings::OkValues() const {
    // What the fields showed when loaded: a field still showing that keeps the project's value,
    // also where its box could not show it exactly (a period below a second, a number outside
    // the box's range, a mode or a time frame the dialog has no entry for).
    CommonSettings shown;
    shown.LoadSettings(loaded_);
    // A number the user left as shown returns the stored value, even one outside the box's range.
    // A loaded period of 250 ms shows as 1 s; if it is still 1, 250 is returned, and if it is
    // changed to 5, 5000.
    const auto kept = [](int now, int atLoad, int stored, int minimum, int maximum) {
        return now == atLoad ? stored : std::clamp(now, minimum, maximum);
    };
    CommonSettingsValues values;
    values.QuikPath = QuikPath;
    values.MicexAccount = MicexAccount;
    values.FortsAccount = FortsAccount;
    values.MicexForwardAccount = MicexForwardAccount;
    values.ClientCode = ClientCode;
    values.SystemID =
        kept(SystemID, shown.SystemID, loaded_.SystemID, SystemIDMinimum, SystemIDMaximum);
    values.TransID = kept(TransID, shown.TransID, loaded_.TransID, TransIDMinimum, TransIDMaximum);
    // The time frame changes only when a listed entry differs from the one shown at load; an index
    // of -1 or out of range keeps the loaded minutes.
    const bool listed = TimeFrameIndex >= 0 && TimeFrameIndex < TimeFrameList::Count;
    values.TimeFrame =
        listed && TimeFrameIndex != shown.TimeFrameIndex
            ? TimeFrameToMinutes(TimeFrameList::Names[static_cast<std::size_t>(TimeFrameIndex)])
            : loaded_.TimeFrame;
    values.MaxPointsCount = kept(MaxPointsCount, shown.MaxPointsCount, loaded_.MaxPointsCount,
                                 MaxPointsMinimum, MaxPointsMaximum);
    values.MaxDataSize =
        kept(MaxDataSize, shown.MaxDataSize, loaded_.MaxDataSize, MaxDataMinimum, MaxDataMaximum);
    values.ChartUpdateMode =
        kept(ChartUpdateMode, shown.ChartUpdateMode, loaded_.ChartUpdateMode, 0, 1);
    values.QuikHistorySource =
        kept(HistorySource, shown.HistorySource, loaded_.QuikHistorySource, 0, 1);
    const int seconds = std::clamp(ResetTimeSeconds, 0, SecondsPerDay - 1);
    // An unchanged second keeps the exact loaded fraction, so a part below one second is not lost.
    values.QuikResetTime = seconds == shown.ResetTimeSeconds
                               ? loaded_.QuikResetTime
                               : static_cast<double>(seconds) / SecondsPerDay;
    values.ChartUpdatePeriodMs =
        ChartUpdatePeriod == shown.ChartUpdatePeriod
            ? loaded_.ChartUpdatePeriodMs
            : std::clamp(ChartUpdatePeriod, PeriodMinimum, PeriodMaximum) * 1000;
    values.DdeServiceName = DdeServiceName;
    return values;
}

} // namespace kalvoris
