/*
 * Tests how the project file reads and writes global variables, colour texts and chart indicators,
 * using an in-memory profile file. Each variable or indicator sits in a numbered section,
 * GlobVar_N or Function_N. Reading walks the numbers from zero and stops at the first missing
 * section, so anything after a gap is ignored. Reading indicators builds them from the registered
 * prototypes by name, resolves inputs to series by index, and binds outputs to the fake chart and
 * its edit and remove menus. The round-trip cases write what was read and compare the result.
 */
#include "project/files/ProjectFile.h"

#include "core/series/TTimeSeriesSet.h"
#include "core/series/indicators/TBBandSerieFunction.h"
#include "core/series/indicators/TMASerieFunction.h"
#include "core/series/indicators/TMeanPriceSerieFunction.h"
#include "core/series/indicators/TSerieFunctionSet.h"
#include "core/services/ChartMenu.h"
#include "core/services/SeriesChart.h"
#include "project/files/ColorText.h"
#include "script/TVariantList.h"
#include "support/FakeChart.h"
#include "support/MemoryProfileFile.h"
#include "support/ProjectObjectsKit.h"
#include "support/SeriesTestKit.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

// Covers the text rule: a comma or a dot as the decimal mark, spaces trimmed, and lowercase "null"
// as Null while "NULL" stays text. A section without a Value key reads as the real 0.
TEST(ProjectFileVariables, ValuesReadBackByTheTextRule) {
    MemoryProfileFile file;
    struct Case {
        const char* stored; // null: no Value key
        Variant::Kind kind;
        double real;
        const char* text;
    } cases[] = {
        {"1,5", Variant::Kind::Real, 1.5, ""},    {"1.5", Variant::Kind::Real, 1.5, ""},
        {" 42 ", Variant::Kind::Real, 42, ""},    {"null", Variant::Kind::Null, 0, ""},
        {"NULL", Variant::Kind::Text, 0, "NULL"}, {"abc", Variant::Kind::Text, 0, "abc"},
        {nullptr, Variant::Kind::Real, 0, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string section = "GlobVar_" + std::to_string(n++);
        // n is already incremented here, so GlobVar_0 gets the name " v1 ", which reads back
        // trimmed as "v1" to match i + 1 below.
        file.WriteString(section, "Name", " v" + std::to_string(n) + " ");
        if (c.stored)
            file.WriteString(section, "Value", c.stored);
    }
    // Sections 0 to 6 are written and GlobVar_7 is absent, so this section lies past the gap.
    file.WriteString("GlobVar_8", "Name", "after a gap: not read");
    TVariantList GlobalVariables;
    // This entry is absent after the read, which shows that reading replaces the list's contents
    // rather than appending to them.
    GlobalVariables.AddVariable("old", Variant::fromInteger(1));

    ReadGlobalVariables(file, GlobalVariables);
    ASSERT_EQ(GlobalVariables.Count, 7);
    for (int i = 0; i < 7; ++i) {
        const Case& c = cases[i];
        const TVarType* v = GlobalVariables.Items[i];
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        EXPECT_EQ(v->Name, "v" + std::to_string(i + 1));
        ASSERT_EQ(v->Value.kind(), c.kind);
        if (c.kind == Variant::Kind::Real) {
            EXPECT_EQ(v->Value.realValue(), c.real);
        }
        if (c.kind == Variant::Kind::Text) {
            EXPECT_EQ(v->Value.textValue(), c.text);
        }
    }
}

TEST(ProjectFileVariables, EveryKindRoundTrips) {
    TVariantList GlobalVariables;
    GlobalVariables.AddVariable("Level", Variant::fromReal(-0.125));
    GlobalVariables.AddVariable("Lots", Variant::fromInteger(3));
    GlobalVariables.AddVariable("Note", Variant::fromText("Спред GAZP/SBER"));
    GlobalVariables.AddVariable("Missing", Variant::null());
    GlobalVariables.AddVariable("Level", Variant::fromReal(1e-7)); // repeated names stay
    MemoryProfileFile file;
    WriteGlobalVariables(file, GlobalVariables);
    // The integer 3 is written without a decimal part, and the null is written as the lowercase
    // word that the reader turns back into Null.
    EXPECT_EQ(file.ReadString("GlobVar_1", "Value", ""), "3");
    EXPECT_EQ(file.ReadString("GlobVar_3", "Value", ""), "null");

    // The list is read back into itself: the count stays 5, not 10, and the repeated "Level" keeps
    // its own value at index 4.
    ReadGlobalVariables(file, GlobalVariables);
    ASSERT_EQ(GlobalVariables.Count, 5);
    EXPECT_EQ(GlobalVariables.Items[0]->Value.realValue(), -0.125);
    EXPECT_EQ(GlobalVariables.Items[1]->Value.realValue(), 3); // integers come back as reals
    EXPECT_EQ(GlobalVariables.Items[2]->Value.textValue(), "Спред GAZP/SBER");
    EXPECT_TRUE(GlobalVariables.Items[3]->Value.isNull());
    EXPECT_EQ(GlobalVariables.Items[4]->Name, "Level");
    EXPECT_EQ(GlobalVariables.Items[4]->Value.realValue(), 1e-7);
}

// Known colours are written by name and others as "$" with eight hex digits. Names read back in
// any case, and plain decimal text is accepted too. Non-hex digits, more than eight digits,
// unknown names and empty text all make StringToColor return false.
TEST(ColorText, NamesAndHexadecimalValues) {
    EXPECT_EQ(ColorToString(0x0000FF), "clRed");
    EXPECT_EQ(ColorToString(0x00123456), "$00123456");
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t color;
    } cases[] = {
        {"clRed", true, 0x0000FF}, {"CLBLUE", true, 0xFF0000}, {"$00123456", true, 0x123456},
        {"$ff", true, 0xFF},       {"255", true, 255},         {"clNoSuch", false, 0},
        {"$12x", false, 0},        {"$123456789", false, 0},   {"", false, 0}};
    for (const Case& c : cases) {
        std::uint32_t color = 7;
        EXPECT_EQ(StringToColor(c.text, color), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(color, c.color) << c.text;
        }
    }
}

