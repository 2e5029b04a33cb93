/*
 * Tests the arbitrage wizard by driving it with Next and Back over a WizardTestKit context and
 * then checking the kit's opened files, trading structure, script globals and recorded service
 * calls. The cases cover the source buttons laid out from the available terminals, the page path
 * each source takes, and the project each template produces from the typed answers. They also
 * cover a missing template, refused symbol names and the parsing rules of the numeric boxes. Each
 * test builds its own kit and wizard, so no state carries over between tests.
 */
#include "project/dialogs/NumberBox.h"
#include "project/wizards/ArbitrageWizard.h"

#include "core/structure/TradingStructure.h"
#include "script/TVariantList.h"
#include "support/WizardTestKit.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kalvoris;

namespace {

// Reads a script global by name as a real, so the project's parameters can be compared as numbers.
double Real(const TVariantList& list, const char* name) {
    return list.GetVariable(name).toReal();
}

// With the default context one source stays hidden; the visible buttons stack from 112 in steps of
// 24, so the second one sits at 136.
TEST(ArbitrageWizard, SourceButtonsFollowTheBridgesFound) {
    test::WizardTestKit kit;
    ArbitrageWizard wizard(kit.Context);
    // No bridge program: MetaTrader at the top, CQG 24 pixels below it.
    EXPECT_EQ(wizard.Buttons[ArbitrageWizard::MetaTrader].Top, 112);
    EXPECT_TRUE(wizard.Buttons[ArbitrageWizard::Cqg].Visible);
    EXPECT_EQ(wizard.Buttons[ArbitrageWizard::Cqg].Top, 136);
    EXPECT_FALSE(wizard.Buttons[ArbitrageWizard::SaxoTrader].Visible);

    // The second wizard is built after every flag is set, so it lays out all seven buttons from
    // the start.
    kit.Context.TerminalAvailable.fill(true);
    ArbitrageWizard all(kit.Context);
    const ArbitrageWizard::Source order[] = {
        ArbitrageWizard::MetaTrader, ArbitrageWizard::SaxoTrader, ArbitrageWizard::Integral,
        ArbitrageWizard::Cqg,        ArbitrageWizard::Lmax,       ArbitrageWizard::Rithmic,
        ArbitrageWizard::DxFeed};
    // Seven is the length of order; the i-th button sits at 112 + 24 i, so the last one is at 256.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(all.Buttons[order[i]].Top, 112 + 24 * i) << i;
}

// The first Next goes to the checked source's own page and the second to the shared page 4; Back
// retraces the same path to page 0, where it is disabled.
TEST(ArbitrageWizard, PagesFollowTheCheckedSource) {
    test::WizardTestKit kit;
    kit.Context.TerminalAvailable.fill(true);
    const struct {
        ArbitrageWizard::Source source;
        int page;
    } cases[] = {{ArbitrageWizard::Integral, 1},   {ArbitrageWizard::Cqg, 7},
                 {ArbitrageWizard::SaxoTrader, 2}, {ArbitrageWizard::MetaTrader, 3},
                 {ArbitrageWizard::Rithmic, 8},    {ArbitrageWizard::DxFeed, 9},
                 {ArbitrageWizard::Lmax, 10}};
    // A fresh wizard for each case, so Page starts at 0 every time.
    for (const auto& c : cases) {
        ArbitrageWizard wizard(kit.Context);
        wizard.Checked = c.source;
        wizard.Next();
        EXPECT_EQ(wizard.Page, c.page);
        EXPECT_TRUE(wizard.BackEnabled);
        wizard.Next();
        EXPECT_EQ(wizard.Page, 4);
        wizard.Back();
        EXPECT_EQ(wizard.Page, c.page);
        wizard.Back();
        EXPECT_EQ(wizard.Page, 0);
        EXPECT_FALSE(wizard.BackEnabled);
    }
}

// Each template, through the wizard: the opened project's leading and traded legs carry the
// answers, the script globals its parameters, and the project is unnamed with bare file names.
TEST(ArbitrageWizard, EveryTemplateMakesAProjectOfTheAnswers) {
    // Each case gives the source, the terminal expected on the long leg, the expected security
    // code and the expected account.
    const struct {
        ArbitrageWizard::Source source;
        uint8_t terminal;
        std::string code;
        int account;
    } cases[] = {
        {ArbitrageWizard::Integral, TerminalIntegral, "GBP/USD", 0},
        {ArbitrageWizard::SaxoTrader, TerminalSaxoTrader, "GBPUSD", 0},
        {ArbitrageWizard::MetaTrader, TerminalMetaTrader, "USDJPY", 5},
        {ArbitrageWizard::Cqg, TerminalCqg, "DRGBPUSD", 0},
        {ArbitrageWizard::Rithmic, TerminalRithmic, "CME.6E", 71},
        {ArbitrageWizard::DxFeed, TerminalDxFeed, "/6B", 72},
        {ArbitrageWizard::Lmax, TerminalLmax, "XAU/USD", 73},
    };
    // Every answer field is filled in every case, so only the checked source's answers may reach
    // the long leg, while the second account and symbol always form the short leg.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        test::WizardTestKit kit;
        kit.Context.TerminalAvailable.fill(true);
        ArbitrageWizard wizard(kit.Context);
        wizard.Checked = c.source;
        wizard.IntegralSymbol = 2;
        wizard.SaxoSymbol = "GBPUSD";
        wizard.MetaTraderAccount = "5";
        wizard.MetaTraderSymbol = "USDJPY";
        wizard.CQGSymbol = "DRGBPUSD";
        wizard.RithmicStock = "CME";
        wizard.RithmicSymbol = "6E";
        wizard.DxFeedSymbol = "/6B";
        wizard.LMAXSymbol = "XAU/USD";
        wizard.MetaTrader2Account = "12";
        wizard.MetaTrader2Symbol = "EURGBP";
        // The comma decimal separator must still yield a step of 0.1 on the short leg.
        wizard.MinLot = "0,1";
        wizard.OpenLevel = "0.0002";
        wizard.CloseLevel = "-0.0001";
        // Durations[10] is 0.013889, which matches 20 minutes as a fraction of a 1440-minute day;
        // the Duration global must carry it.
        wizard.MinTime = 10; // "20 min"
        // Four steps lead to the last page; with the template present this is page 6, where Next
        // finishes and both Back and Cancel are off.
        for (int i = 0; i < 4; ++i)
            wizard.Next();
        ASSERT_EQ(wizard.Page, 6);
        EXPECT_TRUE(wizard.NextIsFinish);
        EXPECT_FALSE(wizard.BackEnabled);
        EXPECT_FALSE(wizard.CancelEnabled);
        wizard.Next();
        EXPECT_TRUE(wizard.Finished);

        // Exactly one project is opened, and its file name is that of the checked source's
        // template.
        ASSERT_EQ(kit.Opened.size(), 1u);
        EXPECT_EQ(std::filesystem::path(kit.Opened[0]).filename().string(),
                  std::filesystem::path(ArbitrageWizard::TemplateOf(c.source)).filename().string());
        const TradingStructure& s = kit.Kit.Structure;
        ASSERT_GE(s.LongLegs.Count, 1);
        ASSERT_GE(s.ShortLegs.Count, 1);
        EXPECT_EQ(s.LongLegs.Items[0]->Terminal, c.terminal);
        EXPECT_EQ(s.LongLegs.Items[0]->SecCode, c.code);
        EXPECT_EQ(s.LongLegs.Items[0]->Account, c.account);
        EXPECT_EQ(s.ShortLegs.Items[0]->Terminal, TerminalMetaTrader);
        EXPECT_EQ(s.ShortLegs.Items[0]->SecCode, "EURGBP");
        EXPECT_EQ(s.ShortLegs.Items[0]->Account, 12);
        EXPECT_DOUBLE_EQ(s.ShortLegs.Items[0]->MinSharesCountStep, 0.1);
        const TVariantList& globals = kit.Kit.GlobalVariables;
        EXPECT_DOUBLE_EQ(Real(globals, "OpenLevel"), 0.0002);
        EXPECT_DOUBLE_EQ(Real(globals, "CloseLevel"), -0.0001);
        EXPECT_DOUBLE_EQ(Real(globals, "Duration"), 0.013889);
        // An empty project name leaves the opened project unnamed.
        EXPECT_EQ(kit.Kit.Settings.ProjectFileName, "");
        // Bare names: the first save writes them beside the project, never over the templates'.
        EXPECT_EQ(kit.Kit.Settings.ScriptFileName, "Arbitrage.txt");
        EXPECT_EQ(kit.Kit.Settings.DataFileName.find('/'), std::string::npos);
        EXPECT_NE(kit.Host.Script.find("OpenLevel"), std::string::npos);
    }
}

