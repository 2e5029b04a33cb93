/*
 * Covers AtomicFileWriter and SaveFileAtomically within a single process. The target keeps its old
 * bytes until Commit, and an abandoned or failed write leaves only the target in the folder.
 * Unwritable places report failure, and a save keeps the target's permission bits. FileSizeLimit
 * makes writes fail on purpose, and FilesIn counts the folder's entries so each test can check
 * that no temporary was left beside the target.
 */
#include "platform/text/AtomicFileWriter.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace kalvoris;

namespace {

// Counts every entry, files and folders alike, without going into subfolders; a count of 1 after a
// save means only the target is left.
int FilesIn(const std::string& folder) {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

// Makes writes beyond `bytes` fail with EFBIG (instead of killing the process) while alive.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // SIGXFSZ is ignored before the limit is lowered, so a write that crosses the limit
        // returns an error instead of ending the test process. Only the soft limit rlim_cur is
        // changed.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse order: the old limit comes back while the signal is still
    // ignored.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST(AtomicFileWriter, ReplacesTheFileOnlyOnCommit) {
    TempFolder folder;
    std::string path = folder.Write("quotes.csv", "old");
    {
        AtomicFileWriter file(path);
        ASSERT_TRUE(file.Open());
        EXPECT_TRUE(file.Write("new "));
        EXPECT_TRUE(file.Write(std::string(200000, 'x')));
        // 200004 bytes have gone through the writer, yet the target still reads "old".
        EXPECT_EQ(TempFolder::Read(path), "old");
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(TempFolder::Read(path), "new " + std::string(200000, 'x'));
    EXPECT_EQ(FilesIn(folder.Path()), 1);
}

TEST(AtomicFileWriter, AbandonedWriteLeavesTheOldFileAndNoLitter) {
    TempFolder folder;
    std::string path = folder.Write("project.ini", "old");
    {
        AtomicFileWriter file(path);
        ASSERT_TRUE(file.Open());
        file.Write("half");
    }
    EXPECT_EQ(TempFolder::Read(path), "old");
    EXPECT_EQ(FilesIn(folder.Path()), 1);
}

TEST(AtomicFileWriter, FailedWriteIsReportedAndTheOldFileKept) {
    TempFolder folder;
    std::string path = folder.Write("quotes.csv", "old contents");
    {
        // A 100000-byte write against a 4096-byte limit must fail part-way, so Failed turns true
        // and Commit refuses.
        FileSizeLimit limit(4096);
        AtomicFileWriter file(path);
        ASSERT_TRUE(file.Open());
        file.Write(std::string(100000, 'y'));
        EXPECT_TRUE(file.Failed());
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(TempFolder::Read(path), "old contents");
    EXPECT_EQ(FilesIn(folder.Path()), 1);

    // This limit stays for the rest of the test: 10000 bytes exceed 4096, so the one-call save
    // fails and the target keeps its contents.
    FileSizeLimit limit(4096);
    EXPECT_FALSE(SaveFileAtomically(path, std::string(10000, 'z')));
    EXPECT_EQ(TempFolder::Read(path), "old contents");
}

TEST(AtomicFileWriter, UnwritablePlacesFail) {
    TempFolder folder;
    EXPECT_FALSE(SaveFileAtomically(folder.File("missing/folder/file.txt"), "x"));
    // The target is a folder: the rename fails and nothing is left behind.
    std::filesystem::create_directory(folder.File("sub"));
    EXPECT_FALSE(SaveFileAtomically(folder.File("sub"), "x"));
    // The single entry is "sub" itself, so neither failed save left a temporary.
    EXPECT_EQ(FilesIn(folder.Path()), 1);
    // A writer that was never opened refuses both Write and Commit.
    AtomicFileWriter unopened(folder.File("never"));
    EXPECT_FALSE(unopened.Write("x"));
    EXPECT_FALSE(unopened.Commit());
}

TEST(AtomicFileWriter, KeepsTheTargetsPermissions) {
    TempFolder folder;
    std::string path = folder.Write("script.txt", "old");
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(SaveFileAtomically(path, "new"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Masking with 0777 keeps only the permission bits, so the mode set before the save must be
    // the exact result after the file is replaced.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(TempFolder::Read(path), "new");
}

} // namespace
