/*
 * Checks the indicator base class TSerieFunction through four built-in indicators: what each
 * constructor registers, how Clone and InputsEqual treat parameters, and how calculation fills the
 * output series and a chart. SourceFeed binds an indicator's source input and output series to one
 * data set through Attach, and feeds it values through Push. FakeChartSeries records the points,
 * gaps and clears that an output series sends it. An indicator has to be attached, and its output
 * Serie given a ChartSeries, before CalculateRange or RecalculateAll draws anything. With no
 * output series attached, nothing is computed at all.
 */
#include "core/series/indicators/TSerieFunction.h"

#include "core/series/indicators/TBBandSerieFunction.h"
#include "core/series/indicators/TEMASerieFunction.h"
#include "core/series/indicators/TMASerieFunction.h"
#include "core/series/indicators/TMeanPriceSerieFunction.h"

#include "support/FakeChart.h"
#include "support/SeriesTestKit.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kalvoris;

namespace {

TEST(TSerieFunction, BuiltInIndicatorsRegisterTheirNamesInputsAndOutputs) {
    // One row per indicator: the name it registers, each input as (name, kind, default value) in
    // registration order, and each output as (name, id).
    struct Expected {
        std::unique_ptr<TSerieFunction> function;
        const char* name;
        std::vector<std::tuple<const char*, int, double>> inputs;
        std::vector<std::pair<const char*, const char*>> outputs;
    };
    Expected cases[] = {
        {std::make_unique<TMeanPriceSerieFunction>(),
         "Mean Price",
         {},
         {{"Cредняя цена", "MeanPrice"}}},
        {std::make_unique<TMASerieFunction>(),
         "Moving Average",
         {{"Источник", 0, NA}, {"Период", 2, 7}},
         {{"Линия средней", "MA"}}},
        {std::make_unique<TEMASerieFunction>(),
         "Exponential Moving Average",
         {{"Источник", 0, NA}, {"Период", 2, 7}},
         {{"Линия средней", "EMA"}}},
        {std::make_unique<TBBandSerieFunction>(),
         "Bollinger Bands",
         {{"Источник", 0, NA}, {"Период", 2, 7}, {"Отклонение", 1, 2.0}},
         {{"Центральная линия", "BBandCenter"},
          {"Верхняя линия канала", "BBandTop"},
          {"Нижняя линия канала", "BBandBottom"}}},
    };
    for (const Expected& e : cases) {
        const TSerieFunction& f = *e.function;
        EXPECT_EQ(f.Name, e.name);
        // ASSERT rather than EXPECT: a count mismatch stops the test before the loop below indexes
        // past either list. The streamed name tells which indicator failed.
        ASSERT_EQ(f.Inputs.Count, static_cast<int>(e.inputs.size())) << e.name;
        for (int k = 0; k < f.Inputs.Count; ++k) {
            EXPECT_EQ(f.Inputs.Items[k]->Name, std::get<0>(e.inputs[k])) << e.name;
            EXPECT_EQ(f.Inputs.Items[k]->Kind, std::get<1>(e.inputs[k])) << e.name;
            // EXPECT_EQ compares with ==, so the NA defaults match only because NA equals itself.
            // The same holds for the output Value check below.
            EXPECT_EQ(f.Inputs.Items[k]->Value, std::get<2>(e.inputs[k])) << e.name;
            // A freshly built indicator is unbound: no input points at a series, and no output has
            // a series until something attaches it.
            EXPECT_EQ(f.Inputs.Items[k]->SourceRef, nullptr);
        }
        ASSERT_EQ(f.Outputs.Count, static_cast<int>(e.outputs.size())) << e.name;
        for (int k = 0; k < f.Outputs.Count; ++k) {
            EXPECT_EQ(f.Outputs.Items[k]->Name, e.outputs[k].first) << e.name;
            EXPECT_EQ(f.Outputs.Items[k]->Id, e.outputs[k].second) << e.name;
            EXPECT_EQ(f.Outputs.Items[k]->Value, NA);
            EXPECT_EQ(f.Outputs.Items[k]->Serie, nullptr);
        }
    }
    // The mean price output begins with a Latin capital C, as projects have always stored it.
    EXPECT_EQ(TMeanPriceSerieFunction().Outputs.Items[0]->Name[0], 'C');
}

TEST(TSerieFunction, CloneCopiesParametersAndBindingsButNotTheRunningState) {
    SourceFeed feed;
    TBBandSerieFunction bb;
    feed.Attach(bb);
    // Period 2, so the two pushes below fill a whole window and leave running state behind.
    bb.Inputs.Items[1]->Value = 2;
    feed.Push(bb, 1);
    feed.Push(bb, 3);
    // Guards the clone checks below: without a non-NA PrevValue here, the clone's NA PrevValue
    // would prove nothing.
    ASSERT_NE(bb.Outputs.Items[0]->PrevValue, NA);

    std::unique_ptr<TSerieFunction> clone(bb.Clone());
    // Clone returns the base type, and the caller owns the result. The cast checks that the copy
    // keeps the Bollinger type.
    auto* copy = dynamic_cast<TBBandSerieFunction*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Name, "Bollinger Bands");
    EXPECT_EQ(copy->DataSet, &feed.Set);
    EXPECT_EQ(copy->OutputGroup, bb.OutputGroup);
    // LastIndex and WindowStart are back at -1, so the clone starts as if nothing had been
    // computed. DataSet, OutputGroup and the source binding carry over.
    EXPECT_EQ(copy->LastIndex, -1);
    EXPECT_EQ(copy->WindowStart, -1);
    ASSERT_EQ(copy->Inputs.Count, 3);
    EXPECT_EQ(copy->Inputs.Items[0]->SourceRef, feed.Source);
    EXPECT_EQ(copy->Inputs.Items[1]->Value, 2);
    ASSERT_EQ(copy->Outputs.Count, 3);
    for (int k = 0; k < 3; ++k) {
        // Outputs share the original's series objects and current Value, but PrevValue is reset.
        EXPECT_EQ(copy->Outputs.Items[k]->Serie, bb.Outputs.Items[k]->Serie);
        EXPECT_EQ(copy->Outputs.Items[k]->Value, bb.Outputs.Items[k]->Value);
        EXPECT_EQ(copy->Outputs.Items[k]->PrevValue, NA);
    }
    // The parameters are the clone's own.
    EXPECT_NE(copy->Inputs.Items[1], bb.Inputs.Items[1]);
    copy->Inputs.Items[1]->Value = 9;
    EXPECT_EQ(bb.Inputs.Items[1]->Value, 2);
    EXPECT_TRUE(bb.InputsEqual(bb));
}

