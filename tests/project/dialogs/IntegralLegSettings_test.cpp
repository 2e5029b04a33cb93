/*
 * Checks the Integral leg form, which maps a leg's SecCode to an index in its pair list:
 * LoadInstrument selects the index, and SaveInstrument writes the chosen pair back, leaving the
 * code alone while the index is -1.
 */
#include "project/dialogs/IntegralLegSettings.h"

#include "core/structure/TradeInstrument.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

// USD/CAD is index 7 and index 9 saves as GBP/JPY. Saving also sets MinSharesCountStep to 0.
TEST(IntegralLegSettings, AListedPairIsSelectedAndStored) {
    TradeInstrument leg;
    leg.SecCode = "USD/CAD";
    IntegralLegSettings form;
    form.LoadInstrument(leg);
    EXPECT_EQ(form.Pair, 7);
    form.Pair = 9;
    form.SaveInstrument(leg);
    EXPECT_EQ(leg.SecCode, "GBP/JPY");
    EXPECT_EQ(leg.MinSharesCountStep, 0);
}

// Matching is exact: lowercase or a missing slash finds no pair.
TEST(IntegralLegSettings, APairNotInTheListOpensWithNoneAndStaysUntilAPairIsChosen) {
    for (const char* code : {"UNDEF", "eur/usd", "EURUSD"}) {
        SCOPED_TRACE(code);
        TradeInstrument leg;
        leg.SecCode = code;
        IntegralLegSettings form;
        form.LoadInstrument(leg);
        EXPECT_EQ(form.Pair, -1);
        form.SaveInstrument(leg);
        EXPECT_EQ(leg.SecCode, code);
        form.Pair = 0;
        form.SaveInstrument(leg);
        EXPECT_EQ(leg.SecCode, "EUR/USD");
    }
}

} // namespace
