/*
 * Checks the form behind the QUIK leg dialog. It holds codes as strings, choices and whole counts
 * as ints and real values as box texts, with the weight, time source, time shift and collection
 * flag in its Common part. LoadInstrument fills the form from a TradeInstrument and SaveInstrument
 * writes it back. Several tests show that a value the matching control cannot display survives a
 * save made without editing that control.
 */
#include "project/dialogs/QuikLegSettings.h"

#include "core/structure/TradeInstrument.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

// The save goes into a fresh TradeInstrument, so each expectation, including untouched fields such
// as LotSize and StepPrice, shows what the form itself carries; comma decimals such as "0,5" and
// "1,25" parse as 0.5 and 1.25.
TEST(QuikLegSettings, LoadShowsEveryFieldAndSaveWritesItBack) {
    TradeInstrument leg;
    leg.ClassCode = "SPBFUT";
    leg.SecCode = "RIZ6";
    leg.LotSize = 10;
    leg.MinPriceStep = 0.05;
    leg.Weight = 1.5;
    leg.MinSharesCountStep = 2;
    leg.StepPriceMode = 1;
    leg.StepPrice = 12.5;
    leg.DateTimeSource = 0;
    leg.TimeZoneShift = -3;
    leg.CollectData = 1;
    leg.DeltaOpenPriceType = 0;
    leg.DeltaOpenPrice = 7;
    leg.DeltaOpenPricePerc = 0.25;
    leg.DeltaMarketPriceType = 1;
    leg.DeltaMarketPrice = 3;
    leg.DeltaMarketPricePerc = 0.75;

    QuikLegSettings form;
    form.LoadInstrument(leg);
    EXPECT_EQ(form.ClassCode, "SPBFUT");
    EXPECT_EQ(form.SecCode, "RIZ6");
    EXPECT_EQ(form.LotSize, 10);
    EXPECT_EQ(form.MinPriceStep, "0.05");
    EXPECT_EQ(form.Common.Weight, "1.5");
    EXPECT_EQ(form.MinSharesCountStep, 2);
    EXPECT_EQ(form.StepPriceMode, 1);
    EXPECT_EQ(form.StepPrice, "12.5");
    EXPECT_EQ(form.Common.TimeSource, 0);
    EXPECT_EQ(form.Common.TimeShift, -3);
    EXPECT_TRUE(form.Common.CollectData);
    EXPECT_EQ(form.DeltaOpenPriceType, 0);
    EXPECT_EQ(form.DeltaOpenPrice, "7");
    EXPECT_EQ(form.DeltaMarketPriceType, 1);
    EXPECT_EQ(form.DeltaMarketPricePerc, "0.75");

    form.SecCode = "SiZ6";
    form.MinPriceStep = "0,5";
    form.Common.Weight = "2";
    form.StepPriceMode = 2;
    form.DeltaOpenPriceType = 1;
    form.DeltaOpenPricePerc = "1,25";
    form.Common.TimeSource = 1;
    TradeInstrument saved;
    form.SaveInstrument(saved);
    EXPECT_EQ(saved.ClassCode, "SPBFUT");
    EXPECT_EQ(saved.SecCode, "SiZ6");
    EXPECT_EQ(saved.LotSize, 10);
    EXPECT_DOUBLE_EQ(saved.MinPriceStep, 0.5);
    EXPECT_DOUBLE_EQ(saved.Weight, 2);
    EXPECT_EQ(saved.MinSharesCountStep, 2);
    EXPECT_EQ(saved.StepPriceMode, 2);
    EXPECT_DOUBLE_EQ(saved.StepPrice, 12.5);
    EXPECT_EQ(saved.DeltaOpenPriceType, 1);
    EXPECT_DOUBLE_EQ(saved.DeltaOpenPricePerc, 1.25);
    EXPECT_EQ(saved.DeltaMarketPriceType, 1);
    EXPECT_DOUBLE_EQ(saved.DeltaMarketPrice, 3);
    EXPECT_EQ(saved.DateTimeSource, 1);
    EXPECT_EQ(saved.TimeZoneShift, -3);
    EXPECT_EQ(saved.CollectData, 1);
}

