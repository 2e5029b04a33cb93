#pragma once

#include <string>

namespace kalvoris {

class TradingStructure;
struct ProjectSettings;

// The project's common settings as the common settings dialog shows and returns them.
struct CommonSettingsValues {
    std::string QuikPath;
    std::string ClientCode;
    std::string MicexAccount;
    std::string FortsAccount;
    std::string MicexForwardAccount;
    std::string DdeServiceName;
    int TransID = 1;
    int QuikHistorySource = 0; // 0 the Params table, 1 the Changes table
    double QuikResetTime = 0;  // a fraction of a day
    int MaxPointsCount = 100000;
    int MaxDataSize = 500000;
    int ChartUpdateMode = 1; // 0 on new data, 1 periodically
    // Applied by the caller, which reconfigures on a change.
    int TimeFrame = 0; // minutes
    int SystemID = 0;
    int ChartUpdatePeriodMs = 1000; // the chart timer's interval

    static CommonSettingsValues FromProject(const TradingStructure& structure,
                                            const ProjectSettings& settings, int timeFrame,
                                            int chartTimerIntervalMs);
    // Writes every value but the time frame, the system id and the chart period into the
    // project, under the structure's lock. The transaction counter is written only when it was
    // edited (it differs from loaded), so ids handed out while the dialog was open are never
    // handed out again.
    void ApplyTo(TradingStructure& structure, ProjectSettings& settings,
                 const CommonSettingsValues& loaded) const;
};

// The common settings dialog's fields and rules: spin ranges, the time-frame list, the chart
// period in whole seconds, and what OK hands back.
class CommonSettings {
public:
    static constexpr int PeriodMinimum = 1; // seconds
    static constexpr int PeriodMaximum = 1000000;
    static constexpr int MaxPointsMinimum = 2000;
    static constexpr int MaxPointsMaximum = 2000000000;
    static constexpr int MaxDataMinimum = 0;
    static constexpr int MaxDataMaximum = 2000000000;
    static constexpr int TransIDMinimum = 1;
    static constexpr int TransIDMaximum = 2000000000;
    static constexpr int SystemIDMinimum = 0;
    static constexpr int SystemIDMaximum = 19;

    void LoadSettings(const CommonSettingsValues& values);
    // The values of the fields as OK hands them back.
    CommonSettingsValues OkValues() const;
    // OK shows the restart notice when the DDE service name was changed.
    bool DdeServiceNameChanged() const { return DdeServiceName != loaded_.DdeServiceName; }
    bool PeriodEnabled() const { return ChartUpdateMode == 1; }
    // The loaded time frame when the list does not hold it, else 0 (nothing unlisted to show).
    int UnlistedTimeFrame() const;

    std::string QuikPath;
    std::string ClientCode;
    std::string MicexAccount;
    std::string FortsAccount;
    std::string MicexForwardAccount;
    std::string DdeServiceName;
    int HistorySource = 0;
    int ResetTimeSeconds = 0; // seconds of the day
    int ChartUpdateMode = 1;
    int ChartUpdatePeriod = 1; // seconds
    // The list entry, -1 while a time frame the list does not hold stays as loaded.
    int TimeFrameIndex = 0;
    int MaxPointsCount = MaxPointsMinimum;
    int MaxDataSize = 0;
    int TransID = 1;
    int SystemID = 0;

private:
    CommonSettingsValues loaded_;
};

} // namespace kalvoris
