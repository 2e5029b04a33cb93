#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace kalvoris;

namespace {

// Starts the program from its own folder with the signals blocked, so that a signal sent at
// once waits until the program takes it; the program unblocks them when it can close cleanly.
pid_t StartBlocked(const std::string& program) {
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGHUP);
    sigprocmask(SIG_BLOCK, &blocked, &old);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return pid;
}

class KalvorisSignal : public ::testing::TestWithParam<int> {};

// Ctrl+C, a kill or the desktop's log-out closes the program as its window's close does: the
// project and the application settings are saved and the program ends normally.
TEST_P(KalvorisSignal, ClosesAsTheWindowDoes) {
    TempFolder folder;
    const std::string program = folder.File("kalvoris");
    std::filesystem::copy_file(std::string(KALVORIS_BIN_DIR) + "/kalvoris", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string service =
        "KalvorisSignal" + std::to_string(getpid()) + "_" + std::to_string(GetParam());
    folder.Write("Pair.ini", "[Common]\nDdeServiceName=" + service + "\n");
    folder.Write("Kalvoris.ini", "[CurrentSettings]\nLanguage=\nSettingsFile=Pair.ini\n");

    const pid_t pid = StartBlocked(program);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, GetParam()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The close saved the whole project, not only the one key it was given.
    const std::string project = TempFolder::Read(folder.File("Pair.ini"));
    EXPECT_NE(project.find("SystemID="), std::string::npos) << project;
    EXPECT_NE(project.find("DdeServiceName=" + service), std::string::npos);
    EXPECT_NE(TempFolder::Read(folder.File("Kalvoris.ini")).find("SettingsFile="),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, KalvorisSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

} // namespace