// The lots spin box shows whole numbers: 2.5 shows 3, 0.5 shows 1, -4 clamps to 0 and 1e15 to
// 999999999. A save without an edit still writes the exact stored double, and only the assigned 4
// replaces it.
TEST(QuikLegSettings, LotsAreShownAsAWholeNumberRoundedHalfUpAndKeptUntilEdited) {
    const std::pair<double, int> cases[] = {
        {2.5, 3}, {2.4, 2}, {0.5, 1}, {-4, 0}, {1e15, 999999999}};
    for (const auto& [lots, shown] : cases) {
        SCOPED_TRACE(lots);
        TradeInstrument leg;
        leg.MinSharesCountStep = lots;
        QuikLegSettings form;
        form.LoadInstrument(leg);
        EXPECT_EQ(form.MinSharesCountStep, shown);
        form.SaveInstrument(leg);
        EXPECT_EQ(leg.MinSharesCountStep, lots);
        form.MinSharesCountStep = 4;
        form.SaveInstrument(leg);
        EXPECT_EQ(leg.MinSharesCountStep, 4);
    }
}

// Values no control can show exactly stay as they are when the dialog is closed with Ok untouched.
TEST(QuikLegSettings, UntouchedFieldsKeepValuesTheirControlsCannotShow) {
    TradeInstrument leg;
    // A zero lot size, an unknown step price mode and open price type, a time source of 2, a shift
    // of 30 and a CollectData of 2 all lie outside what the controls offer.
    leg.LotSize = 0;
    leg.StepPriceMode = 7;
    leg.DeltaOpenPriceType = 3;
    leg.DateTimeSource = 2;
    leg.TimeZoneShift = 30;
    leg.CollectData = 2;
    QuikLegSettings form;
    form.LoadInstrument(leg);
    form.SaveInstrument(leg);
    EXPECT_EQ(leg.LotSize, 0);
    EXPECT_EQ(leg.StepPriceMode, 7);
    EXPECT_EQ(leg.DeltaOpenPriceType, 3);
    EXPECT_EQ(leg.DateTimeSource, 2);
    EXPECT_EQ(leg.TimeZoneShift, 30);
    EXPECT_EQ(leg.CollectData, 2);
}

// The enabled checks follow the form's current choices, not the loaded leg, so assigning
// StepPriceMode afterwards changes StepPriceEnabled at once.
TEST(QuikLegSettings, OnlyTheBoxOfTheCheckedKindIsEnabled) {
    TradeInstrument leg;
    leg.StepPriceMode = 7; // no such mode: "not used" is checked
    leg.DeltaOpenPriceType = 0;
    leg.DeltaMarketPriceType = 5; // any other type checks the percent button
    QuikLegSettings form;
    form.LoadInstrument(leg);
    // The unknown mode 7 loads as 0, and that choice disables the step price box.
    EXPECT_EQ(form.StepPriceMode, 0);
    EXPECT_FALSE(form.StepPriceEnabled());
    EXPECT_TRUE(form.OpenConstEnabled());
    EXPECT_FALSE(form.OpenPercEnabled());
    EXPECT_FALSE(form.MarketConstEnabled());
    EXPECT_TRUE(form.MarketPercEnabled());
    form.StepPriceMode = 1;
    EXPECT_TRUE(form.StepPriceEnabled());
}

// The boxes are cleared and saved without the leaving step that would show "0", and the leg still
// gets 0 rather than keeping its old value.
TEST(QuikLegSettings, ABoxNeverLeftEmptyStoresZero) {
    TradeInstrument leg;
    QuikLegSettings form;
    form.LoadInstrument(leg);
    form.MinPriceStep = "";
    form.Common.Weight = "";
    form.SaveInstrument(leg);
    EXPECT_EQ(leg.MinPriceStep, 0);
    EXPECT_EQ(leg.Weight, 0);
}

} // namespace
