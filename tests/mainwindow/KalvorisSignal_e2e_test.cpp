#include "support/ChildProcess.h"
#include "support/PipeLine.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace kalvoris;

namespace {

class KalvorisSignal : public ::testing::TestWithParam<int> {};

// Ctrl+C, a kill or the desktop's log-out closes the program as its window's close does: the
// project and the application settings are saved and the program ends normally.
TEST_P(KalvorisSignal, ClosesAsTheWindowDoes) {
    test::IpcTestNamespace ns;
    TempFolder folder;
    const std::string program = folder.File("kalvoris");
    std::filesystem::copy_file(std::string(KALVORIS_BIN_DIR) + "/kalvoris", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string service =
        "KalvorisSignal" + std::to_string(getpid()) + "_" + std::to_string(GetParam());
    folder.Write("Pair.ini", "[Common]\nDdeServiceName=" + service + "\n");
    folder.Write("Kalvoris.ini", "[CurrentSettings]\nLanguage=\nSettingsFile=Pair.ini\n");

    // The signals blocked from the start: one sent at once waits until the program takes it,
    // which it does when it can close cleanly.
    test::ProgramRun run;
    test::ProgramRun::Options options;
    options.Environment = {{"QT_QPA_PLATFORM", "offscreen"}};
    options.BlockTerminationSignals = true;
    ASSERT_TRUE(run.Start(program, {}, options));
    run.Signal(GetParam());
    // A program that waits for an answer or a lock never ends: fail then, do not hang.
    ASSERT_EQ(run.Wait(120000), 0) << "-1: still running; over 128: ended by a signal";
    // The close saved the whole project, not only the one key it was given.
    const std::string project = TempFolder::Read(folder.File("Pair.ini"));
    EXPECT_NE(project.find("SystemID="), std::string::npos) << project;
    EXPECT_NE(project.find("DdeServiceName=" + service), std::string::npos);
    EXPECT_NE(TempFolder::Read(folder.File("Kalvoris.ini")).find("SettingsFile="),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, KalvorisSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

// A box of the program open when the signal comes, and what the close must leave behind.
struct OpenBox {
    const char* name;
    // The project file's text; null: none.
    const char* project;
    // The application settings' text.
    const char* settings;
    // What the driven program does once its window is up.
    std::vector<std::string> commands;
    // What the box's report holds.
    const char* box;
    // The project is saved by the close; else left exactly as it was (or not made at all).
    bool saved;
};

const char kNamed[] = "[CurrentSettings]\nLanguage=\nSettingsFile=Pair.ini\n";
const char kProject[] = "[Common]\nDdeServiceName=KalvorisSignalBox\n";

const OpenBox kBoxes[] = {
    {"StartDialog",
     kProject,
     "[CurrentSettings]\nLanguage=\nSettingsFile=Pair.ini\n[LastProjects]\nPath_0=Pair.ini\n",
     {},
     "TWelcomeForm",
     false},
    {"ErrorBox", "not a project\n", kNamed, {}, "Ошибка загрузки файла Pair.ini", false},
    {"UnsavedProjectQuestion",
     nullptr,
     "[CurrentSettings]\nLanguage=\n",
     {"close"},
     "Проект не сохранен.",
     false},
    {"ReconfigurationNotice",
     kProject,
     kNamed,
     {"trigger", "AClearData"},
     "Для реал-тайм работы необходимо:",
     true},
    {"ReconfigurationQuestion",
     kProject,
     kNamed,
     {"change-time-frame"},
     "Изменился таймфрейм, очистить данные?",
     true},
};

class KalvorisSignalBox : public ::testing::TestWithParam<std::tuple<OpenBox, int>> {};

// A signal closes the program whatever box is open, without asking: the box goes unanswered, a
// named project is saved as the window's close saves it, an unnamed one is not, the start dialog
// counts as closed, and no box waits while the window's thread holds a shared lock.
TEST_P(KalvorisSignalBox, ClosesWithoutAnAnswer) {
    const auto& [box, signal] = GetParam();
    test::IpcTestNamespace ns;
    TempFolder folder;
    const std::string program = folder.File("kalvoris-driven");
    std::filesystem::copy_file(std::string(KALVORIS_BIN_DIR) + "/kalvoris-driven", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    if (box.project != nullptr)
        folder.Write("Pair.ini", box.project);
    folder.Write("Kalvoris.ini", box.settings);

    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    test::ProgramRun child;
    test::ProgramRun::Options options;
    options.StandardOutput = out[1];
    const bool started = child.Start(program, box.commands, options);
    close(out[1]);
    ASSERT_TRUE(started);
    std::string buffered, line;
    do
        line = test::ReadPipeLine(out[0], buffered, 120000);
    while (!line.empty() && line.rfind("box ", 0) != 0);
    close(out[0]);
    ASSERT_NE(line.find(box.box), std::string::npos) << line;
    EXPECT_NE(line.find(" locks 0 "), std::string::npos) << line;

    child.Signal(signal);
    // A program that waits for an answer or a lock never ends: fail then, do not hang.
    ASSERT_EQ(child.Wait(120000), 0);
    if (box.saved) {
        EXPECT_NE(TempFolder::Read(folder.File("Pair.ini")).find("SystemID="), std::string::npos);
    } else if (box.project != nullptr) {
        EXPECT_EQ(TempFolder::Read(folder.File("Pair.ini")), box.project);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("NewProject.ini")));
    // The application settings are saved either way, as the window's close saves them.
    EXPECT_NE(TempFolder::Read(folder.File("Kalvoris.ini")).find("SettingsFile="),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Boxes, KalvorisSignalBox,
                         ::testing::Combine(::testing::ValuesIn(kBoxes),
                                            ::testing::Values(SIGINT, SIGTERM, SIGHUP)),
                         [](const ::testing::TestParamInfo<KalvorisSignalBox::ParamType>& info) {
                             const int signal = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) +
                                    (signal == SIGINT    ? "_SIGINT"
                                     : signal == SIGTERM ? "_SIGTERM"
                                                         : "_SIGHUP");
                         });

} // namespace
