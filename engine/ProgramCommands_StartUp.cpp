// The program's start-up and shut-down around the engine, and the message log's file.
#include "core/services/MainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/SharedLocks.h"
#include "engine/CommandWindow.h"
#include "engine/Engine.h"
#include "engine/ProgramCommands.h"
#include "engine/ScriptPassStop.h"
#include "platform/text/AtomicFileWriter.h"
#include "platform/text/ReadableFile.h"
#include "platform/text/TextDecoding.h"
#include "platform/text/TextLineReader.h"
#include "platform/thread/WorkerThread.h"
#include "project/files/AppSettings.h"
#include "project/files/IniProfileFile.h"
#include "project/files/OpenProject.h"
#include "project/files/ProjectFile.h"
#include "project/files/ProjectObjects.h"
#include "project/files/QuoteData.h"

#include <clocale>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>

namespace kalvoris {

namespace {

const char kIniFilter[] = "INI files (*.ini)|*.ini";

bool FileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

bool ProgramCommands::ReadsAsProject(const std::string& path) {
    std::optional<IniProfileFile> file;
    try {
        file.emplace(path);
    } catch (const std::exception&) {
        return false;
    }
    return !file->Ini().LoadFailed() && file->SectionExists("Common");
}

namespace {

// The lines of a log file; false when it is not a readable file or reading it stopped early.
bool ReadLogFile(const std::string& path, std::vector<std::string>& lines) {
    if (!IsReadableFile(path))
        return false;
    TextLineReader reader(path);
    if (!reader.IsOpen())
        return false;
    std::string line;
    while (reader.ReadLine(line))
        lines.push_back(DecodeText(line));
    return !reader.Failed();
}

} // namespace

std::string ProgramCommands::LogFileName() const {
    return std::filesystem::path(engine_.Settings().ProjectFileName)
        .replace_extension(".log")
        .string();
}

void ProgramCommands::SaveLog() {
    BindLog();
    const std::string& project = engine_.Settings().ProjectFileName;
    if (!logProject_ || *logProject_ != project || !FileExists(project))
        return;
    std::string content;
    for (const std::string& line : window_->LogLines())
        content += line + "\r\n";
    const std::string path = LogFileName();
    if (!SaveFileAtomically(path, content))
        Show(MessageKind::Error, FileSaveErrorText(path, engine_.Texts()));
}

void ProgramCommands::BindLog() {
    const std::string project = engine_.Settings().ProjectFileName;
    if (logProject_ && *logProject_ == project)
        return;
    // Until the project's file exists there is no log file to read or write.
    if (!FileExists(project)) {
        logProject_.reset();
        window_->SetLogProject("");
        return;
    }
    const std::string path = LogFileName();
    std::vector<std::string> lines;
    std::error_code error;
    if (std::filesystem::exists(path, error) || std::filesystem::is_symlink(path, error)) {
        if (!ReadLogFile(path, lines)) {
            // Never written over: the lines stay in the window only.
            logProject_.reset();
            window_->SetLogProject("");
            engine_.Services().AddLogLine(Text("RS_File_Left_Unread") + " " + path);
            return;
        }
    }
    // What was logged since the log last changed hands follows the project's own lines.
    for (const std::string& logged : window_->LogLines())
        lines.push_back(logged);
    window_->SetLogLines(lines);
    logProject_ = project;
    window_->SetLogProject(project);
    std::string content;
    for (const std::string& line : window_->LogLines())
        content += line + "\r\n";
    // A failure here is reported by the save at the shut-down.
    SaveFileAtomically(path, content);
}

void ProgramCommands::StartNewLog() {
    logProject_.reset();
    window_->SetLogProject("");
    window_->SetLogLines({});
}

void ProgramCommands::LoadStartProject() {
    ProjectSettings& settings = engine_.Settings();
    // A missing file is a new project of that name; anything else that is no project file, a
    // device or a pipe too, is a read error.
    std::error_code error;
    if (settings.ProjectFileName.empty() ||
        !std::filesystem::exists(settings.ProjectFileName, error))
        return;
    if (!ReadsAsProject(settings.ProjectFileName)) {
        // The program goes on with a new unnamed project, so nothing is written over the file.
        Show(MessageKind::Error, FileLoadErrorText(settings.ProjectFileName, engine_.Texts()));
        engine_.Services().AddLogLine(Text("RS_File_Left_Unread") + " " + settings.ProjectFileName);
        settings.ProjectFileName.clear();
        return;
    }
    const ProjectObjects objects = engine_.Project();
    kalvoris::LoadProject(settings.ProjectFileName, objects);
    // Anything under the data file's name is read: what is no quote file is a read error, and
    // kept.
    if (!settings.DataFileName.empty() && std::filesystem::exists(settings.DataFileName, error))
        LoadQuoteData(settings.DataFileName, CollectingLegs(engine_.Structure()), objects);
    LoadProjectFunctions(settings.ProjectFileName, objects);
    LoadGlobalVariables(settings.ProjectFileName, engine_.GlobalVariables());
}

void ProgramCommands::OpenStartProject() {
    std::vector<std::string> recent;
    LoadLastProjects(&recent, programFolder_);
    int choice = 0;
    if (!recent.empty())
        engine_.Settings().ProjectFileName = window_->ShowStartDialog(recent, true, choice);
    if (choice != 1) {
        LoadStartProject();
        return;
    }
    engine_.Settings().ProjectFileName.clear();
    if (!window_->WizardsAvailable() || !Ask(Text("RS_Project_Wizard_Qst")))
        return;
    const int wizard = window_->ChooseWizard();
    if (wizard == 0 || wizard == 1)
        window_->ShowWizard(wizard);
}

void ProgramCommands::StartUp() {
    const auto step = [this](const std::function<void()>& work) {
        try {
            work();
            return true;
        } catch (const std::exception& e) {
            Show(MessageKind::Error, e.what());
        } catch (...) {
            Show(MessageKind::Error, "");
        }
        return false;
    };
    // Numbers are written and read with '.', whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");
    step([this] {
        LoadAppSettings(engine_.Localizator(), programFolder_, engine_.Settings().ProjectFileName);
    });
    step([this] { window_->ApplyStartLanguage(); });
    step([this] { window_->ShowSplash(); });
    const bool started = step([this] { engine_.Start(); });
    step([this] { window_->ShowAvailableTerminals(); });
    step([this] { OpenStartProject(); });
    if (started) {
        step([this] {
            std::string error;
            if (!engine_.StartQuik(error))
                Show(MessageKind::Error, error);
        });
    }
    step([this] { BindLog(); });
    step([this] { window_->CloseSplash(); });
    step([this] {
        if (engine_.Settings().ChartUpdateMode == 1)
            window_->SetChartTimerEnabled(true);
    });
    step([this] {
        UpdateTitle();
        engine_.Services().UpdateTradePanel();
    });
}

void ProgramCommands::NameUnsavedFile(std::string& fileName, std::vector<UnreadFile>& unread,
                                      const char* notificationKey, const char* questionKey,
                                      const char* defaultName) {
    if (fileName.empty()) {
        AskFileName(fileName, unread, notificationKey, questionKey, defaultName);
        return;
    }
    if (!std::filesystem::path(fileName).has_parent_path())
        fileName = ProjectFolder() + "/" + fileName;
}

void ProgramCommands::NameUnsavedProject() {
    ProjectSettings& settings = engine_.Settings();
    if (!settings.ProjectFileName.empty())
        return;
    if (!Ask(Text("RS_Save_Settings_Notification") + "\n" + Text("RS_Save_Settings_Qst")))
        return;
    const std::string chosen = window_->SaveFileDialog(
        {kIniFilter, "ini", programFolder_ + "/" + DefaultProjectFileName, ""});
    if (chosen.empty())
        return;
    settings.ProjectFileName = chosen;
    NameUnsavedFile(settings.DataFileName, settings.UnreadDataFiles, "RS_Save_Data_Notification",
                    "RS_Save_Data_Qst", DefaultDataFileName);
    NameUnsavedFile(settings.ScriptFileName, settings.UnreadScriptFiles,
                    "RS_Save_Script_Notification", "RS_Save_Script_Qst", DefaultScriptFileName);
}

void ProgramCommands::SaveOpenProject() {
    ProjectSettings& settings = engine_.Settings();
    NameUnsavedProject();
    if (!settings.ProjectFileName.empty()) {
        kalvoris::SaveProject(settings.ProjectFileName, engine_.Project());
        if (!settings.ScriptFileName.empty())
            SaveScriptFile();
        if (!settings.DataFileName.empty())
            SaveData(true);
    }
    SaveAppSettings(engine_.Localizator(), programFolder_, settings.ProjectFileName,
                    engine_.Services(), engine_.Texts());
    if (FileExists(settings.ProjectFileName))
        SaveLog();
}

void ProgramCommands::ShutDown() {
    SaveOpenProject();
    window_->SetChartTimerEnabled(false);
    // The workers are joined: a pass that loops must end first.
    RequestScriptPassStop(engine_.Interpreter(), true);
    engine_.ShutDown();
    // The order threads still carrying out a signal end too (they poll for their replies), before
    // the dispatch and the tables they use go.
    WorkerThread::ShutdownAll();
}

} // namespace kalvoris
