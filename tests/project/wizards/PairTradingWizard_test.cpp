/*
 * Tests the pair-trading wizard end to end against a fake terminal whose three histories make the
 * spread fit exact. The fixture wires a query factory to that fake, lists four symbols, and leaves
 * all of them unchecked. ToParameters walks through symbol checking, period, spread fit and
 * strategy choice. The tests then check button states, refused names, and the finish step, which
 * writes the project and data file into the program's Temp folder and opens them. They also cover
 * missing templates, an unwritable target and the time-frame table.
 */
#include "project/wizards/PairTradingWizard.h"

#include "core/series/TTimeSeriesSet.h"
#include "core/structure/TradingStructure.h"
#include "platform/text/TIniFile.h"
#include "script/TVariantList.h"
#include "support/FakeMTQueries.h"
#include "support/WizardTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace kalvoris;

namespace {

// Three symbols whose closes make the weights 0.53, -1 and 0.2 exactly: C2 = 0.53 C1 + 0.2 C3.
class PairTradingWizardTest : public ::testing::Test {
protected:
    // Each history has 200 one-minute bars from midnight of 2 January; AAA and CCC move at
    // different frequencies, so the two regressors stay independent and the fit recovers 0.53 and
    // 0.2 exactly.
    void SetUp() override {
        auto wave = [](int i) { return std::sin(i * 0.3); };
        auto& a = terminal.Symbols["AAA"];
        a.History =
            test::FakeMTQueries::Minutes(20240102, 0, 200, [&](int i) { return 10 + wave(i); });
        // All three symbols get the same market values, so lot sizing treats them alike.
        a.Market = {{15, 100}, {17, 0.01}, {16, 1}, {27, 3}};
        auto& c = terminal.Symbols["CCC"];
        c.History = test::FakeMTQueries::Minutes(20240102, 0, 200,
                                                 [](int i) { return 20 + std::cos(i * 0.7); });
        c.Market = {{15, 100}, {17, 0.01}, {16, 1}, {27, 3}};
        auto& b = terminal.Symbols["BBB"];
        b.History = test::FakeMTQueries::Minutes(20240102, 0, 200, [&](int i) {
            return 0.53 * (10 + wave(i)) + 0.2 * (20 + std::cos(i * 0.7)) + 100;
        });
        b.Market = {{15, 100}, {17, 0.01}, {16, 1}, {27, 3}};
        b.Currency = "EUR";
        // The factory ignores its argument and returns an adapter that forwards every query to the
        // fixture's fake; it holds a reference, which is valid because the fake lives as long as
        // the fixture.
        wizard.MakeQueries = [this](int) {
            struct Borrowed : MTQueries {
                test::FakeMTQueries& t;
                explicit Borrowed(test::FakeMTQueries& q) : t(q) {}
                int GetMTSymbolInfo(const std::string& s, int f, std::string& x) override {
                    return t.GetMTSymbolInfo(s, f, x);
                }
                int GetMTMarketInfo(const std::string& s, int m, double& v) override {
                    return t.GetMTMarketInfo(s, m, v);
                }
                int GetMTBarsCount(const std::string& s, int f) override {
                    return t.GetMTBarsCount(s, f);
                }
                int GetMTBarInfo(const std::string& s, int a, int f, int w, double& v) override {
                    return t.GetMTBarInfo(s, a, f, w, v);
                }
                int GetMTBarIndex(const std::string& s, int d, int m, int f, double& v) override {
                    return t.GetMTBarIndex(s, d, m, f, v);
                }
                int GetMTSerie(const std::string& s, int d, int m, int c, int f, int k,
                               DynArray<double>& v) override {
                    return t.GetMTSerie(s, d, m, c, f, k, v);
                }
            };
            return std::make_unique<Borrowed>(terminal);
        };
        // DDD has no history in the fake and is never checked; it only pads the list to four.
        wizard.Symbols = {"AAA", "BBB", "CCC", "DDD"};
        wizard.Checked = {false, false, false, false};
    }

