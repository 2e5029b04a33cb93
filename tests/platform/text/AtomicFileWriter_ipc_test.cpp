// Saves killed in the middle: a child process stops half-way through writing a file and is
// killed; no temporary of it may stay beside the file for good.
#include "platform/text/AtomicFileWriter.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace kalvoris;

namespace {

std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A process in the middle of saving path: opened, 1 MB written, not committed. It waits there
// until it is killed.
class SavingProcess {
public:
    explicit SavingProcess(const std::string& path) {
        int ready[2], hold[2];
        if (pipe(ready) != 0 || pipe(hold) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(hold[1]);
            AtomicFileWriter file(path);
            const bool ok = file.Open() && file.Write(std::string(1 << 20, 'n'));
            const char state = ok ? '1' : '0';
            if (write(ready[1], &state, 1) != 1)
                _exit(2);
            char never;
            while (read(hold[0], &never, 1) != 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        hold_ = hold[1];
        char state = 0;
        started_ = pid_ > 0 && read(ready[0], &state, 1) == 1 && state == '1';
        close(ready[0]);
    }
    ~SavingProcess() { Kill(); }
    SavingProcess(const SavingProcess&) = delete;
    SavingProcess& operator=(const SavingProcess&) = delete;

    bool Started() const { return started_; }
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (hold_ >= 0) {
            close(hold_);
            hold_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    bool started_ = false;
};

class AtomicFileWriterKilled : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { AtomicFileWriter::UseUnnamedTemporaries(GetParam()); }
    void TearDown() override { AtomicFileWriter::UseUnnamedTemporaries(true); }
};

TEST_P(AtomicFileWriterKilled, LeavesTheOldFileAndNoTemporaryForGood) {
    const bool unnamed = GetParam();
    TempFolder folder;
    const std::string path = folder.Write("data.txt", "old");
    const std::set<std::string> before = FilesIn(folder.Path());
    for (int kill = 0; kill < 3; ++kill) {
        SavingProcess saving(path);
        ASSERT_TRUE(saving.Started());
        // The unnamed temporary is invisible while it is written and goes with the process.
        EXPECT_EQ(FilesIn(folder.Path()).size(), unnamed ? before.size() : before.size() + 1);
        saving.Kill();
    }
    EXPECT_EQ(TempFolder::Read(path), "old");
    // A named temporary stays after the kill until the next save of the file: each save above
    // removed the one before it.
    EXPECT_EQ(FilesIn(folder.Path()).size(), unnamed ? before.size() : before.size() + 1);

    // The next save removes what the killed processes left, but not the temporary of a process
    // still saving the same file.
    SavingProcess stillSaving(path);
    ASSERT_TRUE(stillSaving.Started());
    ASSERT_TRUE(SaveFileAtomically(path, "new"));
    EXPECT_EQ(TempFolder::Read(path), "new");
    EXPECT_EQ(FilesIn(folder.Path()).size(), unnamed ? before.size() : before.size() + 1);
    stillSaving.Kill();
    ASSERT_TRUE(SaveFileAtomically(path, "newer"));
    EXPECT_EQ(FilesIn(folder.Path()), before);
    EXPECT_EQ(TempFolder::Read(path), "newer");
}

// Only the file's own temporaries go: other files that look alike stay.
TEST(AtomicFileWriterStale, RemovesOnlyTheFilesOwnTemporaries) {
    TempFolder folder;
    const std::string path = folder.Write("p.ini", "old");
    // A process id that no process has any more.
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    const std::string dead = std::to_string(ended);
    const std::set<std::string> kept = {
        ".p.ini.tmp" + std::to_string(getpid()) + "-7", // this process's own
        ".p.ini.tmp1-0",                                // init: still running
        ".p.ini.tmpx-0",
        ".p.ini.tmp" + dead,
        ".q.ini.tmp" + dead + "-0", // another file's
        ".p.ini.tmp" + dead + "-0.bak",
    };
    for (const std::string& name : kept)
        folder.Write(name, "x");
    folder.Write(".p.ini.tmp" + dead + "-0", "x");
    folder.Write(".p.ini.tmp" + dead + "-12", "x");
    std::filesystem::create_directory(folder.File(".p.ini.tmp" + dead + "-3"));

    ASSERT_TRUE(SaveFileAtomically(path, "new"));
    std::set<std::string> expected = kept;
    expected.insert("p.ini");
    expected.insert(".p.ini.tmp" + dead + "-3");
    EXPECT_EQ(FilesIn(folder.Path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicFileWriterKilled, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

} // namespace