// With the default source's template removed, the fourth Next stops on page 5, nothing is opened,
// and the single error message names the missing file.
TEST(ArbitrageWizard, AMissingTemplateIsAnErrorAndNoSuccessPage) {
    test::WizardTestKit kit;
    std::filesystem::remove(kit.Program.File("Templates/Jessamy3.ini"));
    ArbitrageWizard wizard(kit.Context);
    for (int i = 0; i < 4; ++i)
        wizard.Next();
    EXPECT_EQ(wizard.Page, 5);
    EXPECT_FALSE(wizard.NextIsFinish);
    EXPECT_TRUE(kit.Opened.empty());
    const auto messages = kit.Kit.Services.CallsStartingWith("ShowMessage Error");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Jessamy3.ini"), std::string::npos);
}

// Names with a bracket, comma, equals sign or newline, and the empty name, all keep the wizard on
// page 3, with one error each, five in all.
TEST(ArbitrageWizard, SymbolsThatWouldBreakTheProjectAreRefused) {
    test::WizardTestKit kit;
    ArbitrageWizard wizard(kit.Context);
    wizard.Next(); // MetaTrader page
    for (const char* bad : {"EUR[1]", "EUR,USD", "A=B", "EUR\nUSD", ""}) {
        wizard.MetaTraderSymbol = bad;
        wizard.Next();
        EXPECT_EQ(wizard.Page, 3) << bad;
    }
    EXPECT_EQ(kit.Kit.Services.CallsStartingWith("ShowMessage Error").size(), 5u);
    wizard.MetaTraderSymbol = "EURUSD";
    wizard.Next();
    EXPECT_EQ(wizard.Page, 4);
}