    // Through the pages with the three symbols checked, to the strategy's parameters.
    void ToParameters(int strategy) {
        for (int i : {0, 1, 2})
            ASSERT_TRUE(wizard.CheckSymbol(i, true));
        wizard.TimeFrame = "M5";
        wizard.Next(); // 1: the period
        ASSERT_EQ(wizard.Page, 1);
        ASSERT_TRUE(wizard.NextEnabled);
        wizard.EndDate = 20240103; // the whole history
        wizard.Next();             // 2: the spread
        ASSERT_TRUE(wizard.SpreadReady);
        wizard.Next(); // 3
        wizard.SelectedStrategy = strategy;
        wizard.Next();
        ASSERT_EQ(wizard.Page, 4 + strategy);
    }

    test::WizardTestKit kit;
    test::FakeMTQueries terminal;
    PairTradingWizard wizard{kit.Context};
};

// Next is enabled only while at least one symbol is checked; unchecking the only one disables it
// again.
TEST_F(PairTradingWizardTest, PagesAndButtons) {
    EXPECT_FALSE(wizard.NextEnabled);
    EXPECT_FALSE(wizard.BackEnabled);
    ASSERT_TRUE(wizard.CheckSymbol(1, true));
    EXPECT_TRUE(wizard.NextEnabled);
    ASSERT_TRUE(wizard.CheckSymbol(1, false));
    EXPECT_FALSE(wizard.NextEnabled);
    ToParameters(PairTradingWizard::MeanReversion);
    // The proposals: 200 points, P = 100.
    EXPECT_EQ(wizard.MAPeriod, "100");
    EXPECT_EQ(wizard.BBPeriod, "100");
    EXPECT_EQ(wizard.BBDeviation, "2");
    // Back from the parameters page returns to 3, and two more steps return to the period page 1.
    wizard.Back();
    EXPECT_EQ(wizard.Page, 3);
    wizard.Back();
    wizard.Back();
    EXPECT_EQ(wizard.Page, 1);
    EXPECT_TRUE(wizard.BackEnabled);
    wizard.Back();
    EXPECT_EQ(wizard.Page, 0);
    EXPECT_FALSE(wizard.BackEnabled);
}

// A refused name shows one error, stays unchecked, and leaves Next disabled.
TEST_F(PairTradingWizardTest, SymbolsThatWouldBreakTheProjectCannotBeChecked) {
    wizard.Symbols = {"A[1]", "B,C", "D=E", "GOOD"};
    for (int i : {0, 1, 2}) {
        EXPECT_FALSE(wizard.CheckSymbol(i, true));
        EXPECT_FALSE(wizard.Checked[i]);
    }
    EXPECT_EQ(kit.Kit.Services.CallsStartingWith("ShowMessage Error").size(), 3u);
    EXPECT_FALSE(wizard.NextEnabled);
    EXPECT_TRUE(wizard.CheckSymbol(3, true));
}

// The typed BB deviation of 2.5 must reach the chart function's second input in the written
// project.
TEST_F(PairTradingWizardTest, FinishWritesTheProjectItsDataAndOpensIt) {
    ToParameters(PairTradingWizard::Bollinger);
    EXPECT_DOUBLE_EQ(wizard.Analysis.WizardWeights.Items[0], 0.53);
    EXPECT_DOUBLE_EQ(wizard.Analysis.WizardWeights.Items[1], -1);
    EXPECT_DOUBLE_EQ(wizard.Analysis.WizardWeights.Items[2], 0.2);
    wizard.BBDeviation = "2.5";
    wizard.Next();
    ASSERT_EQ(wizard.Page, 7);
    EXPECT_TRUE(wizard.NextIsFinish);
    EXPECT_FALSE(wizard.CancelEnabled);
    EXPECT_FALSE(wizard.BackEnabled);

    // The project is written as Temp.ini in the program's Temp folder and opened from that path.
    const std::string target = kit.Program.File("Temp/Temp.ini");
    ASSERT_EQ(kit.Opened, (std::vector<std::string>{target}));
    TIniFile ini(target);
    // M5 is stored as its length in minutes.
    EXPECT_EQ(ini.ReadString("Common", "TimeFrame", ""), "5");
    EXPECT_EQ(ini.ReadString("Common", "ScriptFileName", ""), "BBScript.txt");
    EXPECT_EQ(ini.ReadString("Common", "DataFileName", ""), "data.txt");
    // Positive weights are short legs, the negative one long.
    EXPECT_EQ(ini.ReadString("0_AAA", "SpredSide", ""), "-1");
    // Weight holds the magnitude and SpredSide the sign: BBB's -1 is written as weight 1 on side
    // 1.
    EXPECT_EQ(ini.ReadString("0_AAA", "Weight", ""), "0.53");
    EXPECT_EQ(ini.ReadString("0_BBB", "SpredSide", ""), "1");
    EXPECT_EQ(ini.ReadString("0_BBB", "Weight", ""), "1");
    EXPECT_EQ(ini.ReadString("0_CCC", "SpredSide", ""), "-1");
    EXPECT_EQ(ini.ReadString("0_CCC", "CollectData", ""), "1");
    EXPECT_EQ(ini.ReadString("Function_1", "Name", ""), "Bollinger Bands");
    EXPECT_EQ(ini.ReadString("Function_1", "InputParam2", ""), "2.5");
    EXPECT_EQ(ini.ReadString("GlobVar_0", "Name", ""), "PyramidingLevel");
    EXPECT_TRUE(std::filesystem::exists(kit.Program.File("Temp/BBScript.txt")));

    // The opened project: its spread is the wizard's, and the chart functions run on it.
    const TradingStructure& s = kit.Kit.Structure;
    // The two positive weights become short legs and the single negative weight the long leg.
    EXPECT_EQ(s.ShortLegs.Count, 2);
    EXPECT_EQ(s.LongLegs.Count, 1);
    // Unnamed, with bare names: the first save asks where, never into the wizard's Temp folder.
    EXPECT_EQ(kit.Kit.Settings.ProjectFileName, "");
    EXPECT_EQ(kit.Kit.Settings.DataFileName, "data.txt");
    EXPECT_EQ(kit.Kit.Settings.ScriptFileName, "BBScript.txt");
    // One date per bar, and the bid series at a given bar equals the fitted spread there, so the
    // spread is what the project charts.
    const TTimeSeriesSet& set = kit.Kit.Series;
    ASSERT_EQ(set.Dates.Count, 200);
    EXPECT_NEAR(set.BidSerie()->Data.Items[50], wizard.Analysis.SpreadAt(50), 1e-9);
    EXPECT_NE(set.FindSerie("BBandTop"), nullptr);
    EXPECT_NE(set.FindSerie("MeanPrice"), nullptr);
    EXPECT_DOUBLE_EQ(kit.Kit.GlobalVariables.GetVariable("PyramidingLevel").toReal(),
                     std::stod(wizard.BBPyramiding));

    // The data header lists date, time, the spread's bid and offer, then each leg's bid and offer,
    // named by index and symbol.
    const std::string data = TempFolder::Read(kit.Program.File("Temp/data.txt"));
    EXPECT_EQ(data.substr(0, data.find("\r\n")),
              "<DATE>,<TIME>,<BID>,<OFFER>,<0_AAA_BID>,<0_AAA_OFFER>,<0_BBB_BID>,<0_BBB_OFFER>,"
              "<0_CCC_BID>,<0_CCC_OFFER>");
    // A final Next on the success page ends the wizard.
    wizard.Next();
    EXPECT_TRUE(wizard.Finished);
}

// Both strategies run with only AAA and BBB; the net period of 77 must reach the grid's first
// chart input.
TEST_F(PairTradingWizardTest, StrategiesWriteTheirChartFunctionAndGlobals) {
    const struct {
        int strategy;
        const char* function;
        const char* script;
        std::vector<std::string> globals;
    } cases[] = {
        {PairTradingWizard::MeanReversion,
         "Moving Average",
         "MAScript.txt",
         {"Level", "PyramidingLevel"}},
        {PairTradingWizard::Grid, "Moving Average", "GridScript.txt", {"GridStep"}},
    };
    for (const auto& c : cases) {
        // Every case shares the kit, so it writes the same Temp target; finding no CCC leg proves
        // that the template was copied afresh.
        PairTradingWizard w(kit.Context);
        w.MakeQueries = wizard.MakeQueries;
        w.Symbols = {"AAA", "BBB"};
        w.Checked = {false, false};
        w.CheckSymbol(0, true);
        w.CheckSymbol(1, true);
        w.Next();
        w.EndDate = 20240103;
        w.Next();
        w.Next();
        w.SelectedStrategy = c.strategy;
        w.Next();
        w.NetMAPeriod = "77";
        w.Next();
        ASSERT_EQ(w.Page, 7);
        // TargetPath returns the file the wizard just wrote.
        TIniFile ini(w.TargetPath());
        EXPECT_EQ(ini.ReadString("Function_1", "Name", ""), c.function);
        EXPECT_EQ(ini.ReadString("Common", "ScriptFileName", ""), c.script);
        for (size_t i = 0; i < c.globals.size(); ++i)
            EXPECT_EQ(ini.ReadString("GlobVar_" + std::to_string(i), "Name", ""), c.globals[i]);
        if (c.strategy == PairTradingWizard::Grid) {
            EXPECT_EQ(ini.ReadString("Function_1", "InputParam1", ""), "77");
        }
        // A fresh copy of the template: the previous run's legs are gone.
        EXPECT_FALSE(ini.SectionExists("0_CCC"));
    }
}

TEST_F(PairTradingWizardTest, AMissingStrategyScriptStillMakesTheProject) {
    // The project is made and opened all the same; only the script is not copied.
    std::filesystem::remove(kit.Program.File("Templates/BBScript.txt"));
    ToParameters(PairTradingWizard::Bollinger);
    // Finishing without the script template must still reach page 7 and show no error message.
    wizard.Next();
    ASSERT_EQ(wizard.Page, 7);
    EXPECT_TRUE(wizard.NextIsFinish);
    EXPECT_EQ(kit.Opened, (std::vector<std::string>{kit.Program.File("Temp/Temp.ini")}));
    EXPECT_FALSE(std::filesystem::exists(kit.Program.File("Temp/BBScript.txt")));
    EXPECT_TRUE(kit.Kit.Services.CallsStartingWith("ShowMessage Error").empty());
    EXPECT_EQ(
        TIniFile(kit.Program.File("Temp/Temp.ini")).ReadString("Common", "ScriptFileName", ""),
        "BBScript.txt");
}

// Without the project template the wizard never reaches the success page: it writes no Temp.ini,
// opens nothing, and shows one error.
TEST_F(PairTradingWizardTest, AMissingProjectTemplateIsAnErrorAndNoSuccessPage) {
    std::filesystem::remove(kit.Program.File("Templates/SpreadTrading.ini"));
    ToParameters(PairTradingWizard::Bollinger);
    wizard.Next();
    EXPECT_EQ(wizard.Page, 4);
    EXPECT_FALSE(wizard.NextIsFinish);
    EXPECT_TRUE(kit.Opened.empty());
    EXPECT_FALSE(std::filesystem::exists(kit.Program.File("Temp/Temp.ini")));
    EXPECT_EQ(kit.Kit.Services.CallsStartingWith("ShowMessage Error").size(), 1u);
}

TEST_F(PairTradingWizardTest, AnUnwritableTargetIsAnError) {
    // "Temp" taken by a file: the folder cannot be made.
    kit.Program.Write("Temp", "x");
    // The wizard stays on the grid parameters page, 6, and opens nothing.
    ToParameters(PairTradingWizard::Grid);
    wizard.Next();
    EXPECT_EQ(wizard.Page, 6);
    EXPECT_TRUE(kit.Opened.empty());
    EXPECT_EQ(kit.Kit.Services.CallsStartingWith("ShowMessage Error").size(), 1u);
}

// The nine time frames map to minutes, from 1 up to 43200, which is 30 days of 1440 minutes.
TEST(PairTradingWizard, TimeFrames) {
    const int minutes[] = {1, 5, 15, 30, 60, 240, 1440, 10080, 43200};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(PairTradingWizard::TimeFrameToMinutes(PairTradingWizard::TimeFrames[i]),
                  minutes[i]);
}

} // namespace
