/*
 * Tests TSerieFunctionSet. FindSerieFunction clones the prototype whose name matches exactly. The
 * chain fixture builds four indicators on one series set, with fake chart and menus bound through
 * PlainMainWindowServices. Recalculate must reach indicators fed through others, and CalculateLast
 * must follow an overwritten source bar. IndexOfSerie must map an output series to its indicator,
 * and RemoveChartFunction must remove every indicator that reads a removed one, even across
 * cycles, and update the chart and menus. Fresh builds the expected values from a clone on a
 * scratch set.
 */
#include "core/series/indicators/TSerieFunctionSet.h"

#include "core/series/indicators/TBBandSerieFunction.h"
#include "core/series/indicators/TEMASerieFunction.h"
#include "core/series/indicators/TMASerieFunction.h"
#include "core/series/indicators/TMeanPriceSerieFunction.h"
#include "core/services/PlainMainWindowServices.h"

#include "support/FakeChart.h"
#include "support/SeriesTestKit.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kalvoris;

namespace {

void EmptyFunctions(TSerieFunctionSet& set) {
    // DeleteRange takes an inclusive last index, so an empty set is skipped rather than given
    // range 0..-1.
    if (set.Count > 0)
        set.DeleteRange(0, set.Count - 1);
}

void EmptyGroups(TTimeSeriesSet& set) {
    // Empties the axis and series data without touching the chart, then deletes every group.
    set.Clear(false);
    if (set.Groups.Count > 0)
        set.Groups.DeleteRange(0, set.Groups.Count - 1);
}

TEST(FindSerieFunction, ClonesThePrototypeOfThatExactName) {
    TSerieFunctionSet prototypes;
    prototypes.Append(new TMeanPriceSerieFunction());
    prototypes.Append(new TMASerieFunction());
    prototypes.Append(new TEMASerieFunction());
    prototypes.Append(new TBBandSerieFunction());

    // Index 2 is the EMA prototype, so the result must be a new object of that type, owned by the
    // caller.
    std::unique_ptr<TSerieFunction> ema(
        FindSerieFunction("Exponential Moving Average", prototypes));
    ASSERT_NE(ema, nullptr);
    EXPECT_NE(ema.get(), prototypes.Items[2]);
    EXPECT_NE(dynamic_cast<TEMASerieFunction*>(ema.get()), nullptr);

    // A different case, a trailing space, an empty name or a prefix all fail to match.
    for (const char* name : {"moving average", "Moving Average ", "", "Bollinger"})
        EXPECT_EQ(FindSerieFunction(name, prototypes), nullptr) << name;
}

// Indicators chained on one set: A reads the source, B reads A, C reads B, D reads the
// source; the chart and both menus are fakes bound as the main window binds the real ones.
class ChartFunctionChain : public ::testing::Test {
protected:
    TTimeSeriesSet SeriesSet;
    TSerieFunctionSet ChartFunctions;
    kalvoris::PlainMainWindowServices services;

    void SetUp() override {
        // Groups end up as Bid 0, Offer 1, Source 2, then A to D at 3 to 6 in the order they are
        // added; the source holds 1 to 8.
        AddSpreadGroups(SeriesSet);
        source = AddGroup(SeriesSet, "Source", {"Source"})->Series.Items[0];
        SetValues(*source, {1, 2, 3, 4, 5, 6, 7, 8});
        services.BindChart(&chart, &editMenu, &removeMenu);

        a = Add(new TMASerieFunction(), source, 2, "A");
        b = Add(new TEMASerieFunction(), a->Outputs.Items[0]->Serie, 3, "B");
        c = Add(new TMASerieFunction(), b->Outputs.Items[0]->Serie, 2, "C");
        d = Add(new TBBandSerieFunction(), source, 3, "D");
        // Computes every bar, up to index 7, with chart output.
        ChartFunctions.CalculateRange(source->Count() - 1, true);
    }
    void TearDown() override {
        // Functions are emptied before the groups that hold their series.
        EmptyFunctions(ChartFunctions);
        EmptyGroups(SeriesSet);
    }

    TSerieFunction* Add(TSerieFunction* f, TTimeSerie* input, double period,
                        const std::string& tag) {
        // Each output gets a chart series named tag plus output index, such as D0 to D2, and both
        // menus get the tag.
        AttachOutputs(*f, SeriesSet);
        f->OutputGroup->Name = tag;
        SetSource(*f, 0, input);
        f->Inputs.Items[1]->Value = period;
        for (int k = 0; k < f->Outputs.Count; ++k)
            f->Outputs.Items[k]->Serie->ChartSeries = chart.AddSeries(tag + std::to_string(k));
        ChartFunctions.Append(f);
        editMenu.Items.push_back(tag);
        removeMenu.Items.push_back(tag);
        return f;
    }

