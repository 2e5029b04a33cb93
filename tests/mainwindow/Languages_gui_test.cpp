// The language menu, the start-up choice of language and the window's texts in both languages.
#include "MainFormFixture.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"
#include "engine/Engine.h"
#include "mainwindow/LanguageChoice.h"
#include "mainwindow/QtStandardTexts.h"
#include "mainwindow/TSplashScreenForm.h"
#include "mainwindow/chart/ChartView.h"
#include "mainwindow/commands/MainCommands.h"
#include "mainwindow/commands/QtFileDialogs.h"
#include "platform/ipc/RuntimeDir.h"
#include "project/forms/SettingsDialogs.h"
#include "project/forms/TWelcomeForm.h"
#include "project/localization/MainFormTexts.h"
#include "project/localization/TLocalizator.h"
#include "script/TVariantList.h"
#include "support/ModalDialogDriver.h"

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QWindow>

#include <set>
#include <sstream>
#include <sys/stat.h>
#include <utility>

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
        // The user's choice holds whatever the desktop's language.
        ChoiceCase{"RecordedRussianOnAGermanSystem", "Russian", "German", Both, "Russian"},
        ChoiceCase{"RecordedRussianOnAnUnnamedSystem", "Russian", "C", Both, "Russian"},
        ChoiceCase{"NothingRecordedOnAGermanSystemWithoutEnglish", "", "German", {"Russian"}, ""},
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
    EXPECT_EQ(f.ConnectAction(TerminalQuik)->text(), "Connect to Quik");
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

// What a user reads in a box: its buttons' and labels' texts and its lists' column headings,
// the keyboard marks left out.
QStringList ShownTexts(QWidget* box) {
    QStringList texts;
    const auto add = [&](QString text) {
        text.remove('&');
        if (!text.isEmpty())
            texts << text;
    };
    for (auto* button : box->findChildren<QAbstractButton*>()) {
        if (button->isVisible())
            add(button->text());
    }
    for (auto* label : box->findChildren<QLabel*>()) {
        if (label->isVisible())
            add(label->text());
    }
    for (auto* header : box->findChildren<QHeaderView*>()) {
        if (!header->isVisible() || header->model() == nullptr)
            continue;
        for (int i = 0; i < header->count(); ++i)
            add(header->model()->headerData(i, header->orientation()).toString());
    }
    return texts;
}

struct QtBoxesCase {
    const char* language;
    QStringList question;   // Yes, No, Cancel
    QStringList openDialog; // its buttons, labels and columns, some of them
    QStringList saveDialog;
};

class QtBoxes : public MainFormLanguages, public ::testing::WithParamInterface<QtBoxesCase> {};

