// The start dialog and the wizards' windows under the offscreen platform, stepped through with
// the test's answers. The pair-trading wizard runs against the simulated MetaTrader side.
// With KALVORIS_PICTURES_DIR set, every page is also grabbed to a PNG file there, in Russian and
// in English.
#include "project/forms/PairTradingSpreadChart.h"
#include "project/forms/ProjectWizards.h"
#include "project/forms/TPairTradingProjectWizardForm.h"
#include "project/forms/TProjectWizardForm.h"
#include "project/forms/TProjectWizardSelectionForm.h"
#include "project/forms/TSymbolInfoFrame.h"
#include "project/forms/TWelcomeForm.h"
#include "project/forms/WizardPicture.h"

#include "core/structure/TradingStructure.h"
#include "platform/text/TIniFile.h"
#include "project/localization/TLocalizator.h"
#include "script/TVariantList.h"
#include "support/MetaTraderSideTest.h"
#include "support/TestApplication.h"
#include "support/WizardTestKit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace kalvoris;

namespace {

// Where the pictures go, empty for none.
std::string PicturesFolder() {
    const char* folder = std::getenv("KALVORIS_PICTURES_DIR");
    return folder == nullptr ? std::string() : std::string(folder);
}

std::string BinFolder() {
    return KALVORIS_BIN_DIR;
}

void Grab(QWidget* window, const std::string& name) {
    const std::string folder = PicturesFolder();
    if (folder.empty())
        return;
    window->show();
    QApplication::processEvents();
    window->grab().save(QString::fromStdString(folder + "/" + name + ".png"));
}

// The program's language files with the wizards' texts, in a folder of the test's own.
struct Languages {
    TempFolder folder;
    TLocalizator localizator{folder.Path()};
    explicit Languages(const std::string& language) {
        // Both files are copied whatever the test's language, and only then is one of them
        // selected.
        for (const char* name : {"Russian", "English"}) {
            // The files are read as raw bytes so that their text reaches the copy unchanged. A
            // file that is missing gives an empty language file.
            std::ifstream in(std::string(KALVORIS_SOURCE_DIR) + "/lng/" + name + "/Wizards.lng",
                             std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            folder.Write(std::string(name) + ".lng", text);
        }
        localizator.SetLanguage(language);
    }
    // With the pictures, the language file as the windows wrote their missing texts back.
    ~Languages() {
        const std::string pictures = PicturesFolder();
        if (pictures.empty())
            return;
        const std::string name = localizator.LanguageName();
        // A failed copy is ignored so that a run which grabs pictures does not fail because of it.
        std::error_code ignored;
        std::filesystem::copy_file(folder.File(name + ".lng"), pictures + "/" + name + ".lng",
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
};

class ProjectWizardsGui : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        test::TestApplication();
        // The context is pointed at the fixture's localizator after the application exists. The
        // languages member itself is built from the test's parameter.
        kit.Context.Localizator = &languages.localizator;
    }
    test::WizardTestKit kit;
    Languages languages{GetParam()};
};

TEST_P(ProjectWizardsGui, WelcomeDialogChoices) {
    const std::vector<std::string> recent = {"/home/trader/projects/one/a.ini",
                                             "/home/trader/projects/two/b.ini",
                                             "/home/trader/projects/three/c.ini"};
    {
        // The bool argument allows the new-project choice. With false, the new-project button is
        // disabled.
        TWelcomeForm form(nullptr, kit.Context.Localizator, recent, kit.Program.Path(), true);
        // Three recent projects give four list entries. The first entry opens a file dialog, and
        // entry i opens recent project i-1.
        ASSERT_EQ(form.ProjListBox->count(), 4);
        Grab(&form, "WelcomeForm_" + GetParam());
        // A double click on item 2 opens the second recent project.
        QListWidgetItem* item = form.ProjListBox->item(2);
        form.ProjListBox->setCurrentItem(item);
        emit form.ProjListBox->itemDoubleClicked(item);
        // Choice 2 with a path means a recent project was picked.
        EXPECT_EQ(form.Choice().Choice, 2);
        EXPECT_EQ(form.Choice().Path, recent[1]);
    }
    {
        TWelcomeForm form(nullptr, kit.Context.Localizator, recent, kit.Program.Path(), true);
        QString asked;
        // AskFile stands in for the file dialog. It receives the folder the dialog would open in,
        // and the path it returns becomes the choice.
        form.AskFile = [&](const QString& folder) {
            asked = folder;
            return std::string("/chosen.ini");
        };
        form.ProjListBox->setCurrentRow(0);
        form.OkB->click();
        EXPECT_EQ(asked.toStdString(), kit.Program.Path());
        EXPECT_EQ(form.Choice().Path, "/chosen.ini");
    }
    {
        // The first item's dialog: a name typed without its extension opens the .ini file.
        TWelcomeForm form(nullptr, kit.Context.Localizator, recent, kit.Program.Path(), true);
        // b.ini is written first so that the typed name "b" has a file to match.
        std::ofstream(kit.Program.File("b.ini")) << "[Common]\n";
        std::unique_ptr<QFileDialog> dialog(
            form.OpenFileDialog(QString::fromStdString(kit.Program.Path())));
        // Only the non-native dialog has the "fileNameEdit" child used below.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        // The dialog reports its folder in normalized form, so the expected folder is normalized
        // the same way.
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(),
                  std::filesystem::path(kit.Program.Path()).lexically_normal().string());
        EXPECT_EQ(dialog->nameFilters(), QStringList{"INI files (*.ini)"});
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText("b");
        static_cast<QDialog*>(dialog.get())->accept(); // as the dialog's Open button does
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(dialog->selectedFiles(),
                  QStringList{QString::fromStdString(kit.Program.File("b.ini"))});
    }
    {
        TWelcomeForm form(nullptr, kit.Context.Localizator, recent, kit.Program.Path(), false);
        EXPECT_FALSE(form.NewProjRB->isEnabled());
        form.CloseB->click();
        // Close also gives Choice 2, but with an empty path, and so differs from picking a recent
        // project only by the path.
        EXPECT_EQ(form.Choice().Choice, 2);
        EXPECT_EQ(form.Choice().Path, "");
    }
    {
        TWelcomeForm form(nullptr, kit.Context.Localizator, recent, kit.Program.Path(), true);
        form.NewProjRB->setChecked(true);
        form.OkB->click();
        // The new-project button together with OK gives Choice 1.
        EXPECT_EQ(form.Choice().Choice, 1);
    }
}

TEST_P(ProjectWizardsGui, WizardSelection) {
    TProjectWizardSelectionForm form(nullptr, kit.Context.Localizator, BinFolder());
    Grab(&form, "ProjectWizardSelectionForm_" + GetParam());
    // Before any button is pressed, and after Cancel, the choice is -1. The pair-trading button
    // with OK gives 1.
    EXPECT_EQ(form.Choice(), -1);
    form.PairTradingRB->setChecked(true);
    form.OkB->click();
    EXPECT_EQ(form.Choice(), 1);
    TProjectWizardSelectionForm other(nullptr, kit.Context.Localizator, BinFolder());
    other.CancelB->click();
    EXPECT_EQ(other.Choice(), -1);
}

TEST_P(ProjectWizardsGui, ArbitrageWizardMakesTheProjectOfItsAnswers) {
    // Every terminal is marked available so that each source button can be chosen.
    kit.Context.TerminalAvailable.fill(true);
    // The wizard picture is looked up in the program folder, so it is copied there before the form
    // is built.
    std::filesystem::copy_file(BinFolder() + "/Wizard.jpg", kit.Program.File("Wizard.jpg"));
    TProjectWizardForm form(nullptr, kit.Context);
    ASSERT_FALSE(form.Picture->pixmap().isNull());
    Grab(&form, "ProjectWizardForm_0_" + GetParam());
    // With Rithmic as the source, Next goes from page 0 straight to page 8, the Rithmic page. From
    // there the pages run 4, 5, 6.
    form.SourceRB[ArbitrageWizard::Rithmic]->setChecked(true);
    form.NextB->click();
    ASSERT_EQ(form.Pages->currentIndex(), 8);
    Grab(&form, "ProjectWizardForm_8_" + GetParam());
    form.RithmicStockCombo->setCurrentText("CME");
    form.RithmicSymbolE->setText("6B");
    form.NextB->click();
    ASSERT_EQ(form.Pages->currentIndex(), 4);
    form.MetaTrader2AccountE->setText("9");
    form.MetaTrader2SymbolCombo->setCurrentText("GBPUSD");
    form.MilLotCombo->setCurrentText("0.1");
    Grab(&form, "ProjectWizardForm_4_" + GetParam());
    form.NextB->click();
    ASSERT_EQ(form.Pages->currentIndex(), 5);
    form.MinTimeCombo->setCurrentIndex(10);
    Grab(&form, "ProjectWizardForm_5_" + GetParam());
    form.NextB->click();
    ASSERT_EQ(form.Pages->currentIndex(), 6);
    // On the last page Back and Cancel are disabled, and the next click accepts the dialog.
    EXPECT_FALSE(form.BackB->isEnabled());
    EXPECT_FALSE(form.CancelB->isEnabled());
    Grab(&form, "ProjectWizardForm_6_" + GetParam());
    form.NextB->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);

