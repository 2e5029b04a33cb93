// The "Файл" commands: new, open and save project, and the quote data.
#include "core/series/InstrumentSeries.h"
#include "core/series/SeriesSetCommands.h"
#include "core/series/TMultiTimeSerie.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/MainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "core/structure/TradingStructure.h"
#include "engine/CommandWindow.h"
#include "engine/Engine.h"
#include "engine/ProgramCommands.h"
#include "platform/text/AtomicFileWriter.h"
#include "project/files/AppSettings.h"
#include "project/files/OpenProject.h"
#include "project/files/ProjectFile.h"
#include "project/files/ProjectObjects.h"
#include "project/files/QuoteData.h"
#include "project/files/QuoteDataFile.h"
#include "project/files/UnreadFiles.h"
#include "script/TVariantList.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace kalvoris {

namespace {

const char kIniFilter[] = "INI files (*.ini)|*.ini";
const char kTextFilter[] = "Text files (*.txt)|*.txt";
// 09:55:00 as a fraction of a day.
constexpr double kDefaultResetTime = (9 * 3600 + 55 * 60) / 86400.0;

bool FileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

std::string FileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error))
        return true;
    return std::filesystem::path(a).lexically_normal() ==
           std::filesystem::path(b).lexically_normal();
}

// Whether the file reads as quote data with the legs' columns; the open data is not touched.
bool ReadsAsQuoteData(const std::string& path, const std::vector<QuoteDataLeg>& legs) {
    TTimeSeriesSet scratch;
    for (const char* name : {"Bid", "Offer"}) {
        auto* group = new TMultiTimeSerie(&scratch);
        group->Name = name;
        group->Series.Append(new TTimeSerie(name));
        scratch.Groups.Append(group);
    }
    std::vector<std::unique_ptr<TTimeSerie>> legSeries;
    std::vector<QuoteDataLeg> scratchLegs;
    for (const QuoteDataLeg& leg : legs) {
        legSeries.push_back(std::make_unique<TTimeSerie>("Bid"));
        legSeries.push_back(std::make_unique<TTimeSerie>("Offer"));
        scratchLegs.push_back({leg.Account, leg.SecCode, legSeries[legSeries.size() - 2].get(),
                               legSeries.back().get(), leg.Rank});
    }
    std::vector<bool> loaded;
    return ReadQuoteDataFile(path, scratch, scratchLegs, loaded) == QuoteDataStatus::Loaded;
}

} // namespace

void ProgramCommands::ClearData() {
    const bool wasRunning = BeginReconfiguration(false);
    ResetData(engine_.Project().Chart());
    // Cleared on purpose: the data file gets what is held now.
    engine_.Settings().UnreadDataFiles.clear();
    EndReconfiguration(false, wasRunning, true);
}

void ProgramCommands::LoadData() {
    ProjectSettings& settings = engine_.Settings();
    FileDialogRequest request{kTextFilter, "txt", "", ""};
    if (FileExists(settings.DataFileName))
        request.FileName = settings.DataFileName;
    else
        request.InitialFolder = ProjectFolder();
    const std::string path = window_->OpenFileDialog(request);
    if (path.empty())
        return;
    // The data goes only once the file has been read whole, so a file that fails leaves the
    // project's data, which the shut-down would otherwise write over its file, as it was.
    const std::vector<QuoteDataLeg> legs = CollectingLegs(engine_.Structure());
    if (!ReadsAsQuoteData(path, legs)) {
        Show(MessageKind::Error, FileLoadErrorText(path, engine_.Texts()));
        return;
    }
    const bool wasRunning = BeginReconfiguration(false);
    ResetData(engine_.Project().Chart());
    LoadQuoteData(path, legs, engine_.Project());
    settings.UnreadDataFiles.clear();
    settings.LastRow = -1;
    EndReconfiguration(false, wasRunning, true);
}

bool ProgramCommands::SaveData(bool lockSeries) {
    const std::vector<QuoteDataLeg> legs = CollectingLegs(engine_.Structure());
    std::string failure;
    bool saved = false;
    if (lockSeries) {
        std::lock_guard series(engine_.Locks().SeriesLock);
        saved = SaveQuoteData(legs, engine_.Project(), &failure);
    } else {
        saved = SaveQuoteData(legs, engine_.Project(), &failure);
    }
    // The box waits for its answer with no lock held, so it comes now, not after the command
    // (at the close, after the window has gone).
    if (!saved)
        Show(MessageKind::Error, failure);
    return saved;
}

void ProgramCommands::SaveData() {
    ProjectSettings& settings = engine_.Settings();
    FileDialogRequest request{kTextFilter, "txt", settings.DataFileName, ""};
    if (request.FileName.empty())
        request.FileName = ProjectFolder() + "/" + DefaultDataFileName;
    const std::string path = window_->SaveFileDialog(request);
    if (path.empty())
        return;
    settings.DataFileName = path;
    settings.UnreadDataFiles.clear();
    SaveData(true);
}