// Qt's own boxes read as the desktop's do in the chosen language, and as they were built once
// English is chosen again; the texts the program gives them stay exactly its own.
TEST_P(QtBoxes, SpeakTheChosenLanguage) {
    const QtBoxesCase& c = GetParam();
    const std::string translations = QtStandardTexts::FileFor("Russian");
    ASSERT_TRUE(std::filesystem::exists(translations))
        << translations << " is missing: scripts/setup.sh installs Qt's translations";
    CopyLanguage("Russian");
    CopyLanguage("English");
    // Starting in the other language, the choice is the user's switch from the menu.
    TMainForm& f = Create(std::string(c.language) == "Russian" ? "English" : "Russian");
    f.LanguageMIClick(LanguageItem((std::string(c.language) + "MI").c_str()));
    ASSERT_EQ(f.engine().Localizator().LanguageName(), c.language);

    // The program's own question.
    auto answer = std::exchange(f.QtServices().Answer, nullptr);
    QStringList asked;
    QString body;
    OnNextModal<QMessageBox>([&](QMessageBox* box) {
        asked = ShownTexts(box);
        body = box->text();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(f.QtServices().AskYesNo("Replace the file?"));
    f.QtServices().Answer = std::move(answer);
    EXPECT_EQ(body, "Replace the file?");
    for (const QString& text : c.question.mid(0, 2))
        EXPECT_TRUE(asked.contains(text))
            << text.toStdString() << " not in " << asked.join(" | ").toStdString();

    QMessageBox box(QMessageBox::Question, "Kalvoris", "Close?",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, &f);
    QStringList three;
    OnNextModal<QMessageBox>([&](QMessageBox* shown) {
        three = ShownTexts(shown);
        shown->reject();
    });
    box.exec();
    for (const QString& text : c.question + QStringList{"Close?"})
        EXPECT_TRUE(three.contains(text))
            << text.toStdString() << " not in " << three.join(" | ").toStdString();

    for (const bool save : {false, true}) {
        QStringList shown;
        bool nonNative = false;
        QString filter;
        OnNextModal<QFileDialog>([&](QFileDialog* dialog) {
            nonNative = dialog->findChild<QHeaderView*>() != nullptr;
            shown = ShownTexts(dialog);
            filter = dialog->selectedNameFilter();
            dialog->reject();
        });
        FileDialogRequest request;
        request.Filter = "Kalvoris projects (*.kpr)|*.kpr";
        request.InitialFolder = program.Path();
        if (save)
            f.Commands().SaveFileDialog(request);
        else
            f.Commands().OpenFileDialog(request);
        EXPECT_TRUE(nonNative);
        for (const QString& text : save ? c.saveDialog : c.openDialog)
            EXPECT_TRUE(shown.contains(text))
                << text.toStdString() << " not in " << shown.join(" | ").toStdString();
        // The filter is the program's text, in either language.
        EXPECT_EQ(filter, "Kalvoris projects (*.kpr)");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Languages, QtBoxes,
    ::testing::Values(QtBoxesCase{"Russian",
                                  {"Да", "Нет", "Отмена"},
                                  {"Открыть", "Отмена", "Имя", "Размер", "Тип", "Имя файла:"},
                                  {"Сохранить", "Отмена", "Имя", "Размер", "Имя файла:"}},
                      QtBoxesCase{"English",
                                  {"Yes", "No", "Cancel"},
                                  {"Open", "Cancel", "Name", "Size", "Type", "File name:"},
                                  {"Save", "Cancel", "Name", "Size", "File name:"}}),
    [](const auto& info) { return std::string(info.param.language); });

// A file as it stands on disk: a save goes through a new file renamed over the old one, so a
// write shows as another inode even when the bytes come out the same.
struct FileState {
    std::string bytes;
    ino_t inode = 0;
    static FileState Of(const std::string& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return {TempFolder::Read(path), st.st_ino};
    }
    bool operator==(const FileState&) const = default;
};

// A language file in Windows-1251, as the program's Windows forebear wrote them, is read but
// never written back in another encoding: its missing keys stay missing, and the log says so
// once however many windows find keys missing.
TEST_F(MainFormLanguages, AWindows1251FileIsReadAndLeftAsItWas) {
    const std::string bytes = "[MainForm]\r\nFileMI_Caption=\xD4\xE0\xE9\xEB\r\n"; // "Файл"
    const std::string path = program.Write("Russian.lng", bytes);
    const FileState before = FileState::Of(path);
    TMainForm& f = Create("Russian");
    EXPECT_EQ(f.FileMI->title(), "Файл");
    OnNextModal<QDialog>([](QDialog* d) { d->reject(); });
    int timeFrame = 0, systemId = 0;
    f.Commands().ShowCommonSettings(timeFrame, systemId);
    EXPECT_TRUE(FileState::Of(path) == before);
    const QString log = f.LogMemo->toPlainText();
    EXPECT_EQ(log.count("Файл языка не в кодировке UTF-8 и оставлен как был: " +
                        QString::fromStdString(path)),
              1)
        << log.toStdString();
}

// The lines of after that before lacks: the keys a run added.
std::string AddedLines(const std::string& before, const std::string& after) {
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        std::string section;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty() && line.front() == '[')
                section = line;
            out.push_back(section + " " + line);
        }
        return out;
    };
    std::set<std::string> had;
    for (const std::string& line : lines(before))
        had.insert(line);
    std::string added;
    for (const std::string& line : lines(after)) {
        if (!had.count(line))
            added += line + "\n";
    }
    return added;
}