    const TradingStructure& s = kit.Kit.Structure;
    ASSERT_EQ(s.LongLegs.Count, 1);
    // The Rithmic exchange and symbol come out joined with a dot, as the Rithmic leg dialog saves
    // them. The MetaTrader account, symbol and lot become the short leg.
    EXPECT_EQ(s.LongLegs.Items[0]->SecCode, "CME.6B");
    EXPECT_EQ(s.ShortLegs.Items[0]->SecCode, "GBPUSD");
    EXPECT_EQ(s.ShortLegs.Items[0]->Account, 9);
    EXPECT_DOUBLE_EQ(s.ShortLegs.Items[0]->MinSharesCountStep, 0.1);
    // The time picked at index 10 reaches the global variables as Duration.
    EXPECT_DOUBLE_EQ(kit.Kit.GlobalVariables.GetVariable("Duration").toReal(), 0.013889);
}

// Typing, as the box's edit signal carries it (the test keyboard of QTest outlives the
// application and crashes the test program at its exit).
void Type(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    // setText alone does not emit textEdited, and the forms filter their boxes on that signal, so
    // it is emitted here by hand.
    emit edit->textEdited(text);
}

TEST_P(ProjectWizardsGui, ArbitrageNumericBoxesKeepNumbers) {
    TProjectWizardForm form(nullptr, kit.Context);
    QLineEdit* account = form.MetaTraderAccountE;
    // A box that holds text which is no number is cleared whole, not just trimmed back to its
    // digits.
    Type(account, "12x");
    EXPECT_EQ(account->text(), "");
    Type(account, "12");
    EXPECT_EQ(account->text(), "12");
    // Beyond 32 bits it would become another account (5000000000 is 705032704 in 32 bits).
    for (QLineEdit* box : {form.MetaTraderAccountE, form.MetaTrader2AccountE}) {
        // Both account boxes reject the value beyond 32 bits.
        Type(box, "5000000000");
        EXPECT_EQ(box->text(), "");
    }
    Type(account, "12");
    // A lone minus is kept in the close level box while a negative number is typed, unlike the leg
    // dialogs' real-number boxes.
    Type(form.CloseLevelE, "-");
    EXPECT_EQ(form.CloseLevelE->text(), "-");
    Type(form.CloseLevelE, "-0.5");
    EXPECT_EQ(form.CloseLevelE->text(), "-0.5");
    // In the editable lot combo, a comma number with trailing letters is cleared.
    Type(form.MilLotCombo->lineEdit(), "0,1x");
    EXPECT_EQ(form.MilLotCombo->currentText(), "");
    // An emptied account box shows 0 once editing finishes.
    Type(account, "");
    emit account->editingFinished();
    EXPECT_EQ(account->text(), "0");
}