    // The outputs of a fresh copy of f computed over everything it reads now.
    static std::vector<double> Fresh(const TSerieFunction& f, TTimeSerie* input) {
        TTimeSeriesSet scratch;
        // The clone keeps the current parameters, and the scratch set keeps its outputs out of
        // SeriesSet; only output 0 is compared.
        std::unique_ptr<TSerieFunction> copy(f.Clone());
        AttachOutputs(*copy, scratch);
        SetSource(*copy, 0, input);
        copy->CalculateRange(input->Count() - 1, false);
        return Values(*copy->Outputs.Items[0]->Serie);
    }
    static std::vector<double> Out(const TSerieFunction* f) {
        return Values(*f->Outputs.Items[0]->Serie);
    }
    FakeChartSeries* ChartOf(const TSerieFunction* f) {
        return static_cast<FakeChartSeries*>(f->Outputs.Items[0]->Serie->ChartSeries);
    }

    FakeSeriesChart chart;
    FakeChartMenu editMenu, removeMenu;
    TTimeSerie* source = nullptr;
    TSerieFunction *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
};

TEST_F(ChartFunctionChain, RecalculateReachesIndicatorsFedThroughOthers) {
    a->Inputs.Items[1]->Value = 3;
    // A is index 0; its period changes from 2 to 3, so B, which reads A, and C, which reads B,
    // must change too.
    ChartFunctions.Recalculate(0, true);

    EXPECT_EQ(Out(a), Fresh(*a, source));
    EXPECT_EQ(Out(b), Fresh(*b, a->Outputs.Items[0]->Serie));
    // C reads A only through B; leaving it alone would keep a stale line on the chart.
    EXPECT_EQ(Out(c), Fresh(*c, b->Outputs.Items[0]->Serie));
    // C's chart line is cleared once, so it is redrawn.
    EXPECT_EQ(ChartOf(c)->ClearCount, 1);
    EXPECT_EQ(ChartOf(d)->ClearCount, 0); // D does not depend on A
}

TEST_F(ChartFunctionChain, RecalculateOutsideTheListDoesNothing) {
    const std::vector<double> before = Out(a);
    // The list holds four functions, so -1 and 4 are ignored.
    ChartFunctions.Recalculate(-1, true);
    ChartFunctions.Recalculate(4, true);
    EXPECT_EQ(Out(a), before);
}

TEST_F(ChartFunctionChain, CalculateLastFollowsAnOverwrittenSourceThroughTheChain) {
    // Bar 7 changes from 8 to 20 in place, with no bar added.
    source->Data.Items[source->Count() - 1] = 20;
    ChartFunctions.CalculateLast();
    EXPECT_EQ(Out(a), Fresh(*a, source));
    EXPECT_EQ(Out(b), Fresh(*b, a->Outputs.Items[0]->Serie));
    EXPECT_EQ(Out(c), Fresh(*c, b->Outputs.Items[0]->Serie));
    EXPECT_EQ(Out(d), Fresh(*d, source));
}

TEST_F(ChartFunctionChain, IndexOfSerieFindsTheIndicatorWritingIt) {
    EXPECT_EQ(ChartFunctions.IndexOfSerie(c->Outputs.Items[0]->Serie), 2);
    // Output 2 of D, its bottom band, still maps to D at index 3; no indicator writes the source.
    EXPECT_EQ(ChartFunctions.IndexOfSerie(d->Outputs.Items[2]->Serie), 3);
    EXPECT_EQ(ChartFunctions.IndexOfSerie(source), -1);
    EXPECT_EQ(ChartFunctions.IndexOfSerie(nullptr), -1);
}

TEST_F(ChartFunctionChain, RemovingAnIndicatorRemovesEveryIndicatorItFeeds) {
    TMultiTimeSerie* dGroup = d->OutputGroup;
    // Removing A also removes B and C, which depend on it, leaving D; groups drop from 7 to 4.
    ChartFunctions.RemoveChartFunction(0, SeriesSet, services);

    ASSERT_EQ(ChartFunctions.Count, 1);
    EXPECT_EQ(ChartFunctions.Items[0], d);
    EXPECT_EQ(SeriesSet.Groups.Count, 4); // spread bid, offer, source, D
    EXPECT_EQ(SeriesSet.IndexOfGroup(dGroup), 3);
    // No remaining series, including D's, carries this name.
    EXPECT_EQ(SeriesSet.FindSerie("Линия средней"), nullptr);
    const std::vector<std::string> removed = {"C0", "B0", "A0"};
    // Chart lines go dependents first: C0, then B0, then A0.
    EXPECT_EQ(chart.Removed, removed);
    const std::vector<std::string> left = {"D"};
    EXPECT_EQ(editMenu.Items, left);
    EXPECT_EQ(removeMenu.Items, left);
    EXPECT_TRUE(editMenu.Enabled);
    EXPECT_TRUE(removeMenu.Enabled);

    // Removing the last indicator leaves the three base groups and disables both menus.
    ChartFunctions.RemoveChartFunction(0, SeriesSet, services);
    EXPECT_EQ(ChartFunctions.Count, 0);
    EXPECT_EQ(SeriesSet.Groups.Count, 3);
    EXPECT_TRUE(editMenu.Items.empty());
    EXPECT_FALSE(editMenu.Enabled);
    EXPECT_FALSE(removeMenu.Enabled);
}

TEST_F(ChartFunctionChain, RemovingTheLastOfAChainLeavesTheOthers) {
    // Nothing reads C, so only C goes.
    ChartFunctions.RemoveChartFunction(2, SeriesSet, services);
    ASSERT_EQ(ChartFunctions.Count, 3);
    EXPECT_EQ(ChartFunctions.Items[2], d);
    const std::vector<std::string> left = {"A", "B", "D"};
    EXPECT_EQ(editMenu.Items, left);
    EXPECT_EQ(chart.Removed, std::vector<std::string>{"C0"});
}

TEST_F(ChartFunctionChain, RemovingAnIndicatorAlsoRemovesAnEarlierOneEditedToReadIt) {
    // A edited to read D's centre line: removing D must not leave A reading a deleted series.
    SetSource(*a, 0, d->Outputs.Items[0]->Serie);
    // Removing D takes A, and through A also B and C, so the chart is left with no series.
    ChartFunctions.RemoveChartFunction(3, SeriesSet, services);
    ASSERT_EQ(ChartFunctions.Count, 0);
    EXPECT_EQ(SeriesSet.Groups.Count, 3);
    EXPECT_TRUE(editMenu.Items.empty());
    EXPECT_EQ(chart.Series.size(), 0u);
}

TEST_F(ChartFunctionChain, RemovingIndicatorsThatReadEachOtherEndsAndRemovesBoth) {
    // D and C now read each other; removal must still end, and it takes both while A and B stay,
    // leaving 5 groups.
    SetSource(*d, 0, c->Outputs.Items[0]->Serie);
    SetSource(*c, 0, d->Outputs.Items[1]->Serie);
    ChartFunctions.RemoveChartFunction(2, SeriesSet, services);
    ASSERT_EQ(ChartFunctions.Count, 2);
    EXPECT_EQ(ChartFunctions.Items[0], a);
    EXPECT_EQ(ChartFunctions.Items[1], b);
    const std::vector<std::string> left = {"A", "B"};
    EXPECT_EQ(editMenu.Items, left);
    EXPECT_EQ(removeMenu.Items, left);
    EXPECT_EQ(SeriesSet.Groups.Count, 5);
}

TEST_F(ChartFunctionChain, RemovingOutsideTheListDoesNothing) {
    // Index 4 equals the count, and neither index changes the list or the menus.
    ChartFunctions.RemoveChartFunction(4, SeriesSet, services);
    ChartFunctions.RemoveChartFunction(-1, SeriesSet, services);
    EXPECT_EQ(ChartFunctions.Count, 4);
    EXPECT_EQ(editMenu.Items.size(), 4u);
}

TEST_F(ChartFunctionChain, RemovingWithoutChartOrMenusStillRemovesTheData) {
    // With no chart or menus bound, removing B still takes C with it, and their groups leave the
    // set.
    services.BindChart(nullptr, nullptr, nullptr);
    ChartFunctions.RemoveChartFunction(1, SeriesSet, services);
    ASSERT_EQ(ChartFunctions.Count, 2);
    EXPECT_EQ(ChartFunctions.Items[1], d);
    EXPECT_EQ(SeriesSet.Groups.Count, 5);
}

} // namespace