// A DDE server that cannot start is told of in the chosen language, with the socket path and
// what to do, and the program goes on with its project. A service name long enough to overflow
// the socket address does it as a long runtime folder would.
TEST_F(MainFormLanguages, ADdeServerThatCannotStartIsToldInTheChosenLanguage) {
    CopyLanguage("Russian");
    CopyLanguage("English");
    const std::string service(150, 'k');
    program.Write("p.ini", "[Common]\nSystemID=7\nDdeServiceName=" + service + "\n");
    // Shown in lines a message box need not cut: broken after a '/', or where there is none.
    const std::string path = ipc::RuntimeDir::namespaceDir() + "/dde-" + service + ".sock";
    const struct {
        const char* language;
        const char* first;
        const char* advice;
    } cases[] = {
        {"English", "DDE could not be initialised\nThe DDE server's socket path is longer",
         "Set the environment variable XDG_RUNTIME_DIR to a folder with a shorter path"},
        {"Russian", "Не удалось выполнить инициализацию DDE\nПуть сокета DDE-сервера длиннее",
         "Задайте в переменной окружения XDG_RUNTIME_DIR папку с более коротким путём"},
    };
    for (const auto& c : cases) {
        program.Write("Kalvoris.ini", std::string("[CurrentSettings]\nLanguage=") + c.language +
                                          "\nSettingsFile=p.ini\n");
        messages.clear();
        TMainForm& f = Create("Russian");
        ASSERT_EQ(messages.size(), 1u) << c.language;
        const std::string& text = messages.front();
        EXPECT_EQ(text.rfind(c.first, 0), 0u) << text;
        // The lines between the two first ones and the advice are the path.
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        ASSERT_GE(lines.size(), 4u) << text;
        std::string joined;
        for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
            joined += lines[i];
            EXPECT_LE(lines[i].size(), 60u) << lines[i];
        }
        EXPECT_EQ(joined, path);
        EXPECT_NE(text.find(c.advice), std::string::npos) << text;
        EXPECT_EQ(f.engine().Structure().SystemID, 7);
        form.reset();
    }
}

class ShippedLanguageFiles : public MainFormLanguages,
                             public ::testing::WithParamInterface<const char*> {};