TEST(WizardPicture, ABrokenPictureLeavesThePanelEmpty) {
    test::TestApplication();
    TempFolder folder;
    // The file is written with content that is not a readable picture. Both this file and a file
    // that does not exist give a null pixmap.
    folder.Write("Wizard.jpg", "\xff\xd8\xff\xe0 broken");
    EXPECT_TRUE(WizardPicture(folder.Path(), "Wizard.jpg").isNull());
    EXPECT_TRUE(WizardPicture(folder.Path(), "Missing.jpg").isNull());
    // The pictures shipped in the binary folder do load.
    EXPECT_FALSE(WizardPicture(BinFolder(), "WizardSelection.jpg").isNull());
    EXPECT_FALSE(WizardPicture(BinFolder(), "Splash.jpg").isNull());
}

// Every test in the suite runs once per language. The parameter also ends the names of the grabbed
// pictures.
INSTANTIATE_TEST_SUITE_P(Languages, ProjectWizardsGui, ::testing::Values("Russian", "English"));

// The pair-trading wizard against the simulated terminal 7: its 45 symbols listed in batches,
// two histories loaded, fitted, and the project written and opened.
class PairTradingWizardGui : public test::MetaTraderSideTest,
                             public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        test::TestApplication();
        // The application object is created before the simulated side's own SetUp.
        MetaTraderSideTest::SetUp();
        // Builds the list "S0,S1,S2,EURUSD,S4,…": index 3 is EURUSD, index 30 is GBPUSD, and every
        // other index i is "S" followed by i. This makes 45 names in all.
        std::string symbols = "symbols=";
        for (int i = 0; i < 45; ++i)
            symbols += (i ? "," : "") + (i == 3    ? std::string("EURUSD")
                                         : i == 30 ? std::string("GBPUSD")
                                                   : "S" + std::to_string(i));
        // GBPUSD gets GBP as its currency, which later shows in the GBPUSD row's currency label.
        Behave(symbols + "\ncurrency.GBPUSD=GBP\nmarket.EURUSD.27=0\nmarket.GBPUSD.27=0\n");
        std::string eur, gbp;
        // Writes 300 one-minute bars on one day. Hours come from i/60 and minutes from i%60. For
        // example, i = 75 gives 100000 + 10000 + 1500 = 111500, and the last bar, i = 299, gives
        // 145900.
        for (int i = 0; i < 300; ++i) {
            const double e = 1.1 + 0.02 * std::sin(i * 0.02);
            const std::string when =
                "20240102," + std::to_string(100000 + (i / 60) * 10000 + (i % 60) * 100);
            eur += when + "," + std::to_string(e) + "\n";
            // GBPUSD is 1.3 times EURUSD plus 0.1 and a small wave, so the fit on page 2 finds the
            // weight 1.3.
            gbp += when + "," + std::to_string(1.3 * e + 0.1 + 0.002 * std::sin(i * 0.3)) + "\n";
        }
        temp.Write("EURUSD.history", eur);
        temp.Write("GBPUSD.history", gbp);
        kit.Context.Ostrix = &ostrix;
        kit.Context.Localizator = &languages.localizator;
        kit.Kit.Structure.SystemID = System;
        std::filesystem::copy_file(std::string(KALVORIS_BIN_DIR) + "/Wizard.jpg",
                                   kit.Program.File("Wizard.jpg"));
    }

    // The first page's terminal chosen and its symbols listed, EURUSD and GBPUSD checked.
    void ChooseSymbols(TPairTradingProjectWizardForm& form) {
        form.TerminalComboDropDown();
        // The terminal is listed under its key number, and the drop-down call is what fills the
        // list.
        const int index = form.TerminalCombo->findText(QString::number(Key));
        ASSERT_GE(index, 0);
        form.TerminalCombo->setCurrentIndex(index);
        form.RefreshSymbolListBClick();
        ASSERT_EQ(form.SymbolsCLB->count(), 45);
        form.SymbolsCLB->item(3)->setCheckState(Qt::Checked);
        form.SymbolsCLB->item(30)->setCheckState(Qt::Checked);
    }

    test::WizardTestKit kit;
    Languages languages{GetParam()};
};