// The chart with its menus, the spread groups with three points and the registered indicators.
class ProjectFileFunctions : public ::testing::Test {
protected:
    // Three points at times 100001 to 100003, with bids 1, 2, 3 and offers 2, 3, 4. The false
    // argument adds the GAZP group as the hidden leg group. The prototypes are what indicator
    // names are matched against.
    void SetUp() override {
        AddSpreadGroups(SeriesSet);
        for (double v : {1.0, 2.0, 3.0}) {
            SeriesSet.Dates.Push(20240101);
            SeriesSet.Times.Push(100000 + v);
            SeriesSet.BidSerie()->Data.Push(v);
            SeriesSet.OfferSerie()->Data.Push(v + 1);
        }
        AddGroup(SeriesSet, "GAZP", {"GAZP Bid", "GAZP Offer"}, false);
        SerieFunctionPrototypes.Append(new TMASerieFunction());
        SerieFunctionPrototypes.Append(new TBBandSerieFunction());
        SerieFunctionPrototypes.Append(new TMeanPriceSerieFunction());
        kit.Services.BindChart(&Chart, &EditMenu, &RemoveMenu);
    }

    FakeSeriesChart Chart;
    FakeChartMenu EditMenu, RemoveMenu;
    MemoryProfileFile File;
    kalvoris::test::ProjectObjectsKit kit;
    TTimeSeriesSet& SeriesSet = kit.Series;
    TSerieFunctionSet& ChartFunctions = kit.Functions;
    TSerieFunctionSet& SerieFunctionPrototypes = kit.Prototypes;
};