// The shipped files hold every key that the program's windows and texts ask for: a run that
// starts in one language, opens every window, adds indicators to the project, switches to the
// other language and back and exits writes neither file. The captions of the indicators' menu
// items are the project's and get no key.
TEST_P(ShippedLanguageFiles, ARunThroughEveryWindowWritesNeitherFile) {
    const std::string language = GetParam();
    CopyLanguage("Russian");
    CopyLanguage("English");
    const FileState russian = FileState::Of(program.File("Russian.lng"));
    const FileState english = FileState::Of(program.File("English.lng"));
    program.Write("Recent.ini", "[Common]\n");
    program.Write("Kalvoris.ini", "[CurrentSettings]\nLanguage=" + language +
                                      "\n[LastProjects]\nPath_0=" + program.File("Recent.ini") +
                                      "\n");
    bool startDialog = false;
    OnNextModal<TWelcomeForm>([&](TWelcomeForm* dialog) {
        startDialog = true;
        dialog->CloseB->click();
    });
    TMainForm& f = Create("English");
    ASSERT_TRUE(startDialog);
    ASSERT_EQ(f.engine().Localizator().LanguageName(), language);

    const auto closeNext = [] { OnNextModal<QDialog>([](QDialog* d) { d->reject(); }); };
    MainCommands& windows = f.Commands();
    closeNext();
    ASSERT_EQ(windows.ChooseWizard(), -1);
    for (int wizard : {0, 1}) {
        closeNext();
        windows.ShowWizard(wizard);
    }
    int timeFrame = 0, systemId = 0;
    closeNext();
    windows.ShowCommonSettings(timeFrame, systemId);
    TradingStructure copy;
    closeNext();
    windows.ShowInstrumentSettings(copy);
    TLocalizator& localizator = f.engine().Localizator();
    closeNext();
    ShowTerminalSelection(&f, localizator, TerminalAvailability{});
    for (int terminal = TerminalQuik; terminal <= TerminalLmax; ++terminal) {
        if (terminal == TerminalQuoteSpeed)
            continue; // no dialog of its own
        TradeInstrument leg;
        leg.Terminal = static_cast<std::uint8_t>(terminal);
        bool signalLeg = false;
        closeNext();
        ShowLegDialog(&f, localizator, leg, signalLeg);
    }
    std::string script, scriptFile, projectFile;
    closeNext();
    windows.ShowCodeEditor(script, scriptFile, projectFile);
    TVariantList variables;
    closeNext();
    windows.ShowGlobalVariables(variables);
    closeNext();
    windows.ShowTester();
    f.ShowProgress(0, 1);
    f.CloseProgress();
    // Every indicator's dialog, each confirmed: the project gains its menu items.
    auto* view = qobject_cast<ChartView*>(f.ChartView());
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < f.engine().Prototypes().Count; ++i) {
        OnNextModal<QDialog>([](QDialog* d) { d->findChild<QPushButton*>("OkB")->click(); });
        view->AddChartMIClick(i);
    }
    ASSERT_FALSE(f.EditChartMI->actions().isEmpty());

    const std::string other = language == "Russian" ? "English" : "Russian";
    f.LanguageMIClick(LanguageItem((other + "MI").c_str()));
    ASSERT_EQ(f.engine().Localizator().LanguageName(), other);
    f.LanguageMIClick(LanguageItem((language + "MI").c_str()));
    f.close();

    for (const auto& [file, shipped] :
         {std::pair{"Russian.lng", &russian}, std::pair{"English.lng", &english}}) {
        const FileState now = FileState::Of(program.File(file));
        EXPECT_TRUE(now == *shipped) << file << " gained:\n"
                                     << AddedLines(shipped->bytes, now.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedLanguageFiles, ::testing::Values("English", "Russian"));

struct StartDialogCase {
    const char* name;
    bool ok; // Ok with nothing chosen, else Close
};

class RecordedLanguageAtStart : public MainFormLanguages,
                                public ::testing::WithParamInterface<StartDialogCase> {};

// On a desktop of another language, the language the settings hold is the one of every window
// of the start-up: the splash, the start dialog as the desktop shows it, and the main window of
// the empty project that Ok with nothing chosen or Close leaves.
TEST_P(RecordedLanguageAtStart, HoldsInTheSplashTheStartDialogAndTheMainWindow) {
    CopyLanguage("Russian");
    CopyLanguage("English");
    program.Write("Recent.ini", "[Common]\n");
    program.Write("Kalvoris.ini", "[CurrentSettings]\nLanguage=Russian\n[LastProjects]\n"
                                  "Path_0=" +
                                      program.File("Recent.ini") + "\n");
    QString splashText, dialogTitle, shownTitle, openCaption;
    OnNextModal<TWelcomeForm>([&](TWelcomeForm* dialog) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* splash = qobject_cast<TSplashScreenForm*>(window);
                splash && splash->isVisible())
                splashText = splash->Label1()->text();
        }
        dialogTitle = dialog->windowTitle();
        shownTitle = dialog->windowHandle() ? dialog->windowHandle()->title() : QString();
        openCaption = dialog->OpenProjRB->text();
        (GetParam().ok ? dialog->OkB : dialog->CloseB)->click();
    });
    TMainForm& f = Create("English");
    EXPECT_EQ(splashText, "Загрузка данных ...");
    EXPECT_EQ(dialogTitle, "Проекты Kalvoris");
    EXPECT_EQ(shownTitle, "Проекты Kalvoris");
    EXPECT_EQ(openCaption, "Открыть существующий");

    EXPECT_TRUE(f.engine().Settings().ProjectFileName.empty());
    ASSERT_NE(LanguageItem("RussianMI"), nullptr);
    EXPECT_TRUE(LanguageItem("RussianMI")->isChecked());
    EXPECT_EQ(MenuTitles(),
              QStringList({"Файл", "Связь", "График", "Скрипт", "Настройки", "Справка"}));
    EXPECT_EQ(f.engine().Texts().Text("RS_MT4_Connect"), "Соединение с Meta Trader установлено");
    // A window opened afterwards takes the same language.
    QString settingsTitle;
    OnNextModal<QDialog>([&](QDialog* d) {
        settingsTitle = d->windowTitle();
        d->reject();
    });
    int timeFrame = 0, systemId = 0;
    f.Commands().ShowCommonSettings(timeFrame, systemId);
    EXPECT_EQ(settingsTitle, "Общие настройки");

    f.close();
    EXPECT_NE(TempFolder::Read(program.File("Kalvoris.ini")).find("Language=Russian"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(StartDialog, RecordedLanguageAtStart,
                         ::testing::Values(StartDialogCase{"OkWithNothingChosen", true},
                                           StartDialogCase{"Close", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
