// The commands of the main window's "Файл", "Скрипт" and "Справка" menus as a user gives them,
// with the questions and file dialogs answered by the test.
#include "../MainFormFixture.h"
#include "core/structure/ProjectSettings.h"
#include "core/structure/TradingStructure.h"
#include "engine/Engine.h"
#include "mainwindow/commands/MainCommands.h"
#include "project/files/ProjectFile.h"
#include "project/files/ProjectObjects.h"
#include "project/forms/TComplexInstrumentSettingsForm.h"
#include "script/TVariantList.h"
#include "support/DesktopCaption.h"
#include "support/ModalDialogDriver.h"

#include <QAction>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

using namespace kalvoris;
using namespace kalvoris::test;

namespace {

// The tests drive a real TMainForm from the fixture. Questions are answered from answers and
// recorded in asked; file dialogs are answered from files and recorded in dialogs.
class MainFormCommands : public MainFormFixture {
protected:
    // Creates the form in Russian, then replaces answered->fileDialog. Each dialog records "Save "
    // or "Open " plus the file name it proposes, then takes the front of files; once the queue is
    // empty it returns "". For example, with files = {a, b}, a third dialog gets "".
    TMainForm& CreateWithDialogs() {
        TMainForm& f = Create("Russian");
        answered->fileDialog = [this](bool save, const FileDialogRequest& request) {
            dialogs.push_back(std::string(save ? "Save " : "Open ") + request.FileName);
            if (files.empty())
                return std::string();
            std::string file = files.front();
            files.pop_front();
            return file;
        };
        return f;
    }
    // True when any recorded question starts with start. Because rfind at 0 only matches a prefix,
    // "Проект не сохранен." matches "Проект не сохранен.\nСохранить проект?".
    bool Asked(const std::string& start) const {
        return std::any_of(asked.begin(), asked.end(),
                           [&](const std::string& text) { return text.rfind(start, 0) == 0; });
    }

