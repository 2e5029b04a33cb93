// The program itself, started from its folder under the offscreen platform on a desktop whose
// language is not Russian, with the settings saying Russian: once started it waits for the user
// without using the processor, and the language it ends with is still the one of the settings.
#include "platform/ipc/RuntimeDir.h"
#include "support/ChildProcess.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace kalvoris;

namespace {

// The processor time the process has used so far, in seconds (user and system, every thread).
double CpuSeconds(pid_t pid) {
    const std::string stat = TempFolder::Read("/proc/" + std::to_string(pid) + "/stat");
    const auto end = stat.rfind(')');
    if (end == std::string::npos)
        return -1;
    // After the name: state, then fields 4 to 13, then utime and stime.
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    for (int i = 3; i <= 13; ++i)
        fields >> field;
    long long user = 0, system = 0;
    fields >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST(KalvorisIdle, AStartedProgramUsesNoProcessorAndKeepsTheLanguageOfItsSettings) {
    test::IpcTestNamespace ns;
    TempFolder folder;
    const std::string program = folder.File("kalvoris");
    std::filesystem::copy_file(std::string(KALVORIS_BIN_DIR) + "/kalvoris", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    for (const char* language : {"English.lng", "Russian.lng"})
        std::filesystem::copy_file(std::string(KALVORIS_BIN_DIR) + "/" + language,
                                   folder.File(language));
    // A project without a chart period of its own: the chart timer keeps its default.
    folder.Write("Pair.ini", "[Common]\nSystemID=1\n");
    folder.Write("Kalvoris.ini", "[CurrentSettings]\nLanguage=Russian\nSettingsFile=Pair.ini\n");

    test::ProgramRun run;
    test::ProgramRun::Options options;
    options.Environment = {
        {"QT_QPA_PLATFORM", "offscreen"}, {"LC_ALL", "C"}, {"LANG", "C"}, {"LANGUAGE", nullptr}};
    ASSERT_TRUE(run.Start(program, {}, options));
    const pid_t pid = run.Pid();
    // The DDE server is made near the end of the start-up.
    const std::string server = ipc::RuntimeDir::namespaceDir() + "/dde-kalvoris.sock";
    const bool started = test::WaitFor([&] { return std::filesystem::exists(server); }, 120000);
    // Idle is a stretch of 3 seconds using little processor time; the start-up's last steps
    // (slow under the sanitizers) may take the first stretches.
    constexpr double Bound = 0.75;
    double used = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (started && std::chrono::steady_clock::now() < deadline) {
        const double before = CpuSeconds(pid);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        used = CpuSeconds(pid) - before;
        if (used >= 0 && used < Bound)
            break;
    }
    run.Signal(SIGTERM);
    const int status = run.Wait(120000);
    ASSERT_TRUE(started) << "the program did not start";
    // A busy event loop takes the whole 3 seconds of a core.
    EXPECT_GE(used, 0);
    EXPECT_LT(used, Bound) << "processor seconds used in 3 idle seconds";
    ASSERT_NE(status, -1) << "the program did not end on SIGTERM";
    EXPECT_EQ(status, 0) << "an exit status over 128 is a signal";
    const std::string settings = TempFolder::Read(folder.File("Kalvoris.ini"));
    EXPECT_NE(settings.find("Language=Russian"), std::string::npos) << settings;
    // Nothing was missing from the shipped language files.
    EXPECT_EQ(TempFolder::Read(folder.File("Russian.lng")),
              TempFolder::Read(std::string(KALVORIS_BIN_DIR) + "/Russian.lng"));
}

} // namespace
