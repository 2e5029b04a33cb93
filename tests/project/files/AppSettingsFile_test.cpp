/*
 * Checks reading and writing the program's settings through a profile-file object, here one held
 * in memory. WriteAppSettings stores the language and the open project relative to the program
 * folder, and puts that project first in the LastProjects list. ReadAppSettings turns the stored
 * path back into a full one, and ReadLastProjects appends the listed projects that still exist.
 */
#include "project/files/AppSettingsFile.h"

#include "support/MemoryProfileFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kalvoris;

namespace {

// A program folder with a Projects subfolder holding a.ini and b.ini.
class AppSettingsFileTest : public ::testing::Test {
protected:
    // Real files are needed because the list of last projects skips paths that no longer exist.
    void SetUp() override {
        std::filesystem::create_directory(Folder.File("Projects"));
        A = Folder.Write("Projects/a.ini", "");
        B = Folder.Write("Projects/b.ini", "");
    }
    TempFolder Folder;
    std::string A, B;
    MemoryProfileFile File;
};

// The project is written relative to the program folder with '/' and read back as the full path
// that Folder.Write returned.
TEST_F(AppSettingsFileTest, StoresTheProjectRelativeAndReadsItBackFull) {
    ASSERT_TRUE(WriteAppSettings(File, "English", A, Folder.Path()));
    EXPECT_EQ(File.Text(), "[CurrentSettings]\nLanguage=English\nSettingsFile=Projects/a.ini\n"
                           "[LastProjects]\nPath_0=Projects/a.ini\n");
    AppSettings read = ReadAppSettings(File, Folder.Path());
    EXPECT_EQ(read.Language, "English");
    EXPECT_EQ(read.ProjectFileName, A);

    // Written by the Windows system: backslashes.
    File.WriteString("CurrentSettings", "SettingsFile", "Projects\\b.ini");
    EXPECT_EQ(ReadAppSettings(File, Folder.Path()).ProjectFileName, B);
}

// Saving with no project writes empty SettingsFile and Path_0 entries and moves the earlier
// project to Path_1; reading skips the empty entry.
TEST_F(AppSettingsFileTest, NoProjectOpenWritesEmptyEntriesThatAreSkippedWhenRead) {
    ASSERT_TRUE(WriteAppSettings(File, "", A, Folder.Path()));
    ASSERT_TRUE(WriteAppSettings(File, "", "", Folder.Path()));
    EXPECT_EQ(File.ReadString("CurrentSettings", "SettingsFile", "?"), "");
    EXPECT_EQ(File.ReadString("LastProjects", "Path_0", "?"), "");
    EXPECT_EQ(File.ReadString("LastProjects", "Path_1", "?"), "Projects/a.ini");
    EXPECT_EQ(ReadAppSettings(File, Folder.Path()).ProjectFileName, "");

    // The list is appended to, so the entry already in it stays first.
    std::vector<std::string> list{"kept"};
    ReadLastProjects(File, Folder.Path(), &list);
    EXPECT_EQ(list, (std::vector<std::string>{"kept", A}));
}

// Path_3 is missing, so Path_4 is never read. The gone file is skipped, and the full path A is
// accepted as well as the relative ones.
TEST_F(AppSettingsFileTest, LastProjectsEndAtTheFirstMissingNumberAndSkipGoneFiles) {
    File.WriteString("LastProjects", "Path_0", "Projects/b.ini");
    File.WriteString("LastProjects", "Path_1", "Projects/gone.ini");
    File.WriteString("LastProjects", "Path_2", A);
    File.WriteString("LastProjects", "Path_4", "Projects/b.ini");
    std::vector<std::string> list;
    ReadLastProjects(File, Folder.Path(), &list);
    EXPECT_EQ(list, (std::vector<std::string>{B, A}));
    // A null list pointer is accepted.
    ReadLastProjects(File, Folder.Path(), nullptr);

    // Saving keeps the entries as stored (the full one too: it is another text than the open
    // project's relative one) and drops the gone one.
    ASSERT_TRUE(WriteAppSettings(File, "", A, Folder.Path()));
    EXPECT_EQ(File.ReadString("LastProjects", "Path_0", ""), "Projects/a.ini");
    EXPECT_EQ(File.ReadString("LastProjects", "Path_1", ""), "Projects/b.ini");
    EXPECT_EQ(File.ReadString("LastProjects", "Path_2", ""), A);
    // Three entries remain: the open project first, then b.ini and the full A, with the gone file
    // dropped.
    EXPECT_FALSE(File.ValueExists("LastProjects", "Path_3"));
}

// FailSave makes the in-memory file's save fail, and WriteAppSettings must then return false.
TEST_F(AppSettingsFileTest, FailedSaveIsReported) {
    File.FailSave = true;
    EXPECT_FALSE(WriteAppSettings(File, "", A, Folder.Path()));
}

} // namespace
