/*
 * Checks TradeInstrument, one leg of a structure: its defaults, how Clone and Assign copy its
 * settings, and how GetSpreadPosition turns its position into spread units. Clone and Assign copy
 * every setting and set Source to the leg copied from. The settled position, FilledVolume and
 * BasePosition, is zeroed by Clone and kept by Assign. Clone is taken with the original's lock
 * held. FillEveryField and ExpectSameSettings serve both copy tests, and the spread position cases
 * run as a parameterised suite.
 */
#include "core/structure/TradeInstrument.h"

#include "core/series/TMultiTimeSerie.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <thread>

using namespace kalvoris;

namespace {

TEST(TradeInstrument, NewLegHasTheDocumentedDefaults) {
    TradeInstrument leg;
    EXPECT_EQ(leg.Locked.load(), 0);
    EXPECT_EQ(leg.Terminal, TerminalQuik);
    EXPECT_EQ(leg.LotSize, 1);
    EXPECT_EQ(leg.MinPriceStep, 0.01);
    EXPECT_EQ(leg.MinSharesCountStep, 1.0);
    EXPECT_EQ(leg.Weight, 1.0);
    EXPECT_EQ(leg.SpredSide, 1);
    EXPECT_EQ(leg.StepPriceMode, 0);
    EXPECT_EQ(leg.StepPrice, 1.0);
    EXPECT_EQ(leg.DeltaOpenPricePerc, 0.5);
    EXPECT_EQ(leg.DeltaOpenPriceType, 1);
    EXPECT_EQ(leg.DeltaMarketPricePerc, 1.0);
    EXPECT_EQ(leg.DeltaMarketPriceType, 1);
    EXPECT_EQ(leg.DateTimeSource, 1);
    EXPECT_EQ(leg.Bid, 0);
    EXPECT_EQ(leg.Offer, 0);
    EXPECT_EQ(leg.PositionLots(), 0);
    EXPECT_TRUE(leg.ClassCode.empty() && leg.SecCode.empty());
    EXPECT_TRUE(leg.BidDDEItem.empty() && leg.AskDDEItem.empty());
    EXPECT_EQ(leg.CollectData, 0);
    EXPECT_EQ(leg.Series, nullptr);
    EXPECT_EQ(leg.Source, nullptr);
}

// Gives each field checked in the defaults test a different value, so any field a copy misses
// shows up as a mismatch. FilledVolume and BasePosition are set too, so the copy tests can see
// them dropped or kept.
void FillEveryField(TradeInstrument& leg, TMultiTimeSerie* series) {
    leg.Terminal = TerminalMetaTrader;
    leg.ClassCode = "SPBFUT";
    leg.SecCode = "RIH7";
    leg.LotSize = 10;
    leg.MinPriceStep = 5;
    leg.MinSharesCountStep = 2;
    leg.Weight = 1.5;
    leg.SpredSide = -1;
    leg.StepPriceMode = 2;
    leg.StepPrice = 7;
    leg.DeltaOpenPrice = 1;
    leg.DeltaOpenPricePerc = 2;
    leg.DeltaOpenPriceType = 0;
    leg.DeltaMarketPrice = 3;
    leg.DeltaMarketPricePerc = 4;
    leg.DeltaMarketPriceType = 0;
    leg.Bid = 100;
    leg.Offer = 101;
    leg.Last = 100.5;
    leg.QuikStepPrice = 6.5;
    leg.QuoteTime = 45000.5;
    leg.Position = 3;
    leg.ActiveVolume = 2;
    leg.FilledVolume = 4;
    leg.BasePosition = 5;
    leg.HistBid = 99;
    leg.HistOffer = 102;
    leg.HistStepPrice = 6;
    leg.DateTimeSource = 0;
    leg.TimeZoneShift = 3;
    leg.Account = 71;
    leg.TakeProfit = 10;
    leg.StopLoss = 20;
    leg.BidDDEItem = "bid";
    leg.AskDDEItem = "ask";
    leg.CollectData = 1;
    leg.Series = series;
}

// Compares every setting, including Position and ActiveVolume. FilledVolume, BasePosition, Locked
// and Source are left to each test, because Clone and Assign treat them differently.
void ExpectSameSettings(const TradeInstrument& a, const TradeInstrument& b) {
    EXPECT_EQ(a.Terminal, b.Terminal);
    EXPECT_EQ(a.ClassCode, b.ClassCode);
    EXPECT_EQ(a.SecCode, b.SecCode);
    EXPECT_EQ(a.LotSize, b.LotSize);
    EXPECT_EQ(a.MinPriceStep, b.MinPriceStep);
    EXPECT_EQ(a.MinSharesCountStep, b.MinSharesCountStep);
    EXPECT_EQ(a.Weight, b.Weight);
    EXPECT_EQ(a.SpredSide, b.SpredSide);
    EXPECT_EQ(a.StepPriceMode, b.StepPriceMode);
    EXPECT_EQ(a.StepPrice, b.StepPrice);
    EXPECT_EQ(a.DeltaOpenPrice, b.DeltaOpenPrice);
    EXPECT_EQ(a.DeltaOpenPricePerc, b.DeltaOpenPricePerc);
    EXPECT_EQ(a.DeltaOpenPriceType, b.DeltaOpenPriceType);
    EXPECT_EQ(a.DeltaMarketPrice, b.DeltaMarketPrice);
    EXPECT_EQ(a.DeltaMarketPricePerc, b.DeltaMarketPricePerc);
    EXPECT_EQ(a.DeltaMarketPriceType, b.DeltaMarketPriceType);
    EXPECT_EQ(a.Bid, b.Bid);
    EXPECT_EQ(a.Offer, b.Offer);
    EXPECT_EQ(a.Last, b.Last);
    EXPECT_EQ(a.QuikStepPrice, b.QuikStepPrice);
    EXPECT_EQ(a.QuoteTime, b.QuoteTime);
    EXPECT_EQ(a.Position.load(), b.Position.load());
    EXPECT_EQ(a.ActiveVolume.load(), b.ActiveVolume.load());
    EXPECT_EQ(a.HistBid, b.HistBid);
    EXPECT_EQ(a.HistOffer, b.HistOffer);
    EXPECT_EQ(a.HistStepPrice, b.HistStepPrice);
    EXPECT_EQ(a.DateTimeSource, b.DateTimeSource);
    EXPECT_EQ(a.TimeZoneShift, b.TimeZoneShift);
    EXPECT_EQ(a.Account, b.Account);
    EXPECT_EQ(a.TakeProfit, b.TakeProfit);
    EXPECT_EQ(a.StopLoss, b.StopLoss);
    EXPECT_EQ(a.BidDDEItem, b.BidDDEItem);
    EXPECT_EQ(a.AskDDEItem, b.AskDDEItem);
    EXPECT_EQ(a.CollectData, b.CollectData);
    EXPECT_EQ(a.Series, b.Series);
}

TEST(TradeInstrument, CloneCopiesTheSettingsButNotTheSettledPosition) {
    TMultiTimeSerie series;
    TradeInstrument leg;
    FillEveryField(leg, &series);
    // The clone is taken while the original is locked.
    leg.Lock();
    auto clone = leg.Clone();
    leg.Unlock();

    ExpectSameSettings(*clone, leg);
    EXPECT_EQ(clone->FilledVolume.load(), 0);
    EXPECT_EQ(clone->BasePosition.load(), 0);
    // The clone starts unlocked and points back at the leg it was copied from.
    EXPECT_EQ(clone->Locked.load(), 0);
    EXPECT_EQ(clone->Source, &leg);
    // Its lock is its own: another thread takes it while the original's is held. (One thread
    // never holds two legs' locks at once.)
    leg.Lock();
    std::thread([&clone] {
        clone->Lock();
        clone->Unlock();
    }).join();
    leg.Unlock();
}

TEST(TradeInstrument, AssignCopiesTheSettingsAndKeepsTheOwnSettledPosition) {
    TMultiTimeSerie series;
    TradeInstrument edited;
    FillEveryField(edited, &series);
    TradeInstrument leg;
    leg.FilledVolume = -7;
    leg.BasePosition = 9;

    // Assign copies the settings but leaves this leg's own settled position of -7 and 9.
    leg.Assign(edited);
    ExpectSameSettings(leg, edited);
    EXPECT_EQ(leg.FilledVolume.load(), -7);
    EXPECT_EQ(leg.BasePosition.load(), 9);
    EXPECT_EQ(leg.Source, &edited);

    leg.Assign(leg); // no change, no self-reference
    // Source still names the leg last assigned from, not this leg itself.
    EXPECT_EQ(leg.Source, &edited);
}

// One GetSpreadPosition case: the leg's three position parts, its step and side, and the two
// expected output parts.
struct SpreadPositionCase {
    const char* name;
    int basePosition;
    double filled;
    double active;
    double minSharesCountStep;
    int spredSide;
    int floorPart;
    int ceilingPart;
};

// Prints only the case name in failure messages.
void PrintTo(const SpreadPositionCase& c, std::ostream* os) {
    *os << c.name;
}

class TradeInstrumentSpreadPosition : public ::testing::TestWithParam<SpreadPositionCase> {};

TEST_P(TradeInstrumentSpreadPosition, SplitsIntoFloorAndCeilingUnits) {
    const SpreadPositionCase& c = GetParam();
    TradeInstrument leg;
    leg.BasePosition = c.basePosition;
    leg.FilledVolume = c.filled;
    leg.ActiveVolume = c.active;
    leg.MinSharesCountStep = c.minSharesCountStep;
    leg.SpredSide = c.spredSide;
    // Sentinels, so a case that expects 0 also proves the outputs were written.
    int floorPart = 12345;
    int ceilingPart = 12345;
    // The return value is the ceiling part.
    EXPECT_EQ(leg.GetSpreadPosition(&floorPart, &ceilingPart), c.ceilingPart);
    EXPECT_EQ(floorPart, c.floorPart);
    EXPECT_EQ(ceilingPart, c.ceilingPart);
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Every case follows one rule. The sum BasePosition + FilledVolume + ActiveVolume is divided by
// MinSharesCountStep and given the sign opposite to SpredSide. It is rounded to two decimals, then
// split into a part toward zero and a part away from zero. HalfUnit: 3 lots with step 2 on side -1
// is 1.5 units, giving 1 and 2; NegativeHalfUnit gives -1 and -2. A step of 0 or below counts as
// flat, as does NaN. 1e300 clamps to INT_MAX. Test names come from the case names, so these must
// be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, TradeInstrumentSpreadPosition,
    ::testing::Values(
        // A long leg holding +3 lots is a sold spread: -3 units.
        SpreadPositionCase{"LongLegBought", 3, 0, 0, 1, 1, -3, -3},
        SpreadPositionCase{"ShortLegBought", 1, 2, 0, 1, -1, 3, 3},
        SpreadPositionCase{"SumOfTheThreeParts", 1, -4, 1, 1, -1, -2, -2},
        SpreadPositionCase{"HalfUnit", 0, 3, 0, 2, -1, 1, 2},
        SpreadPositionCase{"NegativeHalfUnit", 0, -3, 0, 2, -1, -1, -2},
        // 1.004 rounds to 1.00: one unit, not two.
        SpreadPositionCase{"RoundedToTwoDecimalsFirst", 0, 1.004, 0, 1, -1, 1, 1},
        SpreadPositionCase{"JustAboveTwoDecimals", 0, 1.006, 0, 1, -1, 1, 2},
        SpreadPositionCase{"Flat", 0, 0, 0, 1, -1, 0, 0},
        SpreadPositionCase{"LeadingLegNeverCounts", 5, 0, 0, 0, -1, 0, 0},
        SpreadPositionCase{"NegativeStepNeverCounts", 5, 0, 0, -1, -1, 0, 0},
        SpreadPositionCase{"NotANumberCountsAsFlat", 0, NaN, 0, 1, -1, 0, 0},
        SpreadPositionCase{"HugePositionIsClamped", 0, 1e300, 0, 1, -1, INT_MAX, INT_MAX}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
