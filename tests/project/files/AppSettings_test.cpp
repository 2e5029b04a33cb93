/*
 * Checks the settings functions on a real Kalvoris.ini in the program folder. LoadAppSettings sets
 * the localizer's language and the project file name, and LoadLastProjects lists the recent
 * projects that exist. SaveAppSettings rewrites the file, keeps its other sections and reports a
 * failed write through the window services. LoadGlobalVariables reads a project file's GlobVar
 * sections into a variable list.
 */
#include "project/files/AppSettings.h"

#include "core/services/PlainMainWindowServices.h"
#include "core/structure/ProjectSettings.h"
#include "project/files/ProjectFile.h"
#include "project/localization/MainFormTexts.h"
#include "project/localization/TLocalizator.h"
#include "script/TVariantList.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kalvoris;

namespace {

class AppSettingsTest : public ::testing::Test {
protected:
    // A language file named English is written so that the language named in the settings file can
    // be found.
    void SetUp() override {
        std::filesystem::create_directory(Folder.File("Projects"));
        A = Folder.Write("Projects/a.ini", "");
        Folder.Write("English.lng", "[MainForm]\r\n");
        Texts.UseBuiltIn();
    }

    TempFolder Folder;
    std::string A;
    TLocalizator Localizator{Folder.Path()};
    kalvoris::PlainMainWindowServices Services;
    MainFormTexts Texts;
    std::string ProjectFileName;
    TVariantList GlobalVariables;
};

TEST_F(AppSettingsTest, WindowsFileWithBackslashesOpensAndIsWrittenBackWithSlashes) {
    // Made by the Windows system: Windows-1251, CR LF, backslashes, another section kept.
    Folder.Write("Kalvoris.ini", "[CurrentSettings]\r\nLanguage=English\r\n"
                                 "SettingsFile=Projects\\a.ini\r\n"
                                 "[LastProjects]\r\nPath_0=Projects\\a.ini\r\n"
                                 "Path_1=Projects\\\xe3\xee\xed\xe5.ini\r\n"
                                 "[Other]\r\nKey=1\r\n");
    // Backslashes in stored paths are read as separators, so SettingsFile resolves to the full
    // path of a.ini.
    LoadAppSettings(Localizator, Folder.Path(), ProjectFileName);
    EXPECT_EQ(Localizator.LanguageName(), "English");
    EXPECT_EQ(ProjectFileName, A);

    // This file is created only after the settings load; LoadLastProjects then lists both entries
    // in file order.
    std::string gone = Folder.Write("Projects/гоне.ini", "");
    std::vector<std::string> list;
    LoadLastProjects(&list, Folder.Path());
    EXPECT_EQ(list, (std::vector<std::string>{A, gone}));

    // The rewrite keeps CR LF line ends and the Other section, writes paths with '/', and places
    // LastProjects after the kept section.
    ASSERT_TRUE(SaveAppSettings(Localizator, Folder.Path(), ProjectFileName, Services, Texts));
    EXPECT_EQ(TempFolder::Read(Folder.File("Kalvoris.ini")),
              "[CurrentSettings]\r\nLanguage=English\r\nSettingsFile=Projects/a.ini\r\n"
              "[Other]\r\nKey=1\r\n"
              "[LastProjects]\r\nPath_0=Projects/a.ini\r\nPath_1=Projects/гоне.ini\r\n");
}

// With no Kalvoris.ini the load leaves ProjectFileName as it was and the recent list empty, and
// the save then creates the file with empty entries.
TEST_F(AppSettingsTest, MissingFileGivesDefaultsAndIsCreatedOnSave) {
    ProjectFileName = "/left/as/it/was.ini";
    LoadAppSettings(Localizator, Folder.Path(), ProjectFileName);
    EXPECT_EQ(ProjectFileName, "/left/as/it/was.ini");
    std::vector<std::string> list;
    LoadLastProjects(&list, Folder.Path());
    EXPECT_TRUE(list.empty());

    ProjectFileName.clear();
    ASSERT_TRUE(SaveAppSettings(Localizator, Folder.Path(), ProjectFileName, Services, Texts));
    EXPECT_EQ(TempFolder::Read(Folder.File("Kalvoris.ini")),
              "[CurrentSettings]\r\nLanguage=\r\nSettingsFile=\r\n[LastProjects]\r\nPath_0=\r\n");
}

TEST_F(AppSettingsTest, UnwritableFileIsReported) {
    // A folder at the file's path makes the write fail, which must return false and show exactly
    // one error message naming the file.
    std::filesystem::create_directory(Folder.File("Kalvoris.ini")); // cannot be replaced
    EXPECT_FALSE(SaveAppSettings(Localizator, Folder.Path(), ProjectFileName, Services, Texts));
    EXPECT_EQ(Services.CallsStartingWith("ShowMessage Error"),
              (std::vector<std::string>{"ShowMessage Error Ошибка записи файла Kalvoris.ini"}));
}

// The values are read with a comma decimal and a non-ASCII text, and the names come back as UTF-8;
// the Common section holds no variable.
TEST_F(AppSettingsTest, GlobalVariablesOfAWindowsProjectFile) {
    std::string path =
        Folder.Write("Projects/w.ini", "[Common]\r\nDataFileName=..\\data.txt\r\n"
                                       "[GlobVar_0]\r\nName=\xd3\xf0\xee\xe2\xe5\xed\xfc\r\n"
                                       "Value=1,5\r\n"
                                       "[GlobVar_1]\r\nName=Note\r\n"
                                       "Value=\xf2\xe5\xea\xf1\xf2\r\n");
    LoadGlobalVariables(path, GlobalVariables);
    ASSERT_EQ(GlobalVariables.Count, 2);
    EXPECT_EQ(GlobalVariables.Items[0]->Name, "Уровень");
    EXPECT_EQ(GlobalVariables.Items[0]->Value.realValue(), 1.5);
    EXPECT_EQ(GlobalVariables.Items[1]->Value.textValue(), "текст");
    LoadGlobalVariables(Folder.File("none.ini"), GlobalVariables); // no file: nothing changes
    EXPECT_EQ(GlobalVariables.Count, 2);
}

} // namespace
