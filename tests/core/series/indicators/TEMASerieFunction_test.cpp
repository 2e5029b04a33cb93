/*
 * Tests the exponential moving average, which smooths with factor 2/(period+1), starts at the
 * first present source value and repeats its previous output over missing bars.
 */
#include "core/series/indicators/TEMASerieFunction.h"

#include "support/SeriesTestKit.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

TEST(TEMASerieFunction, SmoothsWithTwoOverPeriodPlusOne) {
    struct Case {
        double period;
        std::vector<double> source;
        std::vector<double> expected;
    };
    // With period 3 the factor is 0.5: 10, then 10+0.5*(20-10)=15, the NA bar repeats 15, then
    // 15+0.5*(30-15)=22.5; period 0 gives factor 1.
    const Case cases[] = {
        {3, {10, 20, NA, 30}, {10, 15, 15, 22.5}},
        {3, {NA, 4, 6}, {NA, 4, 5}}, // starts at the first value
        {0, {1, 2}, {1, 2}},         // period 1 follows the source
        {3, {NA, NA}, {NA, NA}},
    };
    for (const Case& c : cases) {
        SourceFeed feed;
        TEMASerieFunction ema;
        feed.Attach(ema);
        ema.Inputs.Items[1]->Value = c.period;
        for (double v : c.source)
            feed.Push(ema, v);
        const std::vector<double> out = Values(*ema.Outputs.Items[0]->Serie);
        ASSERT_EQ(out.size(), c.expected.size());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_DOUBLE_EQ(out[i], c.expected[i]) << "period " << c.period << " index " << i;
    }
}

TEST(TEMASerieFunction, OverwrittenLastBarStartsFromThePreviousBar) {
    SourceFeed feed;
    TEMASerieFunction ema;
    feed.Attach(ema);
    ema.Inputs.Items[1]->Value = 3;
    feed.Push(ema, 10);
    feed.Push(ema, 20);
    // Overwriting bar 1 with 30 gives 10+0.5*(30-10)=20, worked from bar 0's value and not from
    // the 15 it replaced.
    feed.Overwrite(ema, 30);
    EXPECT_DOUBLE_EQ(ema.Outputs.Items[0]->Serie->Data.Items[1], 20);
}

} // namespace