TEST_P(PairTradingWizardGui, MakesTheSpreadProjectFromTheTerminal) {
    TPairTradingProjectWizardForm form(nullptr, kit.Context);
    form.resize(800, 560);
    form.show();
    // Next stays disabled until symbols are listed and two of them are checked.
    EXPECT_FALSE(form.NextB->isEnabled());
    form.TerminalComboDropDown();
    const int index = form.TerminalCombo->findText(QString::number(Key));
    ASSERT_GE(index, 0);
    form.TerminalCombo->setCurrentIndex(index);
    form.RefreshSymbolListBClick();
    ASSERT_EQ(form.SymbolsCLB->count(), 45);
    EXPECT_EQ(form.SymbolsCLB->item(44)->text(), "S44");
    // Listing the symbols opens the wizard's relation with the terminal. Accepting the wizard
    // closes it again.
    EXPECT_TRUE(form.Wizard().WizardRelationOpen());
    EXPECT_FALSE(form.NextB->isEnabled());
    form.SymbolsCLB->item(3)->setCheckState(Qt::Checked);
    form.SymbolsCLB->item(30)->setCheckState(Qt::Checked);
    EXPECT_TRUE(form.NextB->isEnabled());
    Grab(&form, "PairTradingProjectWizardForm_0_" + GetParam());

    form.NextB->click();
    ASSERT_EQ(form.Pages->currentIndex(), 1);
    ASSERT_TRUE(form.NextB->isEnabled());
    // The date and the start and end times come from the first and last bars written in SetUp.
    EXPECT_EQ(form.FromDateDTP->date(), QDate(2024, 1, 2));
    EXPECT_EQ(form.Wizard().StartTime, 100000);
    EXPECT_EQ(form.Wizard().EndTime, 145900);
    // The end date is moved one day past the bars' day.
    form.ToDateDTP->setDate(QDate(2024, 1, 3));
    Grab(&form, "PairTradingProjectWizardForm_1_" + GetParam());

    form.NextB->click();
    ASSERT_EQ(form.Pages->currentIndex(), 2);
    ASSERT_TRUE(form.Wizard().SpreadReady);
    // One analysis point is made for each of the 300 bars.
    EXPECT_EQ(form.Wizard().Analysis.PointCount(), 300);
    ASSERT_EQ(form.Rows.size(), 2u);
    // The second symbol is fixed at weight -1, and the first gets the fitted 1.3.
    EXPECT_EQ(form.Rows[1]->WeightE->text(), "-1");
    EXPECT_EQ(form.Rows[0]->WeightE->text(), "1.3");
    EXPECT_TRUE(form.Rows[1]->CurrencyPanel->isVisibleTo(form.Rows[1]));
    EXPECT_EQ(form.Rows[1]->CurrencyL->text(), "* GBP/USD");
    ASSERT_EQ(form.Chart->Title().size(), 1u);
    // The title starts with a space and joins each weight and its symbol, so a negative weight
    // supplies its own minus sign.
    EXPECT_EQ(form.Chart->Title()[0], " 1.3*EURUSD-1*GBPUSD");
    EXPECT_EQ(form.Chart->Values().size(), 300u);
    Grab(&form, "PairTradingProjectWizardForm_2_" + GetParam());
    // A weight typed in a row redraws the spread.
    form.Rows[0]->WeightE->setText("1.25");
    // editingFinished is emitted by hand because setText does not emit it. The chart redraws on
    // that signal.
    emit form.Rows[0]->WeightE->editingFinished();
    EXPECT_EQ(form.Chart->Title()[0], " 1.25*EURUSD-1*GBPUSD");

    form.NextB->click();
    ASSERT_EQ(form.Pages->currentIndex(), 3);
    Grab(&form, "PairTradingProjectWizardForm_3_" + GetParam());
    // The moving-average strategy jumps from page 3 to its page 5. The Bollinger strategy uses
    // page 4 and the grid strategy page 6.
    form.MAStrategyRB->setChecked(true);
    form.NextB->click();
    ASSERT_EQ(form.Pages->currentIndex(), 5);
    EXPECT_EQ(form.MAPeriodE->text(), "150");
    // The period box rejects a number beyond 32 bits, as the account boxes do.
    Type(form.MAPeriodE, "5000000000");
    EXPECT_EQ(form.MAPeriodE->text(), "");
    Type(form.MAPeriodE, "150");
    Grab(&form, "PairTradingProjectWizardForm_5_" + GetParam());
    form.NextB->click();
    // Page 7 is the last page for every strategy, and Next there accepts the wizard.
    ASSERT_EQ(form.Pages->currentIndex(), 7);
    Grab(&form, "PairTradingProjectWizardForm_7_" + GetParam());
    form.NextB->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.Wizard().WizardRelationOpen());

    // The project is written to Temp/Temp.ini in the program folder, with one section per leg.
    TIniFile ini(kit.Program.File("Temp/Temp.ini"));
    // The weight typed on page 2 is stored, not the fitted one.
    EXPECT_EQ(ini.ReadString("7_EURUSD", "Weight", ""), "1.25");
    EXPECT_EQ(ini.ReadString("7_GBPUSD", "Account", ""), "7");
    EXPECT_EQ(ini.ReadString("Common", "ScriptFileName", ""), "MAScript.txt");
    // The finished project is opened once and holds the two checked symbols.
    EXPECT_EQ(kit.Opened.size(), 1u);
    EXPECT_EQ(kit.Kit.Structure.Instruments.Count, 2);
}

