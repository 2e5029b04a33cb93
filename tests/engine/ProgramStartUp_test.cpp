// The program's start-up and shut-down over the engine, with a fake window.
#include "engine/ProgramCommands.h"

#include "core/marketdata/quik/TDdeExcel.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/structure/ProjectSettings.h"
#include "platform/thread/WorkerThread.h"
#include "script/ScriptThread.h"
#include "support/CommandsTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

using namespace kalvoris;
using kalvoris::test::CommandsProgram;

namespace {

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

const char kProject[] = "[Common]\r\nSystemID=42\r\nDataFileName=data.txt\r\n"
                        "ScriptFileName=s.txt\r\nChartUpdateMode=1\r\n"
                        "[TQBR_SBER]\r\nClassCode=TQBR\r\nSecCode=SBER\r\nSpredSide=-1\r\n"
                        "CollectData=1\r\n"
                        "[TQBR_GAZP]\r\nClassCode=TQBR\r\nSecCode=GAZP\r\nSpredSide=1\r\n";
const char kData[] = "<DATE>,<TIME>,<BID>,<OFFER>,<0_SBER_BID>,<0_SBER_OFFER>\r\n"
                     "20260105,100000,1,2,3,4\r\n20260105,100001,5,6,7,8\r\n";

// Names the project as the last one in the application settings file, without a recent list.
void NameLastProject(CommandsProgram& program, const std::string& project) {
    program.Folder.Write("Kalvoris.ini", "[CurrentSettings]\r\nSettingsFile=" + project + "\r\n");
}

TEST(ProgramStartUp, OpensTheLastProjectWithItsDataScriptAndLog) {
    CommandsProgram program;
    const std::string project = program.Folder.Write("p.ini", kProject);
    program.Folder.Write("data.txt", kData);
    program.Folder.Write("s.txt", "main() {\n}\n");
    program.Folder.Write("p.log", "01.01.2026 10:00:00: one\r\n01.01.2026 10:00:01: two\r\n");
    NameLastProject(program, "p.ini");

    program.commands->StartUp();
    Engine& engine = *program.engine;
    EXPECT_EQ(engine.Settings().ProjectFileName, project);
    EXPECT_EQ(engine.Structure().SystemID, 42);
    EXPECT_EQ(engine.Series().Dates.Count, 2);
    EXPECT_EQ(program.commands->ScriptText(), "main() {\r\n}");
    // The log is the project's once its file has been read: its lines, then the start-up's.
    EXPECT_EQ(program.window.log,
              (std::vector<std::string>{"01.01.2026 10:00:00: one", "01.01.2026 10:00:01: two"}));
    EXPECT_EQ(program.window.logProject, project);
    EXPECT_EQ(TempFolder::Read(program.Folder.File("p.log")),
              "01.01.2026 10:00:00: one\r\n01.01.2026 10:00:01: two\r\n");
    EXPECT_EQ(program.window.title, "Kalvoris 2.2 - ID:42 - [SBER - GAZP]");
    EXPECT_TRUE(program.window.timerEnabled);
    EXPECT_FALSE(program.window.Called("StartDialog new 0"));
    EXPECT_NE(engine.HistoryQueue(), nullptr);
    const auto& calls = program.window.calls;
    const auto at = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    EXPECT_LT(at("Language"), at("Splash shown"));
    EXPECT_LT(at("Splash shown"), at("Terminals"));
    EXPECT_LT(at("Terminals"), at("Splash closed"));
    EXPECT_EQ(Count(program.services.Calls(), "ShowMessage"), 0);
    EXPECT_FALSE(engine.Script()->Started()) << "the script waits for its start command";
}

TEST(ProgramStartUp, AnUnreadableLastProjectGivesANewUnnamedProjectThatNeverWritesOverIt) {
    CommandsProgram program;
    const std::string project = program.Folder.Write("p.ini", "[TQBR_SBER]\r\nClassCode=TQBR\r\n");
    NameLastProject(program, "p.ini");
    program.commands->StartUp();
    EXPECT_EQ(program.engine->Settings().ProjectFileName, "");
    EXPECT_EQ(Count(program.services.Calls(), "ShowMessage Error RS_File_Load_Error"), 1);
    EXPECT_EQ(program.window.title, "Kalvoris 2.2 - ID:0");

    // The shut-down offers to name the project; refused, nothing is written.
    program.commands->ShutDown();
    EXPECT_EQ(Count(program.services.Calls(),
                    "AskYesNo RS_Save_Settings_Notification\nRS_Save_Settings_Qst"),
              1);
    EXPECT_EQ(TempFolder::Read(project), "[TQBR_SBER]\r\nClassCode=TQBR\r\n");
    EXPECT_FALSE(std::filesystem::exists(program.Folder.File("p.log")));
}

TEST(ProgramStartUp, RecentProjectsShowTheStartDialogAndANewProjectAsksForTheWizard) {
    struct Case {
        int choice;
        std::vector<bool> answers;
        int wizard;
        const char* expected; // a window call that must be there, or ""
        bool loaded;
    };
    const Case cases[] = {
        {2, {}, -1, "", true},                  // the recent project chosen
        {1, {false}, -1, "", false},            // a new project, no wizard
        {1, {true}, -1, "ChooseWizard", false}, // the selection cancelled
        {1, {true}, 0, "Wizard 0", false},
    };
    for (const Case& c : cases) {
        CommandsProgram program;
        const std::string project = program.Folder.Write("p.ini", kProject);
        program.Folder.Write("Kalvoris.ini",
                             "[CurrentSettings]\r\nSettingsFile=p.ini\r\n[LastProjects]\r\nPath_0="
                             "p.ini\r\n");
        program.window.startChoice = c.choice;
        program.window.startPath = c.choice == 2 ? project : "";
        program.window.wizard = c.wizard;
        for (bool answer : c.answers)
            program.services.QueueAnswers({answer});
        program.commands->StartUp();
        EXPECT_TRUE(program.window.Called("StartDialog new 1"));
        if (*c.expected) {
            EXPECT_TRUE(program.window.Called(c.expected)) << c.expected;
        }
        EXPECT_EQ(program.engine->Structure().SystemID == 42, c.loaded) << c.choice;
        EXPECT_EQ(Count(program.services.Calls(), "AskYesNo RS_Project_Wizard_Qst"),
                  c.choice == 1 ? 1 : 0);
    }
}

TEST(ProgramStartUp, ADdeServerThatCannotStartIsReportedAndTheRestOfTheStartUpRuns) {
    CommandsProgram program;
    program.Folder.Write("p.ini", kProject);
    program.Folder.Write("p.log", "a line\r\n");
    NameLastProject(program, "p.ini");
    // Another program serves the service name already.
    TDdeExcel other("Kalvoris", [](std::function<void()> call) { call(); });

    program.commands->StartUp();
    EXPECT_EQ(Count(program.services.Calls(), "ShowMessage Error"), 1);
    EXPECT_EQ(program.window.title, "Kalvoris 2.2 - ID:42 - [SBER - GAZP]");
    EXPECT_EQ(program.window.log, std::vector<std::string>{"a line"});
    EXPECT_TRUE(program.window.Called("Splash closed"));
    EXPECT_NE(program.engine->HistoryQueue(), nullptr);

    // Nothing the failed step would have made is needed later.
    program.commands->StartScript();
    program.commands->ClearData();
    program.commands->ShutDown();
    EXPECT_EQ(WorkerThread::RunningCount(), 0);
}

TEST(ProgramShutDown, ANamedProjectIsSavedWithoutAQuestion) {
    CommandsProgram program;
    const std::string project = program.Folder.Write("p.ini", kProject);
    program.Folder.Write("data.txt", kData);
    program.Folder.Write("s.txt", "main() {\n}\n");
    NameLastProject(program, "p.ini");
    program.commands->StartUp();
    program.engine->Structure().SystemID = 43;
    program.window.log = {"last line"};
    program.commands->StartScript();

    program.commands->ShutDown();
    EXPECT_EQ(Count(program.services.Calls(), "AskYesNo"), 0);
    EXPECT_NE(TempFolder::Read(project).find("SystemID=43"), std::string::npos);
    EXPECT_EQ(TempFolder::Read(program.Folder.File("s.txt")), "main() {\r\n}\r\n");
    EXPECT_NE(TempFolder::Read(program.Folder.File("data.txt")).find("20260105,100001"),
              std::string::npos);
    EXPECT_EQ(TempFolder::Read(program.Folder.File("p.log")), "last line\r\n");
    EXPECT_NE(TempFolder::Read(program.Folder.File("Kalvoris.ini")).find("SettingsFile=p.ini"),
              std::string::npos);
    EXPECT_EQ(WorkerThread::RunningCount(), 0);
}

TEST(ProgramShutDown, AnUnnamedProjectNamedOnRequestPutsABareDataNameBesideIt) {
    CommandsProgram program;
    program.engine->Start();
    program.engine->Settings().DataFileName = "quotes.txt";
    std::filesystem::create_directories(program.Folder.File("p"));
    program.window.dialogAnswers = {program.Folder.File("p/n.ini")};
    // Name the project; no script.
    program.services.QueueAnswers({true, false});
    program.commands->ShutDown();
    EXPECT_EQ(Count(program.services.Calls(), "AskYesNo RS_Save_Data"), 0);
    EXPECT_EQ(Count(program.services.Calls(), "AskYesNo RS_Save_Script"), 1);
    EXPECT_TRUE(std::filesystem::exists(program.Folder.File("p/n.ini")));
    EXPECT_TRUE(std::filesystem::exists(program.Folder.File("p/quotes.txt")));
    EXPECT_TRUE(std::filesystem::exists(program.Folder.File("p/n.log")));
}

// A data file whose header lost a fixed column: nothing of it loads.
std::string BrokenData() {
    std::string data = "<DATE>,<TIME>,<BIDS>,<OFFER>,<0_SBER_BID>,<0_SBER_OFFER>\r\n";
    for (int i = 0; i < 53; ++i)
        data += "20260105," + std::to_string(100000 + i) + ",1,2,3,4\r\n";
    return data;
}

// A quote data file that failed to load keeps its content through every save until the user
// loads, clears or saves the data on purpose; the log says once that it is left as it was.
TEST(ProgramShutDown, AQuoteDataFileThatFailedToLoadIsLeftAsItWasUntilTheUserActs) {
    const std::string good =
        "<DATE>,<TIME>,<BID>,<OFFER>\r\n20260106,100000,7,8\r\n20260106,100001,9,10\r\n";
    const struct {
        const char* action;
        bool kept;
    } cases[] = {{"none", true}, {"clear", false}, {"load", false}, {"save data", false}};
    for (const auto& c : cases) {
        CommandsProgram program;
        const std::string project = program.Folder.Write("p.ini", kProject);
        const std::string data = program.Folder.Write("data.txt", BrokenData());
        const std::string other = program.Folder.Write("other.txt", good);
        NameLastProject(program, "p.ini");
        program.commands->StartUp();
        EXPECT_EQ(Count(program.services.Calls(), "ShowMessage Error RS_File_Load_Error"), 1);
        const std::string action = c.action;
        if (action == "none") {
            // A save of the project, named as it is, leaves the data file too.
            program.window.dialogAnswers = {project};
            program.commands->SaveProject();
        } else if (action == "clear") {
            program.commands->ClearData();
        } else if (action == "load") {
            program.window.dialogAnswers = {other};
            program.commands->LoadData();
        } else {
            program.window.dialogAnswers = {data};
            program.commands->SaveData();
        }
        program.commands->ShutDown();
        const std::string after = TempFolder::Read(data);
        EXPECT_EQ(after == BrokenData(), c.kept) << c.action << "\n" << after;
        EXPECT_EQ(Count(program.services.Calls(), "AddLogLine RS_File_Left_Unread " + data),
                  c.kept ? 1 : 0)
            << c.action;
        EXPECT_EQ(Count(program.services.Calls(), "ShowMessage Error RS_File_Save_Error"), 0);
        if (action == "load") {
            EXPECT_NE(after.find("20260106,100001,9,10"), std::string::npos);
        }
        // The project itself is saved as ever.
        EXPECT_NE(TempFolder::Read(project).find("SystemID=42"), std::string::npos);
    }
}

// The same for a data file that fails when a project is opened, and for a script that cannot be
// read: the script held is another project's.
TEST(ProgramShutDown, FilesOfAnOpenedProjectThatFailedToReadAreLeftAsTheyWere) {
    CommandsProgram program;
    program.Folder.Write("p.ini", kProject);
    program.Folder.Write("data.txt", kData);
    program.Folder.Write("s.txt", "main() {\n}\n");
    NameLastProject(program, "p.ini");
    program.commands->StartUp();
    ASSERT_EQ(program.commands->ScriptText(), "main() {\r\n}");

    std::filesystem::create_directories(program.Folder.File("b"));
    const std::string other = program.Folder.Write("b/b.ini", kProject);
    const std::string data = program.Folder.Write("b/data.txt", BrokenData());
    // A script that exists but cannot be read.
    std::filesystem::create_directories(program.Folder.File("b/s.txt"));
    program.window.dialogAnswers = {other};
    program.commands->LoadProject();
    ASSERT_EQ(program.engine->Settings().ProjectFileName, other);
    program.commands->ShutDown();
    EXPECT_EQ(TempFolder::Read(data), BrokenData());
    EXPECT_EQ(Count(program.services.Calls(), "AddLogLine RS_File_Left_Unread " + data), 1);
    EXPECT_EQ(Count(program.services.Calls(),
                    "AddLogLine RS_File_Left_Unread " + program.Folder.File("b/s.txt")),
              1);
    EXPECT_EQ(Count(program.services.Calls(), "ShowMessage Error RS_File_Save_Error"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(program.Folder.File("b/s.txt")));
}

TEST(ProgramShutDown, ACancelledProjectDialogAsksNothingMoreAndWritesOnlyTheSettings) {
    CommandsProgram program;
    program.engine->Start();
    program.services.QueueAnswers({true});
    program.commands->ShutDown();
    EXPECT_EQ(Count(program.services.Calls(), "AskYesNo"), 1);
    EXPECT_TRUE(std::filesystem::exists(program.Folder.File("Kalvoris.ini")));
    EXPECT_FALSE(std::filesystem::exists(program.Folder.File("NewProject.ini")));
}

} // namespace

namespace {

// Something under a file's name that is no regular file: a pipe, a folder, a link to the null
// device.
enum class Special { Pipe, Folder, NullLink };

void MakeSpecial(Special kind, const std::string& path) {
    switch (kind) {
    case Special::Pipe:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case Special::Folder:
        std::filesystem::create_directories(path);
        break;
    case Special::NullLink:
        std::filesystem::create_symlink("/dev/null", path);
        break;
    }
}

bool StillSpecial(Special kind, const std::string& path) {
    std::error_code error;
    switch (kind) {
    case Special::Pipe:
        return std::filesystem::is_fifo(std::filesystem::symlink_status(path, error));
    case Special::Folder:
        return std::filesystem::is_directory(std::filesystem::symlink_status(path, error));
    case Special::NullLink:
        return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)) &&
               std::filesystem::read_symlink(path, error) == "/dev/null";
    }
    return false;
}