    // Consumed front first, one entry per file dialog, in the order the dialogs open.
    std::deque<std::string> files;
    std::vector<std::string> dialogs;
};

// Every command stands once in its menu, in its group, with its built-in caption; the menus the
// commands share with the window's own items keep those after them.
TEST_F(MainFormCommands, EveryCommandStandsInItsMenu) {
    // Each top-level menu's items are keyed by the menu's object name. A separator stands as "-",
    // a submenu as the submenu's object name, and any other item as its action's object name.
    TMainForm& f = Create("Russian");
    std::map<std::string, std::vector<std::string>> menus;
    for (QAction* top : f.menuBar()->actions()) {
        std::vector<std::string>& items = menus[top->menu()->objectName().toStdString()];
        for (QAction* item : top->menu()->actions()) {
            if (item->isSeparator())
                items.push_back("-");
            else if (item->menu() != nullptr)
                items.push_back(item->menu()->objectName().toStdString());
            else
                items.push_back(item->objectName().toStdString());
        }
    }
    using Items = std::vector<std::string>;
    EXPECT_EQ(menus["FileMI"], (Items{"ANewSettings", "ALoadSettings", "ASaveSettings", "-",
                                      "AClearData", "ALoadData", "ASaveData", "-", "N27"}));
    EXPECT_EQ(menus["ScriptMI"], (Items{"ACodeEditor", "AGlobalVarsEditor", "ATestScript", "-",
                                        "AStartScriptRunning", "AStopScriptRunning"}));
    EXPECT_EQ(menus["SettingsMI"],
              (Items{"ACommonSettings", "AComplexInstrumentSettings", "-", "LanguageMI"}));
    EXPECT_EQ(menus["HelpMI"], Items{"AOpenHelp"});
    // Each entry of kMenuCommands must be found exactly once among the form's actions. It must
    // carry its built-in caption and be the same pointer that Commands().Action returns.
    for (const MenuCommand& command : kMenuCommands) {
        const QList<QAction*> found = f.findChildren<QAction*>(command.Name);
        ASSERT_EQ(found.size(), 1) << command.Name;
        EXPECT_EQ(found[0]->text().toStdString(), command.Caption);
        EXPECT_EQ(found[0], f.Commands().Action(command.Name));
    }
    EXPECT_EQ(f.Commands().Action("ANewSettings")->text().toStdString(), "Новый проект");
}

TEST_F(MainFormCommands, NewProjectWithTheWizardDeclinedIsBlank) {
    CopyLanguage("Russian");
    TMainForm& f = CreateWithDialogs();
    // 7 is set first so the reset is visible: the blank project brings MaxQuantityCSE back to 2
    // and TradeQuantityCSE to 1.
    f.MaxQuantityCSE->setValue(7);
    // The unnamed project is offered to be saved first, as at the close.
    answers = {false, false};
    f.Commands().Action("ANewSettings")->trigger();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(Asked("Проект не сохранен."));
    EXPECT_TRUE(Asked("Хотите воспользоваться Мастером создания проекта?"));
    // Only the start of the title is compared; after a new project the ID stays 0.
    EXPECT_TRUE(f.windowTitle().startsWith("Kalvoris 2.2 - ID:0"));
    EXPECT_EQ(f.MaxQuantityCSE->value(), 2);
    EXPECT_EQ(f.TradeQuantityCSE->value(), 1);
}

// Builds a QUIK TQBR leg with the given code and adds it to Instruments. A negative side also puts
// it in ShortLegs; zero or positive puts it in LongLegs.
TradeInstrument* AddLegTo(TradingStructure& copy, const char* code, int side) {
    auto* leg = new TradeInstrument();
    leg->Terminal = TerminalQuik;
    leg->ClassCode = "TQBR";
    leg->SecCode = code;
    leg->SpredSide = side;
    copy.Instruments.Push(leg);
    (side < 0 ? copy.ShortLegs : copy.LongLegs).Push(leg);
    return leg;
}

// After every change that retitles the window the desktop shows exactly the new title, never the
// old one after it.
TEST_F(MainFormCommands, TheDesktopCaptionIsTheTitleAfterEveryChange) {
    TMainForm& f = CreateWithDialogs();
    f.show();
    // The dialog lambda fills the copy it is handed with a short SBER and a long SBERP. The titles
    // that follow show the pair as "[SBER - SBERP]", so the copy's legs reach the structure.
    answered->instrumentSettings = [](TradingStructure& copy) {
        AddLegTo(copy, "SBER", -1);
        AddLegTo(copy, "SBERP", 1);
        return 1;
    };
    // Only the system ID changes here, to 1; the instrument part of the title is kept.
    answered->commonSettings = [](int&, int& systemId) { systemId = 1; };
    struct Change {
        QAction* action;
        const char* caption;
    };
    // The changes run in order, and each caption builds on the ones before. First the legs are
    // added at ID 0, then the ID becomes 1 with the legs kept, then the new project drops the legs
    // but keeps ID 1.
    const Change changes[] = {
        {f.Commands().Action("AComplexInstrumentSettings"), "Kalvoris 2.2 - ID:0 - [SBER - SBERP]"},
        {f.Commands().Action("ACommonSettings"), "Kalvoris 2.2 - ID:1 - [SBER - SBERP]"},
        {f.Commands().Action("ANewSettings"), "Kalvoris 2.2 - ID:1"},
    };
    // The caption is read from the desktop after each trigger, so the check fails if an older
    // title shows after the new one.
    const DesktopCaption caption(f);
    EXPECT_EQ(caption.Text(), "Kalvoris 2.2 - ID:0");
    for (const Change& change : changes) {
        change.action->trigger();
        EXPECT_EQ(caption.Text(), change.caption) << change.action->objectName().toStdString();
    }
}

TEST_F(MainFormCommands, SavingNamesTheDataAndLeavesAnUnwantedScriptUnnamed) {
    CopyLanguage("Russian");
    TMainForm& f = CreateWithDialogs();
    // My.ini answers the project's save dialog and MyData.txt the data's. The answers are yes to
    // saving data and no to saving the script, so the script stays unnamed.
    files = {program.File("My.ini"), program.File("MyData.txt")};
    answers = {true, false};
    f.Commands().Action("ASaveSettings")->trigger();
    ASSERT_EQ(dialogs.size(), 2u);
    // The proposed names are NewProject.ini and data.txt in the test folder, in that order.
    EXPECT_EQ(dialogs[0], "Save " + program.File("NewProject.ini"));
    EXPECT_EQ(dialogs[1], "Save " + program.File("data.txt"));
    EXPECT_TRUE(Asked("Исторические данные не сохранены.\nСохранить данные?"));
    EXPECT_TRUE(Asked("Скрипт не сохранен.\nСохранить скрипт?"));
    EXPECT_EQ(f.engine().Settings().ProjectFileName, program.File("My.ini"));
    EXPECT_TRUE(std::filesystem::exists(program.File("My.ini")));
    EXPECT_TRUE(std::filesystem::exists(program.File("MyData.txt")));
    // The log is written beside the project under its stem, as My.log. Kalvoris.ini records the
    // project by bare file name.
    EXPECT_TRUE(std::filesystem::exists(program.File("My.log")));
    EXPECT_NE(TempFolder::Read(program.File("Kalvoris.ini")).find("SettingsFile=My.ini"),
              std::string::npos);

    // A named project closes without a question.
    asked.clear();
    // Once the project has a name, closing asks nothing.
    f.close();
    EXPECT_TRUE(asked.empty());
}

TEST_F(MainFormCommands, ScriptActionsSwapAndAMissingGuideIsReported) {
    CopyLanguage("Russian");
    TMainForm& f = CreateWithDialogs();
    EXPECT_TRUE(f.Commands().Action("AStartScriptRunning")->isEnabled());
    EXPECT_FALSE(f.Commands().Action("AStopScriptRunning")->isEnabled());
    f.Commands().Action("AStartScriptRunning")->trigger();
    EXPECT_FALSE(f.Commands().Action("AStartScriptRunning")->isEnabled());
    EXPECT_TRUE(f.Commands().Action("AStopScriptRunning")->isEnabled());
    f.Commands().Action("AStopScriptRunning")->trigger();
    EXPECT_TRUE(f.Commands().Action("AStartScriptRunning")->isEnabled());
    // Stopping the script writes "Обработка скрипта остановлена" into the log pane.
    EXPECT_TRUE(f.LogMemo->toPlainText().contains("Обработка скрипта остановлена"));
    // Every window of the script and settings commands is plugged in.
    for (QAction* action :
         {f.Commands().Action("ACodeEditor"), f.Commands().Action("AGlobalVarsEditor"),
          f.Commands().Action("ATestScript"), f.Commands().Action("ACommonSettings"),
          f.Commands().Action("AComplexInstrumentSettings")})
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();

    f.Commands().Action("AOpenHelp")->trigger();
    // With no guide file present, help reports exactly one message.
    EXPECT_EQ(messages, std::vector<std::string>{"Файл справки отсутствует"});
}

TEST_F(MainFormCommands, AnUnnamedProjectOffersToBeSavedAtTheClose) {
    CopyLanguage("Russian");
    TMainForm& f = CreateWithDialogs();
    // Closing an unnamed project asks exactly the save question, and Kalvoris.ini exists
    // afterwards.
    f.close();
    EXPECT_EQ(asked, std::vector<std::string>{"Проект не сохранен.\nСохранить проект?"});
    EXPECT_TRUE(std::filesystem::exists(program.File("Kalvoris.ini")));
}

// A project whose values are all apart from the defaults, several of them values that no box of
// the dialogs can show exactly: a 500 ms chart period, 1000 chart points (the box starts at 2000),
// an unlisted time frame, 2.5 QUIK lots (a whole-number box), 0.125 MetaTrader lots (rounded to
// hundredths on leaving), a Rithmic code without an exchange and a pair Integral does not list.
const char kUnusualProject[] = R"([Common]
QuikPath=/opt/quik
ClientCode=C77
MicexAccount=L01
FortsAccount=SPBFUT01
MicexForwardAccount=F01
DdeServiceName=KalvorisDialogs
SystemID=3
TransID=4711
SignalInstrument=0
QuikHistorySource=1
TimeFrame=120
MaxDataSize=300000
MaxPointsCount=1000
ChartUpdateMode=1
ChartUpdatePeriod=1500
MaxQuantity=5
TradeQuantity=2
SessionOpenTime=93015
SessionCloseTime=184500
[Instrument0]
Terminal=0
ClassCode=SPBFUT
SecCode=SiZ6
LotSize=10
MinPriceStep=0.5
Weight=-1.5
MinSharesCountStep=2.5
StepPriceMode=1
StepPrice=0.77
SpredSide=-1
DeltaOpenPrice=3
DeltaOpenPricePerc=0.2
DeltaOpenPriceType=0
DeltaMarketPrice=4
DeltaMarketPricePerc=0.25
DeltaMarketPriceType=1
DateTimeSource=0
TimeZoneShift=3
[Instrument1]
Terminal=1
ClassCode=
SecCode=EURUSD
Account=123456
MinSharesCountStep=0.125
Weight=2
SpredSide=1
DeltaOpenPrice=2
DeltaMarketPrice=3
TakeProfit=50
StopLoss=40
DateTimeSource=1
TimeZoneShift=-2
[Instrument2]
Terminal=6
ClassCode=
SecCode=ESZ6
MinSharesCountStep=0
SpredSide=1
[Instrument3]
Terminal=4
ClassCode=
SecCode=EUR/NOK
MinSharesCountStep=0
SpredSide=-1
[Instrument4]
Terminal=5
ClassCode=
SecCode=F.US.EPZ6
MinSharesCountStep=0
SpredSide=1
)";