TEST(TSerieFunction, InputsEqualComparesKindsSourcesAndNumbers) {
    TTimeSerie a, b;
    TMASerieFunction base;
    SetSource(base, 0, &a);
    // Period 7, so the "other period" case below differs only in the seventh decimal place.
    base.Inputs.Items[1]->Value = 7;

    struct Case {
        const char* what;
        // A plain function pointer: the lambdas capture nothing, so the second series comes in as
        // an argument instead.
        void (*change)(TSerieFunction&, TTimeSerie*);
        bool equal;
    };
    const Case cases[] = {
        {"unchanged", [](TSerieFunction&, TTimeSerie*) {}, true},
        {"other source",
         [](TSerieFunction& f, TTimeSerie* other) { f.Inputs.Items[0]->SourceRef = other; }, false},
        {"other period",
         [](TSerieFunction& f, TTimeSerie*) { f.Inputs.Items[1]->Value = 7.0000001; }, false},
        {"other kind", [](TSerieFunction& f, TTimeSerie*) { f.Inputs.Items[1]->Kind = 1; }, false},
        {"value of a series input",
         [](TSerieFunction& f, TTimeSerie*) { f.Inputs.Items[0]->Value = 3; }, true},
        {"names differ", [](TSerieFunction& f, TTimeSerie*) { f.Inputs.Items[1]->Name = "x"; },
         true},
        {"input count", [](TSerieFunction& f, TTimeSerie*) { f.Inputs.Append(new TInputParam()); },
         false},
    };
    for (const Case& c : cases) {
        // Each case edits a fresh clone that owns its inputs, so base stays as set up for every
        // case.
        std::unique_ptr<TSerieFunction> edited(base.Clone());
        c.change(*edited, &b);
        // Checked in both directions, because the extra-input case differs on one side only. The
        // outcomes show how the comparison works. The period compares exactly, so 7 against
        // 7.0000001 differs. Names, and the Value of a kind-0 source input, are ignored. Source,
        // kind and input count all matter.
        EXPECT_EQ(base.InputsEqual(*edited), c.equal) << c.what;
        EXPECT_EQ(edited->InputsEqual(base), c.equal) << c.what;
    }
}

class ChartPoints : public ::testing::Test {
protected:
    void SetUp() override {
        feed.Attach(ma);
        ma.Inputs.Items[1]->Value = 2;
        chart = std::make_unique<FakeChartSeries>();
        // Attach gave the output its series, so only from here can its ChartSeries be set.
        ma.Outputs.Items[0]->Serie->ChartSeries = chart.get();
    }
    SourceFeed feed;
    TMASerieFunction ma;
    std::unique_ptr<FakeChartSeries> chart;
};