// Only regular files are read as projects, scripts and quote data, and only regular files are
// replaced by a save: anything else under the name is a read or write error, and stays as it was.
TEST(SpecialFiles, AreNeitherReadAsFilesNorReplacedBySaves) {
    for (const Special kind : {Special::Pipe, Special::Folder, Special::NullLink}) {
        SCOPED_TRACE(static_cast<int>(kind));
        {
            // The project's script and data.
            CommandsProgram program;
            const std::string script = program.Folder.File("s.txt");
            const std::string data = program.Folder.File("data.txt");
            MakeSpecial(kind, script);
            MakeSpecial(kind, data);
            program.Folder.Write("p.ini", kProject);
            NameLastProject(program, "p.ini");
            program.commands->StartUp();
            EXPECT_EQ(program.engine->Settings().ProjectFileName, program.Folder.File("p.ini"));
            EXPECT_EQ(program.commands->ScriptText(), "");
            EXPECT_EQ(Count(program.services.Calls(), "ShowMessage Error RS_File_Load_Error"), 1);
            // Chosen on purpose in the dialog, it is still no file to write.
            program.window.dialogAnswers = {data};
            program.commands->SaveData();
            EXPECT_EQ(Count(program.services.Calls(), "ShowMessage Error RS_File_Save_Error"), 1);
            program.commands->ShutDown();
            EXPECT_TRUE(StillSpecial(kind, script));
            EXPECT_TRUE(StillSpecial(kind, data));
        }
        {
            // The last project itself: a read error, and the program goes on unnamed.
            CommandsProgram program;
            const std::string project = program.Folder.File("p.ini");
            MakeSpecial(kind, project);
            NameLastProject(program, "p.ini");
            program.commands->StartUp();
            EXPECT_EQ(program.engine->Settings().ProjectFileName, "");
            EXPECT_EQ(Count(program.services.Calls(), "ShowMessage Error RS_File_Load_Error"), 1);
            // Opened from the menu: the same.
            program.window.dialogAnswers = {project};
            program.commands->LoadProject();
            EXPECT_EQ(Count(program.services.Calls(), "ShowMessage Error RS_File_Load_Error"), 2);
            // Saved over on purpose: a write error.
            program.window.dialogAnswers = {project};
            program.commands->SaveProject();
            EXPECT_GE(Count(program.services.Calls(), "ShowMessage Error"), 3);
            EXPECT_TRUE(StillSpecial(kind, project));
            program.services.QueueAnswers({false});
            program.commands->ShutDown();
            EXPECT_TRUE(StillSpecial(kind, project));
        }
    }
}

} // namespace