// Series index 0 is the bid, 1 the offer and 2 the first indicator output. The unknown name in
// Function_1 is skipped, but reading still goes on to Function_2 and stops only at the missing
// Function_3.
TEST_F(ProjectFileFunctions, ReadsInputsOutputsAndChainsIndicators) {
    File.WriteString("Function_0", "Name", " Moving Average ");
    File.WriteString("Function_0", "InputParam0", "1"); // the spread offer
    File.WriteString("Function_0", "InputParam1", "2");
    File.WriteString("Function_0", "OutputParam0_IdName", " Slow ");
    File.WriteString("Function_0", "OutputParam0_Color", "clRed");
    File.WriteString("Function_1", "Name", "No Such Indicator");
    File.WriteString("Function_2", "Name", "Bollinger Bands");
    File.WriteString("Function_2", "InputParam0", "2"); // the output of Function_0
    File.WriteString("Function_2", "InputParam2", "1,5x");
    File.WriteString("Function_2", "OutputParam1_Color", "no colour");
    File.WriteString("Function_4", "Name", "Mean Price"); // after the gap: not read

    ReadProjectFunctions(File, kit.Objects);
    ASSERT_EQ(ChartFunctions.Count, 2);
    TSerieFunction* average = ChartFunctions.Items[0];
    TSerieFunction* bands = ChartFunctions.Items[1];
    EXPECT_EQ(average->Inputs.Items[0]->SourceRef, SeriesSet.OfferSerie());
    EXPECT_EQ(average->Inputs.Items[1]->Value, 2);
    TTimeSerie* slow = average->Outputs.Items[0]->Serie;
    EXPECT_EQ(slow->Name, "Slow");
    // A period-2 average over offers 2, 3, 4 gives NA, then (2+3)/2 = 2.5 and (3+4)/2 = 3.5.
    EXPECT_EQ(Values(*slow), (std::vector<double>{NA, 2.5, 3.5}));
    EXPECT_EQ(bands->Inputs.Items[0]->SourceRef, slow);
    // "1,5x" fails to parse, and the bad colour text leaves the output with its prototype name and
    // default.
    EXPECT_EQ(bands->Inputs.Items[2]->Value, 2.0); // did not parse: the default
    EXPECT_EQ(bands->Outputs.Items[1]->Serie->Name, "BBandTop");

    auto* slowLine = static_cast<FakeChartSeries*>(slow->ChartSeries);
    ASSERT_NE(slowLine, nullptr);
    EXPECT_EQ(slowLine->LineColor, 0x0000FFu);
    EXPECT_EQ(slowLine->Title, "Moving Average [Slow]");
    // The leading NA is not plotted, so three values give two chart points.
    EXPECT_EQ(slowLine->PointCount(), 2);
    // Output groups follow the hidden leg group: indices 3 and 4.
    EXPECT_EQ(EditMenu.Items, (std::vector<std::string>{"EditFunction3MI", "EditFunction4MI"}));
    // Only the two indicators that were built get menu entries. The skipped unknown name leaves no
    // gap in them.
    EXPECT_EQ(RemoveMenu.Captions, (std::vector<std::string>{"Moving Average", "Bollinger Bands"}));
    EXPECT_TRUE(EditMenu.Enabled);
}

// An input index with no matching series leaves the source null, yet the indicator itself is still
// created.
TEST_F(ProjectFileFunctions, SeriesIndexBeyondTheKnownKeepsTheDefaultSource) {
    File.WriteString("Function_0", "Name", "Moving Average");
    File.WriteString("Function_0", "InputParam0", "5");
    ReadProjectFunctions(File, kit.Objects);
    ASSERT_EQ(ChartFunctions.Count, 1);
    EXPECT_EQ(ChartFunctions.Items[0]->Inputs.Items[0]->SourceRef, nullptr);
}

// Writing emits every input and output, defaults included: the bands' period 7 and each output's
// name and colour. The parsed "$00123456" is kept because it matches no named colour.
TEST_F(ProjectFileFunctions, WrittenIndicatorsReadBackTheSame) {
    File.WriteString("Function_0", "Name", "Moving Average");
    File.WriteString("Function_0", "InputParam0", "1");
    File.WriteString("Function_0", "InputParam1", "3");
    File.WriteString("Function_1", "Name", "Bollinger Bands");
    File.WriteString("Function_1", "InputParam0", "2");
    File.WriteString("Function_1", "InputParam2", "1.5");
    File.WriteString("Function_1", "OutputParam2_Color", "$00123456");
    ReadProjectFunctions(File, kit.Objects);

    MemoryProfileFile written;
    WriteProjectFunctions(written, kit.Objects);
    EXPECT_EQ(written.Text(), "[Function_0]\nName=Moving Average\nInputParam0=1\nInputParam1=3\n"
                              "OutputParam0_IdName=MA\nOutputParam0_Color=clRed\n"
                              "[Function_1]\nName=Bollinger Bands\nInputParam0=2\n"
                              "InputParam1=7\nInputParam2=1.5\n"
                              "OutputParam0_IdName=BBandCenter\nOutputParam0_Color=clGreen\n"
                              "OutputParam1_IdName=BBandTop\nOutputParam1_Color=clBlue\n"
                              "OutputParam2_IdName=BBandBottom\nOutputParam2_Color=$00123456\n");
}

} // namespace