void ProgramCommands::BlankProject() {
    TradingStructure& structure = engine_.Structure();
    ProjectSettings& settings = engine_.Settings();
    const ProjectObjects objects = engine_.Project();
    BeginReconfiguration(true);
    TSerieFunctionSet& functions = engine_.ChartFunctions();
    while (functions.Count > 0)
        functions.RemoveChartFunction(functions.Count - 1, engine_.Series(), engine_.Services());
    ResetData(objects.Chart());
    for (TradeInstrument* leg : structure.Instruments) {
        if (leg->CollectData)
            RemoveInstrumentSeries(engine_.Series(), leg);
    }
    structure.ShortLegs.SetCount(0);
    structure.LongLegs.SetCount(0);
    structure.Instruments.SetCount(0);
    structure.SignalInstrument = nullptr;
    ++structure.LegsGeneration;
    settings.QuikPath.clear();
    structure.ClientCode.clear();
    structure.MicexAccount.clear();
    structure.FortsAccount.clear();
    structure.MicexForwardAccount.clear();
    settings.DdeServiceName = "Kalvoris";
    // The id counter goes on: an id handed out in this run is never handed out again, so a late
    // reply to an order of the old project cannot be taken for one of the new.
    structure.QuikHistorySource = HistoryFromParams;
    settings.QuikResetTime = kDefaultResetTime;
    settings.LastRow = -1;
    SetScriptText("");
    structure.MaxQuantity = 2;
    structure.TradeQuantity = 1;
    engine_.GlobalVariables().Clear();
    EndReconfiguration(true, false, false);
}

void ProgramCommands::NewProject() {
    SaveOpenProject();
    StartNewLog();
    ProjectSettings& settings = engine_.Settings();
    settings.ProjectFileName.clear();
    settings.DataFileName.clear();
    settings.ScriptFileName.clear();
    int wizard = -1;
    if (window_->WizardsAvailable() && Ask(Text("RS_Project_Wizard_Qst")))
        wizard = window_->ChooseWizard();
    if (wizard == 0 || wizard == 1)
        window_->ShowWizard(wizard);
    else
        BlankProject();
    UpdateTitle();
    engine_.Services().UpdateTradePanel();
}

void ProgramCommands::LoadProject() {
    ProjectSettings& settings = engine_.Settings();
    std::vector<std::string> recent;
    LoadLastProjects(&recent, programFolder_);
    std::string path;
    if (recent.empty()) {
        FileDialogRequest request{kIniFilter, "ini", "", ""};
        if (FileExists(settings.ProjectFileName))
            request.FileName = settings.ProjectFileName;
        path = window_->OpenFileDialog(request);
    } else {
        int choice = 0;
        path = window_->ShowStartDialog(recent, false, choice);
    }
    // Anything under the name that is not a project file, a device or a pipe too, is a read error.
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error))
        return;
    if (!ReadsAsProject(path)) {
        Show(MessageKind::Error, FileLoadErrorText(path, engine_.Texts()));
        return;
    }
    SaveOpenProject();
    StartNewLog();
    if (!OpenProject(path, engine_.Project(), engine_.Locks())) {
        // The open project stays, and its log comes back.
        BindLog();
        return;
    }
    settings.ProjectFileName = path;
    BindLog();
    ShowRealTimeNotice();
}

void ProgramCommands::AskFileName(std::string& fileName, std::vector<UnreadFile>& unread,
                                  const char* notificationKey, const char* questionKey,
                                  const char* defaultName) {
    if (!Ask(Text(notificationKey) + "\n" + Text(questionKey)))
        return;
    const std::string chosen =
        window_->SaveFileDialog({kTextFilter, "txt", ProjectFolder() + "/" + defaultName, ""});
    if (chosen.empty())
        return;
    fileName = chosen;
    // Chosen in the dialog: written over on purpose.
    ForgetUnread(unread, chosen);
}

void ProgramCommands::PlaceBesideProject(std::string& fileName, std::vector<UnreadFile>& unread,
                                         const char* notificationKey, const char* questionKey,
                                         const char* defaultName) {
    if (fileName.empty()) {
        AskFileName(fileName, unread, notificationKey, questionKey, defaultName);
        return;
    }
    const std::string folder = ProjectFolder();
    const std::string moved = folder + "/" + FileNameOf(fileName);
    if (SameFile(moved, fileName)) {
        fileName = moved;
        return;
    }
    // A file of that name beside the project may be another project's: it is written over only
    // when the user says so; otherwise this one stays where it is.
    if (FileExists(moved)) {
        if (!Ask(moved + "\n" + Text("RS_File_Overwrite_Qst")))
            return;
        ForgetUnread(unread, moved);
    }
    fileName = moved;
}

bool ProgramCommands::SaveScriptFile() {
    ProjectSettings& settings = engine_.Settings();
    const std::string& path = settings.ScriptFileName;
    if (KeepUnread(settings.UnreadScriptFiles, path, engine_.Services(), engine_.Texts()))
        return true;
    std::string content = scriptText_;
    if (!content.empty())
        content += "\r\n";
    if (SaveFileAtomically(path, content))
        return true;
    Show(MessageKind::Error, FileSaveErrorText(path, engine_.Texts()));
    return false;
}

void ProgramCommands::SaveProject() {
    ProjectSettings& settings = engine_.Settings();
    FileDialogRequest request{kIniFilter, "ini", settings.ProjectFileName, ""};
    if (request.FileName.empty())
        request.FileName = programFolder_ + "/" + DefaultProjectFileName;
    const std::string path = window_->SaveFileDialog(request);
    if (path.empty())
        return;
    settings.ProjectFileName = path;
    PlaceBesideProject(settings.DataFileName, settings.UnreadDataFiles, "RS_Save_Data_Notification",
                       "RS_Save_Data_Qst", DefaultDataFileName);
    PlaceBesideProject(settings.ScriptFileName, settings.UnreadScriptFiles,
                       "RS_Save_Script_Notification", "RS_Save_Script_Qst", DefaultScriptFileName);
    if (!settings.ScriptFileName.empty())
        SaveScriptFile();
    if (!settings.DataFileName.empty())
        SaveData(true);
    kalvoris::SaveProject(settings.ProjectFileName, engine_.Project());
    SaveAppSettings(engine_.Localizator(), programFolder_, settings.ProjectFileName,
                    engine_.Services(), engine_.Texts());
    if (FileExists(settings.ProjectFileName))
        SaveLog();
}

} // namespace kalvoris
