/*
 * Checks the leading-leg form that keeps the code as one text. Loading clamps an out-of-range time
 * shift for display, so 40 shows as 23. Saving writes the code, weight, time source, collection
 * flag and zero lots, and replaces the stored shift only once its box has been edited.
 */
#include "project/dialogs/SimpleLeadingLegSettings.h"

#include "core/structure/TradeInstrument.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

TEST(SimpleLeadingLegSettings, TheCodeIsStoredAsTypedWithTheCommonFields) {
    TradeInstrument leg;
    leg.SecCode = "UNDEF";
    leg.Weight = 1;
    leg.DateTimeSource = 1;
    leg.TimeZoneShift = 40; // beyond the box's range
    leg.MinSharesCountStep = 5;
    SimpleLeadingLegSettings form;
    form.LoadInstrument(leg);
    EXPECT_EQ(form.SecCode, "UNDEF");
    EXPECT_EQ(form.Common.TimeSource, 1);
    EXPECT_EQ(form.Common.TimeShift, 23);
    form.SecCode = "F.US.EPZ6";
    form.Common.Weight = "0,5";
    form.Common.TimeSource = 0;
    form.Common.CollectData = true;
    form.SaveInstrument(leg);
    EXPECT_EQ(leg.SecCode, "F.US.EPZ6");
    EXPECT_DOUBLE_EQ(leg.Weight, 0.5);
    EXPECT_EQ(leg.DateTimeSource, 0);
    EXPECT_EQ(leg.TimeZoneShift, 40) << "the shift box was not touched";
    EXPECT_EQ(leg.CollectData, 1);
    EXPECT_EQ(leg.MinSharesCountStep, 0);

    // Reset to 40 and loaded again so the box shows 23, then a real edit to 22 must be written.
    leg.TimeZoneShift = 40;
    form.LoadInstrument(leg);
    form.Common.TimeShift = 22;
    form.SaveInstrument(leg);
    EXPECT_EQ(leg.TimeZoneShift, 22);
}

} // namespace
