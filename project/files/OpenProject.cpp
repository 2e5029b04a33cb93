#include "project/files/OpenProject.h"

#include "core/series/SeriesSetCommands.h"
#include "core/series/TMultiTimeSerie.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/MainWindowServices.h"
#include "core/services/ProjectHost.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradingStructure.h"
#include "project/files/IniProfileFile.h"
#include "project/files/ProjectFile.h"
#include "project/files/ProjectObjects.h"
#include "project/files/QuoteData.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>

namespace kalvoris {

namespace {

// The market data stays paused from the first lock to the last release, also when loading throws.
class ReconfigurationLocks {
public:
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

std::vector<QuoteDataLeg> CollectingLegs(const TradingStructure& structure) {
    // Legs of one account and code are told apart by their place in the order the project file
    // keeps them (long list, then short list), which is the order they come back in on reading,
    // so each keeps its own columns through a save and a reload.
    std::vector<const TradeInstrument*> fileOrder;
    for (const DynArray<TradeInstrument*>* list : {&structure.LongLegs, &structure.ShortLegs})
        for (const TradeInstrument* leg : *list)
            if (leg && std::find(fileOrder.begin(), fileOrder.end(), leg) == fileOrder.end())
                fileOrder.push_back(leg);
    for (const TradeInstrument* leg : structure.Instruments)
        if (leg && std::find(fileOrder.begin(), fileOrder.end(), leg) == fileOrder.end())
            fileOrder.push_back(leg);
    auto rankOf = [&](const TradeInstrument* leg) {
        int rank = 1;
        for (const TradeInstrument* other : fileOrder) {
            if (other == leg)
                break;
            rank += other->Account == leg->Account && other->SecCode == leg->SecCode;
        }
        return rank;
    };

    std::vector<QuoteDataLeg> legs;
    for (TradeInstrument* leg : structure.Instruments) {
        if (!leg || !leg->CollectData || !leg->Series || leg->Series->Series.Count < 2)
            continue;
        legs.push_back({leg->Account, leg->SecCode, leg->Series->Series.Items[0],
                        leg->Series->Series.Items[1], rankOf(leg)});
    }
    return legs;
}

bool OpenProject(const std::string& path, const kalvoris::ProjectObjects& objects,
                 kalvoris::SharedLocks& locks) {
    ProjectHost& host = objects.Host();
    kalvoris::MainWindowServices& services = objects.Services;
    const kalvoris::ProjectSettings& settings = objects.Settings;
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return false;
    std::optional<IniProfileFile> opened;
    try {
        opened.emplace(path);
    } catch (const std::exception&) {
        // Not a readable file: refused below.
    }
    // Read as a project, such a file would reset the open one to defaults, which the next save
    // would then write over it.
    if (!opened || opened->Ini().LoadFailed() || !opened->SectionExists("Common")) {
        services.ShowMessage(kalvoris::MessageKind::Error, FileLoadErrorText(path, objects.Texts));
        return false;
    }
    IniProfileFile& file = *opened;
    host.SetChartTimerEnabled(false);
    host.DisconnectTerminalsButQuik();
    {
        ReconfigurationLocks paused(locks);
        services.StopScript();
        TSerieFunctionSet& functions = objects.Functions;
        while (functions.Count > 0)
            functions.RemoveChartFunction(functions.Count - 1, objects.Series, services);
        ResetData(objects.Chart());

        ReadProject(file, path, objects);
        if (!settings.DataFileName.empty() && std::filesystem::exists(settings.DataFileName, error))
            LoadQuoteData(settings.DataFileName, CollectingLegs(objects.Structure), objects);
        ReadProjectFunctions(file, objects);
        ReadGlobalVariables(file, objects.GlobalVariables);
        host.ResetQuikTables(objects.Structure.QuikHistorySource);
    }
    if (settings.ChartUpdateMode == 1)
        host.SetChartTimerEnabled(true);
    services.UpdateTitle();
    services.UpdateTradePanel();
    return true;
}

} // namespace kalvoris
