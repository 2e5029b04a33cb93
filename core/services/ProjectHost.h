#pragma once

#include <cstdint>
#include <string>

namespace kalvoris {

// What opening and saving a project needs of the main window beyond its services: the chart
// timer, the script text and the terminals and QUIK tables. The main window binds it; tests use a
// recording one.
class ProjectHost {
public:
    virtual ~ProjectHost() = default;

    // The chart refresh timer: its interval in milliseconds and whether it runs.
    virtual int ChartTimerInterval() const = 0;
    virtual void SetChartTimerInterval(int intervalMs) = 0;
    virtual bool ChartTimerEnabled() const = 0;
    virtual void SetChartTimerEnabled(bool enabled) = 0;

    // Replaces the script text (lines joined with CR LF) and hands it to the interpreter.
    virtual void SetScriptText(const std::string& text) = 0;

    // Disconnects every terminal but QUIK in the shut-down's order; each that is not connected is
    // passed over.
    virtual void DisconnectTerminalsButQuik() = 0;

    // Points the history queue at the Changes table (history source 1) or the Params table, and
    // makes every QUIK table wait to be cleared anew before its updates count.
    virtual void ResetQuikTables(std::uint8_t historySource) = 0;
};

} // namespace kalvoris
