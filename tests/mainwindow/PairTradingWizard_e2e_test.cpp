// The pair-trading wizard as a new user meets it: the main window in this process under the
// offscreen platform, the simulated MetaTrader terminal started the way the README says (no
// history files, no switches file), and every page of the wizard left at what it proposes.
#include "MainFormFixture.h"
#include "core/series/TTimeSeriesSet.h"
#include "core/structure/TradingStructure.h"
#include "engine/Engine.h"
#include "platform/text/TIniFile.h"
#include "project/forms/PairTradingSpreadChart.h"
#include "project/forms/TPairTradingProjectWizardForm.h"
#include "project/forms/TProjectWizardSelectionForm.h"
#include "project/forms/TSymbolInfoFrame.h"
#include "support/ModalDialogDriver.h"
#include "support/SpawnedProgram.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include <filesystem>

using namespace kalvoris;
using namespace kalvoris::test;

namespace {

// What the walk through the wizard saw, page by page.
struct Walk {
    QStringList symbols;
    std::vector<int> pages;
    bool periodProposed = false;
    int points = 0;
    size_t charted = 0;
    QString firstWeight;
    int result = -1;
};

void WalkThePages(TPairTradingProjectWizardForm* form, Walk& walk) {
    form->TerminalCombo->showPopup();
    form->TerminalCombo->hidePopup();
    const int terminal = form->TerminalCombo->findText("1");
    if (terminal < 0)
        return form->reject();
    form->TerminalCombo->setCurrentIndex(terminal);
    form->RefreshSymbolListB->click();
    for (int i = 0; i < form->SymbolsCLB->count(); ++i)
        walk.symbols << form->SymbolsCLB->item(i)->text();
    if (walk.symbols.size() < 2)
        return form->reject();
    form->SymbolsCLB->item(0)->setCheckState(Qt::Checked);
    form->SymbolsCLB->item(1)->setCheckState(Qt::Checked);
    // Next until the wizard closes or stops letting the user on.
    for (int step = 0; step < 8 && form->isVisible() && form->NextB->isEnabled(); ++step) {
        form->NextB->click();
        if (!form->isVisible())
            break;
        const int page = form->Pages->currentIndex();
        walk.pages.push_back(page);
        if (page == 1)
            walk.periodProposed = form->FromDateDTP->date() < form->ToDateDTP->date();
        if (page == 2) {
            walk.points = form->Wizard().Analysis.PointCount();
            walk.charted = form->Chart->Values().size();
            if (!form->Rows.empty())
                walk.firstWeight = form->Rows[0]->WeightE->text();
        }
    }
    walk.result = form->result();
    if (form->isVisible())
        form->reject();
}

class PairTradingWizardE2e : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        LinkExchangeLibraries();
        CopyLanguage("Russian");
        CopyLanguage("English");
        std::filesystem::copy(std::string(KALVORIS_BIN_DIR) + "/Templates",
                              program.File("Templates"));
        std::filesystem::create_directories(program.File("mt"));
    }
};

TEST_F(PairTradingWizardE2e, RunsToAGeneratedProjectOnTheSimulatedTerminal) {
    SpawnedProgram terminal;
    ASSERT_TRUE(terminal.Start("metatrader-side", {"1", program.File("mt"), "--sample-history"}));
    ASSERT_EQ(terminal.ReadLine(), "ready");
    TMainForm& f = Create();

    Walk walk;
    OnNextModal<TProjectWizardSelectionForm>([&](TProjectWizardSelectionForm* choice) {
        OnNextModal<TPairTradingProjectWizardForm>(
            [&](TPairTradingProjectWizardForm* form) { WalkThePages(form, walk); });
        choice->PairTradingRB->setChecked(true);
        choice->OkB->click();
    });
    answers = {false, true}; // the unnamed project not saved; a wizard used
    f.Commands().Action("ANewSettings")->trigger();

    EXPECT_EQ(walk.symbols, (QStringList{"EURUSD", "GBPUSD", "USDJPY", "XAUUSD"}));
    // Period, spread, strategy, its parameters (Bollinger Bands), done.
    EXPECT_EQ(walk.pages, (std::vector<int>{1, 2, 3, 4, 7}));
    EXPECT_TRUE(walk.periodProposed);
    EXPECT_GT(walk.points, 100);
    EXPECT_EQ(walk.charted, static_cast<size_t>(walk.points));
    // A fitted spread, not the fallback of one symbol against the other.
    EXPECT_NE(walk.firstWeight, "1");
    EXPECT_NE(walk.firstWeight, "");
    EXPECT_EQ(walk.result, QDialog::Accepted);
    EXPECT_TRUE(messages.empty()) << messages.front();

    TIniFile ini(program.File("Temp/Temp.ini"));
    EXPECT_EQ(ini.ReadString("1_EURUSD", "SecCode", ""), "EURUSD");
    EXPECT_EQ(ini.ReadString("1_GBPUSD", "SecCode", ""), "GBPUSD");
    EXPECT_EQ(ini.ReadString("Common", "ScriptFileName", ""), "BBScript.txt");
    EXPECT_TRUE(std::filesystem::exists(program.File("Temp/BBScript.txt")));
    EXPECT_EQ(f.engine().Structure().Instruments.Count, 2);
    EXPECT_EQ(f.engine().Series().Dates.Count, walk.points);
}

} // namespace
