#pragma once

#include <string>
#include <vector>

namespace kalvoris {

// A file the program failed to read. The saves leave it as it was (the log says so once) until
// the user loads, clears or saves that kind of data on purpose: what the program holds is not
// its content.
struct UnreadFile {
    std::string Path;
    bool Reported = false;
};

// Settings of the open project that live outside the trading structure and the series set. The
// project file reads and writes them; the market-data thread, the chart and the commands use
// them. Each holds its program-start value until a project sets it.
struct ProjectSettings {
    // Full paths; empty while there is none (a new project that was never saved, no data file, no
    // script).
    std::string ProjectFileName;
    std::string DataFileName;
    std::string ScriptFileName;

    std::string QuikPath;                    // QUIK terminal folder
    std::string DdeServiceName = "Kalvoris"; // service name of the QUIK DDE server
    double QuikResetTime = 0;                // daily QUIK table reset, as a fraction of a day

    int LastRow = -1;              // last row of the QUIK Changes table taken into the history
    int MaxDataSize = 500000;      // rows kept when the quote data file is written
    int MaxPointsCount = 100000;   // points shown on the chart
    int DeletedPointsCount = 1000; // points dropped at once when the chart is full
    int ChartUpdateMode = 1;       // 0 refresh the chart on new data, 1 refresh periodically
    int ConnectOnSignal = 0;       // kept with the project, used nowhere else
    int SessionOpenTime = 100000;  // trading session, HHMMSS
    int SessionCloseTime = 235000;

    // Quote data and script files that failed to read (full paths).
    std::vector<UnreadFile> UnreadDataFiles;
    std::vector<UnreadFile> UnreadScriptFiles;
};

} // namespace kalvoris