// Clicks Ok in the next modal dialog, whichever it is.
void OkInNextDialog() {
    // The handler is registered before the dialog opens. The Ok button is looked up by the object
    // name "OkB", and a dialog without one fails the test with its own object name.
    OnNextModal<QDialog>([](QDialog* dialog) {
        QPushButton* ok = dialog->findChild<QPushButton*>("OkB");
        ASSERT_NE(ok, nullptr) << dialog->objectName().toStdString();
        ok->click();
    });
}

// Every settings dialog opened on that project and closed with Ok, nothing touched, leaves the
// saved project as it was: the common settings, the trading instrument with each leg's own
// dialog, and the script's parameters.
TEST_F(MainFormCommands, SettingsDialogsClosedWithOkChangeNothingNobodyTouched) {
    CopyLanguage("Russian");
    TMainForm& f = CreateWithDialogs();
    // program.Write returns the file's full path. That path is queued to answer the Open dialog of
    // ALoadSettings.
    const std::string path = program.Write("Unusual.ini", kUnusualProject);
    files = {path};
    f.Commands().Action("ALoadSettings")->trigger();
    ASSERT_EQ(f.engine().Settings().ProjectFileName, path);
    ASSERT_EQ(f.engine().Structure().Instruments.Count, 5);
    // The chart timer picks up ChartUpdatePeriod=1500 from the loaded file.
    ASSERT_EQ(f.findChild<QTimer*>("Timer")->interval(), 1500);
    // A third has no exact decimal form, and a null variant has no value, so a parameters dialog
    // that rewrites either would show in the saved text.
    f.engine().GlobalVariables().AddVariable("level", Variant::fromReal(1.0 / 3));
    f.engine().GlobalVariables().AddVariable("off", Variant::null());
    // Every call writes the current project to the same Saved.ini and returns its whole text, so
    // each comparison covers the entire file.
    const auto saved = [&] {
        const std::string copy = program.File("Saved.ini");
        EXPECT_TRUE(SaveProject(copy, f.engine().Project()));
        return TempFolder::Read(copy);
    };
    const std::string before = saved();
    // before must still hold each unusual value. Otherwise a later equality could mean that both
    // texts lost the value, not that the dialogs kept it.
    for (const char* line : {"ChartUpdatePeriod=1500", "MaxPointsCount=1000", "TimeFrame=120",
                             "MinSharesCountStep=2.5", "MinSharesCountStep=0.125", "SecCode=ESZ6",
                             "SecCode=EUR/NOK", "SessionOpenTime=93015"})
        EXPECT_NE(before.find(line), std::string::npos) << line;
    // Cleared so that only questions and messages raised by the dialogs below count at the end.
    asked.clear();
    messages.clear();

    // The Ok handler is queued before the trigger, because the trigger opens the modal dialog it
    // must answer.
    OkInNextDialog();
    f.Commands().Action("ACommonSettings")->trigger();
    EXPECT_EQ(saved(), before) << "common settings";
    EXPECT_EQ(f.findChild<QTimer*>("Timer")->interval(), 1500);

    int edited = 0;
    // Each row of both lists is selected and its edit button clicked, with Ok queued for the leg's
    // own dialog. The short legs SiZ6 and EUR/NOK and the long EURUSD, ESZ6 and F.US.EPZ6 make
    // edited 5.
    OnNextModal<TComplexInstrumentSettingsForm>([&](TComplexInstrumentSettingsForm* form) {
        for (auto [list, edit] : {std::pair{form->ShortList, form->EditShortB},
                                  std::pair{form->LongList, form->EditLongB}}) {
            for (int row = 0; row < list->count(); ++row) {
                list->setCurrentRow(row);
                OkInNextDialog();
                edit->click();
                ++edited;
            }
        }
        // The instrument form is closed with Ok only after every leg dialog has been closed.
        form->OkB->click();
    });
    f.Commands().Action("AComplexInstrumentSettings")->trigger();
    EXPECT_EQ(edited, 5);
    EXPECT_EQ(saved(), before) << "trading instrument and leg dialogs";

    OkInNextDialog();
    f.Commands().Action("AGlobalVarsEditor")->trigger();
    EXPECT_EQ(saved(), before) << "script parameters";
    // No dialog may ask a question or show a message when nothing was touched.
    EXPECT_TRUE(asked.empty()) << asked.front();
    EXPECT_TRUE(messages.empty()) << messages.front();
}

} // namespace
