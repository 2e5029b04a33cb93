/*
 * Tests the simple moving average: the mean of the last period present source values, NA until
 * that many exist, and the previous output repeated over missing bars. The period is truncated
 * toward zero and works as 1 below 1, while a huge or NA period leaves every output NA. Other
 * tests cover overwritten last bars, an unbound source, and a random run checked against
 * WindowStats, after which RecalculateAll must reproduce the incremental outputs.
 */
#include "core/series/indicators/TMASerieFunction.h"

#include "support/SeriesTestKit.h"

#include <gtest/gtest.h>

#include <random>

using namespace kalvoris;

namespace {

// NA is compared exactly and every other value to 1e-9.
void ExpectSeries(const std::vector<double>& actual, const std::vector<double>& expected,
                  const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == NA)
            EXPECT_EQ(actual[i], NA) << what << " index " << i;
        else
            EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << " index " << i;
    }
}

TEST(TMASerieFunction, MeanOfLatestValuesThatAreNotMissing) {
    struct Case {
        double period;
        std::vector<double> source;
        std::vector<double> expected;
    };
    // In the second case the NA source bar is not counted, so the first full window comes at index
    // 3, with mean(1,2,3)=2; in the fourth case the NA at index 3 repeats 2, and index 4 averages
    // {2,3,4}.
    const Case cases[] = {
        {3, {1, 2, 3, 4}, {NA, NA, 2, 3}},
        {3, {1, NA, 2, 3, 4}, {NA, NA, NA, 2, 3}},
        {2, {1, 2, 3}, {NA, 1.5, 2.5}},
        {3, {1, 2, 3, NA, 4, 5}, {NA, NA, 2, 2, 3, 4}},
        {0, {5, NA, 7}, {5, 5, 7}}, // period below 1 works as 1
        {-4, {5, NA, 7}, {5, 5, 7}},
        {2.9, {1, 2, 3}, {NA, 1.5, 2.5}}, // truncated toward zero
        {2, {NA, NA, NA}, {NA, NA, NA}},
    };
    for (const Case& c : cases) {
        SourceFeed feed;
        TMASerieFunction ma;
        feed.Attach(ma);
        ma.Inputs.Items[1]->Value = c.period;
        for (double v : c.source)
            feed.Push(ma, v);
        ExpectSeries(Values(*ma.Outputs.Items[0]->Serie), c.expected,
                     "period " + std::to_string(c.period));
    }
}

TEST(TMASerieFunction, OverwrittenLastBarDropsTheValueItDroppedFirst) {
    SourceFeed feed;
    TMASerieFunction ma;
    feed.Attach(ma);
    ma.Inputs.Items[1]->Value = 2;
    for (double v : {1.0, 2.0, 3.0})
        feed.Push(ma, v);
    const TTimeSerie& out = *ma.Outputs.Items[0]->Serie;
    // (2+3)/2 = 2.5.
    EXPECT_DOUBLE_EQ(out.Data.Items[2], 2.5);

    feed.Overwrite(ma, 5);
    EXPECT_DOUBLE_EQ(out.Data.Items[2], 3.5);
    // Repeated overwrites never subtract the dropped 3 twice: (2+9)/2 = 5.5.
    feed.Overwrite(ma, 9); // again: still the mean of 2 and the new value
    EXPECT_DOUBLE_EQ(out.Data.Items[2], 5.5);
    feed.Overwrite(ma, 5);
    feed.Push(ma, 7);
    // (5+7)/2 = 6.
    EXPECT_DOUBLE_EQ(out.Data.Items[3], 6);
}

TEST(TMASerieFunction, HugeOrUnsetPeriodGivesMissingValuesWithoutFault) {
    // Periods outside the int range, or NA, must yield only missing values, with no fault.
    for (double period : {1e300, NA, static_cast<double>(INT32_MAX) + 10.0}) {
        SourceFeed feed;
        TMASerieFunction ma;
        feed.Attach(ma);
        ma.Inputs.Items[1]->Value = period;
        for (double v : {1.0, 2.0, 3.0})
            feed.Push(ma, v);
        ExpectSeries(Values(*ma.Outputs.Items[0]->Serie), {NA, NA, NA}, "huge period");
    }
}

TEST(TMASerieFunction, WithoutSourceEveryValueIsMissing) {
    SourceFeed feed;
    TMASerieFunction ma;
    // Only the outputs are attached and SetSource is never called, so the indicator has no source
    // and bar 0 comes out NA.
    AttachOutputs(ma, feed.Set);
    ma.Inputs.Items[1]->Value = 1;
    feed.Source->Data.Push(1);
    ma.CalculateRange(0, false);
    ExpectSeries(Values(*ma.Outputs.Items[0]->Serie), {NA}, "no source");
}

// Random sources with gaps and overwritten bars, checked against the plain definition.
TEST(TMASerieFunction, MatchesPlainMeanOverRandomSourcesWithGapsAndOverwrites) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> price(90, 110);
    std::uniform_int_distribution<int> dice(0, 9);
    for (int period : {1, 2, 5, 20}) {
        SourceFeed feed;
        TMASerieFunction ma;
        feed.Attach(ma);
        ma.Inputs.Items[1]->Value = period;
        std::vector<double> source;
        for (int step = 0; step < 400; ++step) {
            // Long gaps now and then, so windows have to be found again.
            const bool gap = dice(random) < 2 || (step > 100 && step < 100 + 3 * period);
            const double value = gap ? NA : price(random);
            if (!source.empty() && dice(random) < 3) {
                source.back() = value;
                feed.Overwrite(ma, value);
            } else {
                source.push_back(value);
                feed.Push(ma, value);
            }
            const int a = static_cast<int>(source.size()) - 1;
            double mean = 0, deviation = 0;
            const bool full = WindowStats(source, a, period, mean, deviation);
            const double actual = ma.Outputs.Items[0]->Serie->Data.Items[a];
            if (full)
                ASSERT_NEAR(actual, mean, 1e-6) << "period " << period << " index " << a;
            else
                ASSERT_EQ(actual, NA) << "period " << period << " index " << a;
        }
        // A full recomputation agrees with the incremental one.
        const std::vector<double> incremental = Values(*ma.Outputs.Items[0]->Serie);
        // Recomputes every bar from scratch, and the result must equal the values built up bar by
        // bar.
        ma.RecalculateAll(false);
        ExpectSeries(Values(*ma.Outputs.Items[0]->Serie), incremental, "recalculated");
    }
}

} // namespace
