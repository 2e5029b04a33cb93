/*
 * Opens a project file in place of the current one. The chart timer is turned off and the
 * terminals other than Quik are disconnected first. Then, with market data paused, the script
 * stops, every indicator is removed, the data is reset, the project is read, quote data is loaded
 * for the collecting legs, indicators and global variables are read, and the Quik tables are
 * reset. The pause ends before the timer restarts and the window is updated.
 */
#include "project/OpenProject.h"

#include "core/series/SeriesSetCommands.h"
#include "core/series/TMultiTimeSerie.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/MainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/ProjectStructure.h"
#include "core/structure/SharedLocks.h"
#include "project/IniProfileFile.h"
#include "project/ProjectFile.h"
#include "project/ProjectHost.h"
#include "project/QuoteData.h"

#include <filesystem>

namespace {

// The market data stays paused from the first lock to the last release, also when loading throws.
class ReconfigurationLocks {
public:
    // Pauses are taken in a fixed order, and the destructor releases them in reverse order.
    explicit ReconfigurationLocks(kalvoris::SharedLocks& locks) : locks_(locks) {
        kalvoris::BeginPause(locks_.DDETablesLock, locks_.DDETablesPaused);
        kalvoris::BeginPause(locks_.MTUpdateLock, locks_.MTUpdatePaused);
        locks_.QuotesLock.Enter();
    }
    ~ReconfigurationLocks() {
        locks_.QuotesLock.Leave();
        kalvoris::EndPause(locks_.MTUpdateLock, locks_.MTUpdatePaused);
        kalvoris::EndPause(locks_.DDETablesLock, locks_.DDETablesPaused);
    }
    ReconfigurationLocks(const ReconfigurationLocks&) = delete;
    ReconfigurationLocks& operator=(const ReconfigurationLocks&) = delete;

private:
    kalvoris::SharedLocks& locks_;
};

} // namespace

// Takes only legs that collect data and have at least two series. Their first series becomes the
// bid and their second the offer.
std::vector<QuoteDataLeg> CollectingLegs() {
    std::vector<QuoteDataLeg> legs;
    for (TradeInstrument* leg : ProjectStructure.Instruments) {
        if (!leg || !leg->CollectData || !leg->Series || leg->Series->Series.Count < 2)
            continue;
        legs.push_back({leg->Account, leg->SecCode, leg->Series->Series.Items[0],
                        leg->Series->Series.Items[1]});
    }
    return legs;
}

void OpenProject(const std::string& path, ProjectHost& host, kalvoris::MainWindowServices& services,
                 kalvoris::SharedLocks& locks) {
    std::error_code error;
    // A path that does not exist leaves the current project and timer untouched.
    if (!std::filesystem::exists(path, error))
        return;
    IniProfileFile file(path);
    host.SetChartTimerEnabled(false);
    host.DisconnectTerminalsButQuik();
    {
        ReconfigurationLocks paused(locks);
        services.StopScript();
        // Removes indicators from the last one down to an empty list.
        while (ChartFunctions.Count > 0)
            RemoveChartFunction(ChartFunctions.Count - 1);
        ResetData();

        ReadProject(file, path, host);
        // DataFileName is used as ReadProject left it. An empty name, or a file that does not
        // exist, loads no quotes.
        if (!DataFileName.empty() && std::filesystem::exists(DataFileName, error))
            LoadQuoteData(DataFileName, CollectingLegs(), services);
        ReadProjectFunctions(file);
        ReadGlobalVariables(file);
        host.ResetQuikTables(ProjectStructure.QuikHistorySource);
    }
    // The timer comes back only in chart update mode 1.
    if (ChartUpdateMode == 1)
        host.SetChartTimerEnabled(true);
    services.UpdateTitle();
    services.UpdateTradePanel();
}