// The two other strategies, each chosen on its page: the page proposes its parameters, and the
// project gets the strategy's script, its indicator and its script parameter with the value
// typed on the page.
TEST_P(PairTradingWizardGui, EachStrategyWritesItsScriptIndicatorAndParameter) {
    struct Case {
        const char* name;
        // Pointers to members let one loop check each strategy's button and parameter box on a new
        // form.
        QRadioButton* TPairTradingProjectWizardForm::*button;
        int page;
        QLineEdit* TPairTradingProjectWizardForm::*parameter;
        const char* script;
        const char* indicator;
        const char* variable;
    };
    const Case cases[] = {
        {"Bollinger", &TPairTradingProjectWizardForm::BollingerStrategyRB, 4,
         &TPairTradingProjectWizardForm::BBPyramidingE, "BBScript.txt", "Bollinger Bands",
         "PyramidingLevel"},
        {"Grid", &TPairTradingProjectWizardForm::NetStrategyRB, 6,
         &TPairTradingProjectWizardForm::NetLevelE, "GridScript.txt", "Moving Average", "GridStep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPairTradingProjectWizardForm form(nullptr, kit.Context);
        form.resize(800, 560);
        form.show();
        ChooseSymbols(form);
        form.NextB->click();
        ASSERT_EQ(form.Pages->currentIndex(), 1);
        form.ToDateDTP->setDate(QDate(2024, 1, 3));
        // The history and spread pages are passed with their proposed values.
        for (int page : {2, 3}) {
            form.NextB->click();
            ASSERT_EQ(form.Pages->currentIndex(), page);
        }
        (form.*c.button)->setChecked(true);
        form.NextB->click();
        ASSERT_EQ(form.Pages->currentIndex(), c.page);
        QLineEdit* parameter = form.*c.parameter;
        EXPECT_FALSE(parameter->text().isEmpty()) << "a value is proposed";
        Grab(&form, "PairTradingProjectWizardForm_" + std::to_string(c.page) + "_" + GetParam());
        parameter->setText("3");
        // The typed value is committed by the signal the page listens to, as a real edit would
        // commit it.
        emit parameter->editingFinished();
        form.NextB->click();
        ASSERT_EQ(form.Pages->currentIndex(), 7);
        form.NextB->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);

        TIniFile ini(kit.Program.File("Temp/Temp.ini"));
        EXPECT_EQ(ini.ReadString("Common", "ScriptFileName", ""), c.script);
        EXPECT_EQ(ini.ReadString("Function_1", "Name", ""), c.indicator);
        EXPECT_EQ(ini.ReadString("GlobVar_0", "Name", ""), c.variable);
        EXPECT_EQ(ini.ReadString("GlobVar_0", "Value", ""), "3");
        // Only one global variable is written, and it is the strategy's parameter.
        EXPECT_FALSE(ini.SectionExists("GlobVar_1"));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, PairTradingWizardGui, ::testing::Values("Russian", "English"));

} // namespace