TEST_F(ChartPoints, CalculateRangeExtendsOnlyAndDrawsFromFirstChartIndex) {
    SetValues(*feed.Source, {1, 2, 3, NA, 5, 6});
    feed.Set.FirstChartIndex = 1;
    ma.CalculateRange(3, true);
    ma.CalculateRange(2, true); // already computed: nothing
    ma.CalculateRange(5, true);

    // Period 2 over {1,2,3,NA,5,6}. Index 0 has one value, so NA. Index 1 is (1+2)/2 and index 2
    // is (2+3)/2. The NA source at index 3 keeps 2.5. Index 4 averages the last two valid values,
    // (3+5)/2 = 4, and index 5 is (5+6)/2 = 5.5.
    const std::vector<double> expected = {NA, 1.5, 2.5, 2.5, 4, 5.5};
    EXPECT_EQ(Values(*ma.Outputs.Items[0]->Serie), expected);
    ASSERT_EQ(chart->Points.size(), 5u); // index 0 is before the chart window
    // Points start at x = 1, the FirstChartIndex. The repeated range call added no duplicates:
    // there are five points for indexes 1 to 5, and Points[2] is index 3.
    EXPECT_EQ(chart->Points[0].x, 1);
    EXPECT_EQ(chart->Points[0].y, 1.5);
    EXPECT_EQ(chart->Points[4].x, 5);
    EXPECT_FALSE(chart->Points[2].null); // the window held over the gap
}

TEST_F(ChartPoints, NoPointBeforeTheFirstValueAndGapsAtTheLastValidValue) {
    SetValues(*feed.Source, {NA, 4, 6});
    TEMASerieFunction ema;
    feed.Attach(ema);
    FakeChartSeries emaChart;
    ema.Outputs.Items[0]->Serie->ChartSeries = &emaChart;
    // With source {NA,4,6} the EMA has no value at index 0, so its first point is at x = 1 and
    // there are two points, not three.
    ema.CalculateRange(2, true);
    ASSERT_EQ(emaChart.Points.size(), 2u);
    EXPECT_EQ(emaChart.Points[0].x, 1);

    // Mean price goes missing after valid values: the gap is drawn at the last valid value.
    SetValues(*feed.Set.BidSerie(), {10, 10});
    SetValues(*feed.Set.OfferSerie(), {12, NA});
    TMeanPriceSerieFunction mean;
    // Mean price has no inputs, so only its output series are attached. Its values come from the
    // set's bid and offer series.
    AttachOutputs(mean, feed.Set);
    FakeChartSeries meanChart;
    mean.Outputs.Items[0]->Serie->ChartSeries = &meanChart;
    mean.CalculateRange(1, true);
    ASSERT_EQ(meanChart.Points.size(), 2u);
    EXPECT_TRUE(meanChart.Points[1].null);
    // 11 is the mean (10+12)/2 from index 0, repeated as the y of the gap point at index 1.
    EXPECT_EQ(meanChart.Points[1].y, 11);
}

TEST_F(ChartPoints, RecalculateAllRefillsTheChartOrLeavesIt) {
    SetValues(*feed.Source, {1, 2, 3});
    ma.CalculateRange(2, true);
    // Index 0 has no period-2 value, so two points.
    ASSERT_EQ(chart->Points.size(), 2u);

    ma.Inputs.Items[1]->Value = 1;
    // Period 1 makes each value equal its source value. With false the series is recomputed but
    // the chart is left as it was, still holding two stale points.
    ma.RecalculateAll(false);
    const std::vector<double> expected = {1, 2, 3};
    EXPECT_EQ(Values(*ma.Outputs.Items[0]->Serie), expected);
    EXPECT_EQ(chart->ClearCount, 0);
    EXPECT_EQ(chart->Points.size(), 2u);

    // With true the chart is cleared once and every point is redrawn from index 0.
    ma.RecalculateAll(true);
    EXPECT_EQ(chart->ClearCount, 1);
    ASSERT_EQ(chart->Points.size(), 3u);
    EXPECT_EQ(chart->Points[0].y, 1);
}

TEST_F(ChartPoints, IndicatorWithoutOutputSeriesComputesNothing) {
    TMASerieFunction loose;
    // Only the source is bound. With no output series attached, all three calculation calls must
    // return without computing anything.
    SetSource(loose, 0, feed.Source);
    SetValues(*feed.Source, {1, 2, 3});
    loose.CalculateRange(2, true);
    loose.RecalculateAll(true);
    loose.CalculateLast();
    EXPECT_EQ(loose.ComputedCount(), 0);
}

} // namespace
