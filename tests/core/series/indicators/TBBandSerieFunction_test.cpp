/*
 * Tests the Bollinger bands indicator, whose outputs 0, 1 and 2 are the centre (the window mean),
 * the top and the bottom, each band a set number of standard deviations from the centre. Input 1
 * is the period and input 2 the number of deviations. SourceFeed pushes or overwrites source bars,
 * and the indicator recomputes after each one. Results are checked by hand-worked numbers and
 * against WindowStats, a direct computation over the source vector.
 */
#include "core/series/indicators/TBBandSerieFunction.h"

#include "support/SeriesTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace kalvoris;

namespace {

struct Bands {
    double centre, top, bottom;
};

// Reads all three outputs at one bar index.
Bands BandsAt(const TBBandSerieFunction& bb, int index) {
    return {bb.Outputs.Items[0]->Serie->Data.Items[index],
            bb.Outputs.Items[1]->Serie->Data.Items[index],
            bb.Outputs.Items[2]->Serie->Data.Items[index]};
}

class BollingerBands : public ::testing::Test {
protected:
    // Attach binds the indicator's source and outputs to the feed's set, which must happen before
    // any Push.
    void SetUp() override { feed.Attach(bb); }
    void Use(double period, double deviations) {
        bb.Inputs.Items[1]->Value = period;
        bb.Inputs.Items[2]->Value = deviations;
    }
    SourceFeed feed;
    TBBandSerieFunction bb;
};

TEST_F(BollingerBands, CentreIsMeanAndBandsAreDeviationsAway) {
    // Window {1,3} gives mean 2 and population deviation 1, so two deviations puts the bands at 4
    // and 0; bar 0 has no full window yet, so every output is NA.
    Use(2, 2);
    feed.Push(bb, 1);
    feed.Push(bb, 3);
    const Bands first = BandsAt(bb, 0);
    EXPECT_EQ(first.centre, NA);
    EXPECT_EQ(first.top, NA);
    EXPECT_EQ(first.bottom, NA);
    const Bands b = BandsAt(bb, 1);
    EXPECT_DOUBLE_EQ(b.centre, 2);
    EXPECT_DOUBLE_EQ(b.top, 4);
    EXPECT_DOUBLE_EQ(b.bottom, 0);
}

TEST_F(BollingerBands, ConstantWindowHasNoWidth) {
    Use(3, 2);
    // Three constant runs of six bars each; running sums of squares can leave a tiny nonzero
    // variance, and the test demands exactly zero width.
    for (double value : {0.1 * 3, 100000.7, 100000.7}) { // squares that round
        for (int i = 0; i < 6; ++i)
            feed.Push(bb, value);
    }
    // Only windows lying wholly inside the first run (2 to 5) or the third (14 to 17) are checked;
    // bars 6 to 13 straddle a change of value.
    for (int i : {2, 3, 4, 5, 14, 15, 16, 17}) {
        const Bands b = BandsAt(bb, i);
        EXPECT_EQ(b.top, b.centre) << i;
        EXPECT_EQ(b.bottom, b.centre) << i;
    }
    EXPECT_EQ(BandsAt(bb, 17).centre, 100000.7);
}

// A quiet spread far from zero over a long run: the running sums stay as exact as a direct
// computation of every window.
TEST_F(BollingerBands, LongQuietSeriesStaysWithDirectStatistics) {
    const int period = 20;
    Use(period, 2);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> noise(-0.01, 0.01);
    std::vector<double> source;
    for (int i = 0; i < 100000; ++i) {
        source.push_back(100000 + noise(random));
        feed.Push(bb, source.back());
    }
    // period - 1 is the first bar with a full window, and the others sample the middle and the end
    // of the run.
    for (int a : {period - 1, 5000, 50000, 99999}) {
        double mean = 0, deviation = 0;
        ASSERT_TRUE(WindowStats(source, a, period, mean, deviation));
        const Bands b = BandsAt(bb, a);
        EXPECT_NEAR(b.centre, mean, 1e-9 * mean) << a;
        EXPECT_NEAR(b.top - b.centre, 2 * deviation, 1e-9 * 2 * deviation) << a;
    }
}

TEST_F(BollingerBands, MissingSourceRepeatsEachBandsOwnPreviousValue) {
    Use(2, 1);
    for (double v : {1.0, 3.0, NA, 5.0})
        feed.Push(bb, v);
    const Bands before = BandsAt(bb, 1);
    const Bands gap = BandsAt(bb, 2);
    EXPECT_EQ(gap.centre, before.centre);
    EXPECT_EQ(gap.top, before.top);
    EXPECT_EQ(gap.bottom, before.bottom);
    // The missing bar is skipped, so the window holds the last two present values, 3 and 5: mean 4
    // and deviation 1.
    const Bands after = BandsAt(bb, 3); // window 3, 5
    EXPECT_DOUBLE_EQ(after.centre, 4);
    EXPECT_DOUBLE_EQ(after.top, 5);
    EXPECT_DOUBLE_EQ(after.bottom, 3);
}

TEST_F(BollingerBands, OverwrittenLastBarDropsTheValueItDroppedFirst) {
    Use(2, 1);
    for (double v : {1.0, 2.0, 3.0})
        feed.Push(bb, v);
    // Bar 2 changes from 3 to 5, so its window becomes {2,5}: mean 3.5, deviation 1.5, top 5 and
    // bottom 2.
    feed.Overwrite(bb, 5); // window 2, 5
    Bands b = BandsAt(bb, 2);
    EXPECT_DOUBLE_EQ(b.centre, 3.5);
    EXPECT_DOUBLE_EQ(b.top, 5);
    EXPECT_DOUBLE_EQ(b.bottom, 2);
    // The replaced 3 leaves no trace: bar 3 sees exactly {5,7}.
    feed.Push(bb, 7); // window 5, 7
    b = BandsAt(bb, 3);
    EXPECT_DOUBLE_EQ(b.centre, 6);
    EXPECT_DOUBLE_EQ(b.top, 7);
}

TEST_F(BollingerBands, MatchesPlainStatisticsOverRandomSourcesWithGapsAndOverwrites) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> price(-5, 5);
    std::uniform_int_distribution<int> dice(0, 9);
    const int period = 6;
    Use(period, 1.5);
    std::vector<double> source;
    for (int step = 0; step < 500; ++step) {
        // About one bar in five is missing, plus a forced run from 201 to 219 that is longer than
        // the period; about three steps in ten overwrite the last bar instead of adding one.
        const bool gap = dice(random) < 2 || (step > 200 && step < 220);
        const double value = gap ? NA : price(random);
        if (!source.empty() && dice(random) < 3) {
            source.back() = value;
            feed.Overwrite(bb, value);
        } else {
            source.push_back(value);
            feed.Push(bb, value);
        }
        const int a = static_cast<int>(source.size()) - 1;
        double mean = 0, deviation = 0;
        const Bands b = BandsAt(bb, a);
        // When WindowStats finds no full window, the centre must be NA.
        if (!WindowStats(source, a, period, mean, deviation)) {
            ASSERT_EQ(b.centre, NA) << a;
            continue;
        }
        ASSERT_NEAR(b.centre, mean, 1e-6) << a;
        ASSERT_NEAR(b.top, mean + 1.5 * deviation, 1e-5) << a;
        ASSERT_NEAR(b.bottom, mean - 1.5 * deviation, 1e-5) << a;
    }
}

} // namespace