// The account and period boxes are the settings dialogs' integer boxes: a number beyond the
// 32-bit range is no integer, so it never becomes another account.
TEST(ArbitrageWizard, NumericBoxes) {
    // The columns are: the typed text, the integer box's result, the real box's result while
    // typing, and the text left after the box loses focus.
    const struct {
        std::string text, integer, real, left;
    } cases[] = {
        {"12", "12", "12", "12"},
        {"1.5", "", "1.5", "1.5"},
        {"1,5", "", "1,5", "1,5"},
        {"x", "", "", "x"},
        {"-", "", "-", "0"},
        {"", "", "", "0"},
        {"2147483647", "2147483647", "2147483647", "2147483647"},
        {"-2147483648", "-2147483648", "-2147483648", "-2147483648"},
        {"5000000000", "", "5000000000", "5000000000"},
        {"-2147483649", "", "-2147483649", "-2147483649"},
    };
    // "-" and "" become "0" on leaving; values outside the 32-bit range are dropped by the integer
    // box but kept as reals.
    for (const auto& c : cases) {
        EXPECT_EQ(NumberBox::AfterIntegerChange(c.text), c.integer) << c.text;
        EXPECT_EQ(ArbitrageWizard::RealWhileTyping(c.text), c.real) << c.text;
        EXPECT_EQ(ArbitrageWizard::WhenLeft(c.text), c.left) << c.text;
    }
    // Index 0 of the duration table is 0.
    EXPECT_EQ(ArbitrageWizard::Durations[0], 0);
    EXPECT_EQ(ArbitrageWizard::Durations[10], 0.013889);
}

} // namespace
