#pragma once

#include <string>

// Settings of the open project that live outside the trading structure and the series set. The
// project file reads and writes them; the market-data thread, the chart and the commands use
// them. Each holds its program-start value until a project sets it.

// Full paths; empty while there is none (a new project that was never saved, no data file, no
// script).
extern std::string ProjectFileName;
extern std::string DataFileName;
extern std::string ScriptFileName;

extern std::string QuikPath;       // QUIK terminal folder
extern std::string DdeServiceName; // service name of the QUIK DDE server
extern double QuikResetTime;       // daily QUIK table reset, as a fraction of a day

extern int LastRow;            // last row of the QUIK Changes table taken into the history
extern int MaxDataSize;        // rows kept when the quote data file is written
extern int MaxPointsCount;     // points shown on the chart
extern int DeletedPointsCount; // points dropped at once when the chart is full
extern int ChartUpdateMode;    // 0 refresh the chart on new data, 1 refresh periodically
extern int ConnectOnSignal;    // kept with the project, used nowhere else
extern int SessionOpenTime;    // trading session, HHMMSS
extern int SessionCloseTime;
