/*
 * Checks the form behind the Meta Trader leg dialog. LoadInstrument turns a TradeInstrument's
 * numbers into box texts and copies the signal flag in. SaveInstrument parses the texts back into
 * the leg and reports the flag through its bool out-parameter. A lots text that was typed is
 * stored as the box would show it once left, while one left as loaded keeps its full value.
 */
#include "project/dialogs/MTLegSettings.h"

#include "core/structure/TradeInstrument.h"
#include "project/dialogs/NumberBox.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

// Fields not edited between load and save, DeltaMarketPrice and TakeProfit, must come back
// unchanged, and the signal out-parameter is overwritten, here from true to false.
TEST(MTLegSettings, LoadShowsTheLegAndSaveWritesItWithTheSignalFlag) {
    TradeInstrument leg;
    leg.Terminal = TerminalMetaTrader;
    leg.Account = 1234567;
    leg.SecCode = "EURUSD";
    leg.MinSharesCountStep = 0.1;
    leg.DeltaOpenPrice = 3;
    leg.DeltaMarketPrice = 5;
    leg.TakeProfit = 100;
    leg.StopLoss = 50.5;
    leg.Weight = 10000;

    MTLegSettings form;
    form.LoadInstrument(leg, true);
    EXPECT_EQ(form.Account, "1234567");
    EXPECT_EQ(form.SecCode, "EURUSD");
    EXPECT_EQ(form.MinSharesCountStep, "0.1");
    EXPECT_TRUE(form.SignalInstrument);
    EXPECT_EQ(form.OpenSlippage, "3");
    EXPECT_EQ(form.CloseSlippage, "5");
    EXPECT_EQ(form.TakeProfit, "100");
    EXPECT_EQ(form.StopLoss, "50.5");
    EXPECT_EQ(form.Common.Weight, "10000");

    form.Account = "7654321";
    form.SecCode = "GBPUSD";
    form.MinSharesCountStep = "0.25";
    form.SignalInstrument = false;
    form.OpenSlippage = "2";
    // A zero stop loss has to reach the leg as exactly 0, so an equality check is used instead of
    // a near one.
    form.StopLoss = "0";
    bool signal = true;
    form.SaveInstrument(leg, signal);
    EXPECT_FALSE(signal);
    EXPECT_EQ(leg.Account, 7654321);
    EXPECT_EQ(leg.SecCode, "GBPUSD");
    EXPECT_DOUBLE_EQ(leg.MinSharesCountStep, 0.25);
    EXPECT_DOUBLE_EQ(leg.DeltaOpenPrice, 2);
    EXPECT_DOUBLE_EQ(leg.DeltaMarketPrice, 5);
    EXPECT_DOUBLE_EQ(leg.TakeProfit, 100);
    EXPECT_EQ(leg.StopLoss, 0);
}

// Each case passes a typed text through the change filter as the dialog does, then expects the leg
// to hold what the box shows when left: 1.236 rounds half up to 1.24, while a non-number, a
// negative and an empty text each store 0.
TEST(MTLegSettings, LotsTypedAreStoredAsTheBoxShowsThemWhenLeft) {
    const std::pair<const char*, double> cases[] = {
        {"1.236", 1.24}, {"abc", 0}, {"-2", 0}, {"", 0}};
    for (const auto& [typed, stored] : cases) {
        SCOPED_TRACE(typed);
        TradeInstrument leg;
        MTLegSettings form;
        form.LoadInstrument(leg, false);
        form.MinSharesCountStep = NumberBox::AfterRealChange(typed);
        bool signal = false;
        form.SaveInstrument(leg, signal);
        EXPECT_DOUBLE_EQ(leg.MinSharesCountStep, stored);
    }
}

// Through the lots rounding 0.125 would become 0.13, so exact equality shows that a loaded text
// saved untouched is not rounded.
TEST(MTLegSettings, AnUntouchedLotsBoxIsNotRounded) {
    TradeInstrument leg;
    leg.MinSharesCountStep = 0.125;
    MTLegSettings form;
    form.LoadInstrument(leg, false);
    bool signal = false;
    form.SaveInstrument(leg, signal);
    EXPECT_EQ(leg.MinSharesCountStep, 0.125);
}

} // namespace
