// The language menu, the start-up choice of language and the window's texts in both languages.
#include "MainFormFixture.h"
#include "mainwindow/LanguageChoice.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

using namespace kalvoris;
using namespace kalvoris::test;

namespace {

struct ChoiceCase {
    const char* name;
    const char* recorded;
    const char* system;
    std::vector<std::string> offered;
    const char* chosen;
};

class StartLanguage : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(StartLanguage, FollowsTheRecordedAndTheSystemLanguage) {
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(LanguageChoice::AtStartUp(c.recorded, c.system, c.offered), c.chosen);
}

const std::vector<std::string> Both = {"English", "Russian"};

INSTANTIATE_TEST_SUITE_P(
    LanguageChoice, StartLanguage,
    ::testing::Values(
        ChoiceCase{"RecordedEnglishOnARussianSystem", "English", "Russian", Both, "English"},
        ChoiceCase{"NothingRecordedOnARussianSystem", "", "Russian", Both, "Russian"},
        ChoiceCase{"NothingRecordedOnAGermanSystem", "", "German", Both, "English"},
        ChoiceCase{"RecordedRussianOnAGermanSystem", "Russian", "German", Both, "English"},
        ChoiceCase{
            "RecordedRussianOnAGermanSystemWithoutEnglish", "Russian", "German", {"Russian"}, ""},
        ChoiceCase{"OnlyFrenchOnARussianSystem", "", "Russian", {"French"}, ""},
        ChoiceCase{"RecordedGermanMissing", "German", "German", Both, "English"}),
    [](const auto& info) { return std::string(info.param.name); });

class MainFormLanguages : public MainFormFixture {
protected:
    QStringList MenuTitles() {
        QStringList titles;
        for (QAction* action : form->menuBar()->actions())
            titles << action->text();
        return titles;
    }
    QAction* LanguageItem(const char* name) { return form->LanguageMI->findChild<QAction*>(name); }
};

TEST_F(MainFormLanguages, TheSixMenusAreInOrderAndEveryItemIsNamed) {
    TMainForm& f = Create();
    EXPECT_EQ(MenuTitles(),
              QStringList({"Файл", "Связь", "График", "Скрипт", "Настройки", "Справка"}));
    for (QMenu* menu : f.findChildren<QMenu*>()) {
        EXPECT_FALSE(menu->objectName().isEmpty()) << menu->title().toStdString();
        for (QAction* item : menu->actions()) {
            if (item->isSeparator() || item->menu() != nullptr)
                continue;
            EXPECT_FALSE(item->objectName().isEmpty()) << item->text().toStdString();
        }
    }
    EXPECT_EQ(f.StatusPanels.size(), 6u);
    EXPECT_EQ(f.PageControl->tabText(0), "Торговля");
    EXPECT_EQ(f.PageControl->tabText(1), "Сообщения");
    EXPECT_TRUE(f.windowTitle().startsWith("Kalvoris 2.2 - ID:0"));
}

TEST_F(MainFormLanguages, AGermanDesktopGetsEnglishAndRussianCanBeChosenLater) {
    CopyLanguage("Russian");
    CopyLanguage("English");
    TMainForm& f = Create("German");
    ASSERT_NE(LanguageItem("EnglishMI"), nullptr);
    EXPECT_TRUE(LanguageItem("EnglishMI")->isChecked());
    EXPECT_EQ(MenuTitles(),
              QStringList({"File", "Connection", "Chart", "Script", "Settings", "Help"}));
    EXPECT_EQ(f.LongB->text(), "Buy");
    EXPECT_EQ(f.LongB->toolTip(), "Buy the spread");
    EXPECT_EQ(f.PageControl->tabText(0), "Trading");
    EXPECT_EQ(f.AQuikConnect->text(), "Connect to Quik");
    EXPECT_EQ(f.engine().Texts().Text("RS_MT4_Connect"), "Connected to Meta Trader");
    // The caption is the title's, never a language file's.
    EXPECT_TRUE(f.windowTitle().startsWith("Kalvoris 2.2"));

    f.LanguageMIClick(LanguageItem("RussianMI"));
    EXPECT_TRUE(LanguageItem("RussianMI")->isChecked());
    EXPECT_FALSE(LanguageItem("EnglishMI")->isChecked());
    EXPECT_EQ(MenuTitles(),
              QStringList({"Файл", "Связь", "График", "Скрипт", "Настройки", "Справка"}));
    EXPECT_EQ(f.TradeQuantityCSE->toolTip(), "");
    EXPECT_EQ(f.engine().Texts().Text("RS_MT4_Connect"), "Соединение с Meta Trader установлено");
    EXPECT_EQ(f.engine().Localizator().LanguageName(), "Russian");
}

TEST_F(MainFormLanguages, ARussianDesktopGetsRussianAndTheCheckedItemDoesNothing) {
    CopyLanguage("Russian");
    CopyLanguage("English");
    TMainForm& f = Create("Russian");
    QAction* russian = LanguageItem("RussianMI");
    ASSERT_NE(russian, nullptr);
    EXPECT_TRUE(russian->isChecked());
    const std::string before = TempFolder::Read(program.File("Russian.lng"));
    russian->trigger();
    EXPECT_TRUE(russian->isChecked());
    EXPECT_EQ(TempFolder::Read(program.File("Russian.lng")), before);
    EXPECT_EQ(f.ChartMI->title(), "График");
}

TEST_F(MainFormLanguages, WithoutLanguageFilesTheMessagesAreTheBuiltInTexts) {
    TMainForm& f = Create("Russian");
    EXPECT_TRUE(f.LanguageMI->actions().isEmpty());
    EXPECT_EQ(f.FileMI->title(), "Файл");
    EXPECT_EQ(f.engine().Texts().Text("RS_Gorrick_Error"), "Ошибка при обращении к Gorrick.dll");
    EXPECT_EQ(f.engine().Texts().Text("RS_Script_Run"), "Обработка скрипта запущена");
}

TEST_F(MainFormLanguages, AnEmptyLanguageFileGrowsEveryKeyUnderItsOwnName) {
    program.Write("Klingon.lng", "");
    TMainForm& f = Create("Russian");
    QAction* item = LanguageItem("KlingonMI");
    ASSERT_NE(item, nullptr);
    f.LanguageMIClick(item);
    EXPECT_TRUE(item->isChecked());
    const std::string file = TempFolder::Read(program.File("Klingon.lng"));
    for (const char* line :
         {"FileMI_Caption=Файл", "ConnectionMI_Caption=Связь", "ChartMI_Caption=График",
          "LongB_Caption=Купить", "LongB_Hint=Купить спред", "TabSheet1_Caption=Торговля",
          "RS_Project_Wizard_Qst=Хотите воспользоваться",
          "BalancedQuantityE_Hint=Количество единиц спреда  в портфеле"})
        EXPECT_NE(file.find(line), std::string::npos) << line;
    // Unnamed objects never share a key.
    EXPECT_EQ(file.find("\n_Caption"), std::string::npos);
    EXPECT_EQ(file.find("\n_Hint"), std::string::npos);
    EXPECT_EQ(file.find("qt_"), std::string::npos);
}

TEST_F(MainFormLanguages, ALanguageMissingFromTheProgramFolderIsNotApplied) {
    CopyLanguage("Russian");
    CopyLanguage("English");
    TMainForm& f = Create("Russian");
    QAction* english = LanguageItem("EnglishMI");
    ASSERT_NE(english, nullptr);
    std::filesystem::remove(program.File("English.lng"));
    english->trigger();
    EXPECT_FALSE(english->isChecked());
    EXPECT_TRUE(LanguageItem("RussianMI")->isChecked());
    EXPECT_EQ(f.FileMI->title(), "Файл");
}

} // namespace
