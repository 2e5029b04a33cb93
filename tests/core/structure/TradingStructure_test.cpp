/*
 * Checks TradingStructure, which holds its legs in Instruments and again, by side, in ShortLegs or
 * LongLegs. It computes spread quotes, balance counts and transaction ids from those legs.
 * ComputeSpreadPrices and ComputeHistorySpreadPrices combine leg quotes scaled by each leg's step
 * price mode. UpdateBalance turns leg positions into balanced and unbalanced spread units. Clone
 * and Assign copy the legs deeply while sharing their series groups. NextTransID hands out ids
 * from the counter, or from blocks reserved through ReserveTransIDs.
 */
#include "core/structure/TradingStructure.h"

#include "core/series/TMultiTimeSerie.h"

#include <gtest/gtest.h>
#include <vector>

#include <climits>
#include <limits>

using namespace kalvoris;

namespace {

// Adds a leg to Instruments and to the list of its side.
TradeInstrument* AddLeg(TradingStructure& structure, const std::string& code, int side,
                        int account = 0) {
    auto* leg = new TradeInstrument;
    leg->SecCode = code;
    leg->SpredSide = side;
    leg->Account = account;
    // A side below zero goes to ShortLegs and anything else, 0 included, to LongLegs. Instruments
    // keeps creation order across both sides.
    structure.Instruments.Append(leg);
    (side < 0 ? structure.ShortLegs : structure.LongLegs).Push(leg);
    return leg;
}

void Quote(TradeInstrument* leg, double bid, double offer) {
    leg->Bid = bid;
    leg->Offer = offer;
}

TEST(TradingStructure, NewStructureHasTheDocumentedDefaults) {
    TradingStructure structure;
    // Ids start at 1, and both spread quotes start as MissingValue.
    EXPECT_EQ(structure.TransID.load(), 1);
    EXPECT_EQ(structure.MaxQuantity.load(), 2);
    EXPECT_EQ(structure.TradeQuantity.load(), 1);
    EXPECT_EQ(structure.BalancedQuantity.load(), 0);
    EXPECT_EQ(structure.UnbalancedQuantity.load(), 0);
    EXPECT_EQ(structure.SpreadBid.load(), MissingValue);
    EXPECT_EQ(structure.SpreadOffer.load(), MissingValue);
    EXPECT_EQ(structure.SystemID, 0);
    EXPECT_EQ(structure.QuikHistorySource, 0);
    EXPECT_EQ(structure.Instruments.Count, 0);
    EXPECT_EQ(structure.SignalInstrument, nullptr);
}

TEST(TradingStructure, SpreadIsShortBidsMinusWeightedLongOffers) {
    TradingStructure structure;
    Quote(AddLeg(structure, "A", -1), 100, 101);
    TradeInstrument* longLeg = AddLeg(structure, "B", 1);
    Quote(longLeg, 50, 51);
    longLeg->Weight = 2;

    double bid = 0, offer = 0;
    // Returns 1 for a valid spread. Bid is the short bid minus the weighted long offer: 100 - 2*51
    // = -2. Offer is the short offer minus the weighted long bid: 101 - 2*50 = 1.
    EXPECT_EQ(structure.ComputeSpreadPrices(bid, offer), 1);
    EXPECT_DOUBLE_EQ(bid, 100 - 2 * 51);
    EXPECT_DOUBLE_EQ(offer, 101 - 2 * 50);
}

// One scaling case for a lone short leg quoted 10/12. The history quotes and HistStepPrice get the
// same numbers, so both computations must agree.
struct ScaleCase {
    const char* name;
    double minSharesCountStep;
    uint8_t stepPriceMode;
    double stepPrice;
    double minPriceStep;
    double quikStepPrice;
    double expectedBid; // the leg's quote is 10 / 12, alone on the short side
    double expectedOffer;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.name;
}

class TradingStructureScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(TradingStructureScale, LegPricesAreScaledByTheStepPriceMode) {
    const ScaleCase& c = GetParam();
    TradingStructure structure;
    TradeInstrument* leg = AddLeg(structure, "A", -1);
    leg->MinSharesCountStep = c.minSharesCountStep;
    leg->StepPriceMode = c.stepPriceMode;
    leg->StepPrice = c.stepPrice;
    leg->MinPriceStep = c.minPriceStep;
    // Current and history quotes alike; the history uses its own step price.
    Quote(leg, 10, 12);
    leg->QuikStepPrice = c.quikStepPrice;
    leg->HistBid = 10;
    leg->HistOffer = 12;
    leg->HistStepPrice = c.quikStepPrice;

    double bid = 0, offer = 0;
    EXPECT_EQ(structure.ComputeSpreadPrices(bid, offer), 1);
    EXPECT_DOUBLE_EQ(bid, c.expectedBid);
    EXPECT_DOUBLE_EQ(offer, c.expectedOffer);
    bid = offer = 0;
    EXPECT_EQ(structure.ComputeHistorySpreadPrices(bid, offer), 1);
    EXPECT_DOUBLE_EQ(bid, c.expectedBid);
    EXPECT_DOUBLE_EQ(offer, c.expectedOffer);
}

// Mode 0 takes the quote as it is, while step 0 marks a leading leg, which enters at its mid price
// of 11. Mode 1 scales by StepPrice / MinPriceStep: 10 * 10/0.5 = 200 and 12 * 20 = 240. Mode 2
// scales by QuikStepPrice / MinPriceStep: 3/0.5 = 6 gives 60 and 72. A zero MinPriceStep or zero
// QuikStepPrice leaves the quote unscaled.
INSTANTIATE_TEST_SUITE_P(
    Cases, TradingStructureScale,
    ::testing::Values(ScaleCase{"AsTheyAre", 1, 0, 10, 0.5, 3, 10, 12},
                      ScaleCase{"LeadingLegAtItsMidPrice", 0, 0, 10, 0.5, 3, 11, 11},
                      ScaleCase{"FixedStepPrice", 1, 1, 10, 0.5, 3, 200, 240},
                      ScaleCase{"FixedStepPriceWithoutPriceStep", 1, 1, 10, 0, 3, 10, 12},
                      ScaleCase{"QuikStepPrice", 1, 2, 10, 0.5, 3, 60, 72},
                      ScaleCase{"QuikStepPriceNotKnownYet", 1, 2, 10, 0.5, 0, 10, 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TradingStructure, AnyLegWithoutAQuoteMakesTheSpreadInvalid) {
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    struct {
        const char* leg;
        double bid;
        double offer;
    } cases[] = {{"A", 0, 101}, {"A", 100, 0}, {"B", 0, 51}, {"B", 50, NaN}, {"A", NaN, 101}};
    // Each case starts from a valid two-leg structure and spoils one quote with a zero or NaN. Any
    // such quote makes the result 0.
    for (const auto& c : cases) {
        TradingStructure structure;
        Quote(AddLeg(structure, "A", -1), 100, 101);
        Quote(AddLeg(structure, "B", 1), 50, 51);
        Quote(std::string(c.leg) == "A" ? structure.ShortLegs[0] : structure.LongLegs[0], c.bid,
              c.offer);
        double bid = 0, offer = 0;
        EXPECT_EQ(structure.ComputeSpreadPrices(bid, offer), 0) << c.leg << " " << c.bid;
    }
}

struct BalanceCase {
    const char* name;
    std::vector<std::pair<int, double>> legs; // side and position in lots; step 1
    int balanced;
    int unbalanced;
};

void PrintTo(const BalanceCase& c, std::ostream* os) {
    *os << c.name;
}

class TradingStructureBalance : public ::testing::TestWithParam<BalanceCase> {};

TEST_P(TradingStructureBalance, CountsBalancedAndUnbalancedUnits) {
    const BalanceCase& c = GetParam();
    TradingStructure structure;
    for (const auto& [side, lots] : c.legs) {
        // AddLeg leaves the step at 1, so a leg's lots equal its spread units, with the sign
        // opposite to its side.
        AddLeg(structure, "X", side)->FilledVolume = lots;
    }
    structure.Lock();
    structure.UpdateBalance();
    structure.Unlock();
    EXPECT_EQ(structure.BalancedQuantity.load(), c.balanced);
    EXPECT_EQ(structure.UnbalancedQuantity.load(), c.unbalanced);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TradingStructureBalance,
    ::testing::Values(BalanceCase{"OneUnitMoreOnOneSide", {{-1, 3}, {1, -2}}, 2, 1},
                      BalanceCase{"HalfUnits", {{-1, 1.5}, {1, -1.5}}, 1, 1},
                      BalanceCase{"NoLegs", {}, 0, 0},
                      BalanceCase{"FullyBalanced", {{-1, 2}, {1, -2}}, 2, 0},
                      BalanceCase{"SoldSpread", {{-1, -2}, {1, 2}}, -2, 0},
                      BalanceCase{"OneLegNotFilledYet", {{-1, 2}, {1, 0}}, 0, 2},
                      BalanceCase{"RoundedToTwoDecimals", {{-1, 1.004}, {1, -1}}, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TradingStructure, LeadingLegsAreLeftOutOfTheBalance) {
    TradingStructure structure;
    AddLeg(structure, "A", -1)->FilledVolume = 2;
    AddLeg(structure, "B", 1)->FilledVolume = -2;
    TradeInstrument* leading = AddLeg(structure, "C", 1);
    // Step 0 makes C a leading leg, so its 7 lots are ignored. A structure of leading legs alone
    // counts 0 and 0.
    leading->MinSharesCountStep = 0;
    leading->FilledVolume = 7;
    structure.UpdateBalance();
    EXPECT_EQ(structure.BalancedQuantity.load(), 2);
    EXPECT_EQ(structure.UnbalancedQuantity.load(), 0);

    TradingStructure onlyLeading;
    AddLeg(onlyLeading, "C", 1)->MinSharesCountStep = 0;
    onlyLeading.UpdateBalance();
    EXPECT_EQ(onlyLeading.BalancedQuantity.load(), 0);
    EXPECT_EQ(onlyLeading.UnbalancedQuantity.load(), 0);
}

TEST(TradingStructure, FindInstrumentMatchesCodeAndAccountExactly) {
    TradingStructure structure;
    TradeInstrument* shortLeg = AddLeg(structure, "SBER", -1, 0);
    TradeInstrument* longLeg = AddLeg(structure, "SBER", 1, 71);
    TradeInstrument* second = AddLeg(structure, "GAZP", 1, 0);

    // index starts at -5, so the 0 below shows it was written. It counts within the leg's side
    // list, not within Instruments.
    int side = 0, index = -5;
    // Code and account must both match: SBER with account 0 is the short leg, and with 71 the long
    // one.
    EXPECT_EQ(structure.FindInstrument("SBER", 0, &side, &index), shortLeg);
    EXPECT_EQ(side, -1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(structure.FindInstrument("SBER", 71, &side, &index), longLeg);
    EXPECT_EQ(side, 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(structure.FindInstrument("GAZP", 0, &side, &index), second);
    // GAZP is second in LongLegs, after the SBER long leg.
    EXPECT_EQ(index, 1);
    // The side and index outputs are optional.
    EXPECT_EQ(structure.FindInstrument("GAZP", 0), second);

    // On a miss, nullptr comes back and side and index keep their values. Codes compare
    // case-sensitively.
    side = 9;
    index = 9;
    EXPECT_EQ(structure.FindInstrument("GAZP", 71, &side, &index), nullptr);
    EXPECT_EQ(structure.FindInstrument("sber", 0, &side, &index), nullptr);
    EXPECT_EQ(side, 9);
    EXPECT_EQ(index, 9);
}

TEST(TradingStructure, GetInstrumentAndIndexOfInstrumentStayInBounds) {
    TradingStructure structure;
    TradeInstrument* a = AddLeg(structure, "A", -1);
    TradeInstrument* b = AddLeg(structure, "B", 1);
    TradeInstrument* c = AddLeg(structure, "C", 1);
    // GetInstrument takes a side and an index within that side's list. -1 reads ShortLegs, while
    // both 1 and 0 read LongLegs. An index past the end, or below zero, gives nullptr.
    EXPECT_EQ(structure.GetInstrument(-1, 0), a);
    EXPECT_EQ(structure.GetInstrument(-1, 1), nullptr);
    EXPECT_EQ(structure.GetInstrument(1, 1), c);
    EXPECT_EQ(structure.GetInstrument(0, 0), b);
    EXPECT_EQ(structure.GetInstrument(1, 2), nullptr);
    EXPECT_EQ(structure.GetInstrument(1, -1), nullptr);

    TradeInstrument stranger;
    // IndexOfInstrument counts in Instruments, where C is third. A leg not held there, or nullptr,
    // gives -1.
    EXPECT_EQ(structure.IndexOfInstrument(c), 2);
    EXPECT_EQ(structure.IndexOfInstrument(&stranger), -1);
    EXPECT_EQ(structure.IndexOfInstrument(nullptr), -1);
}

// A structure as a project makes it: the signal leg is the third one.
class TradingStructureCopy : public ::testing::Test {
protected:
    void SetUp() override {
        source.ClientCode = "client";
        source.MicexAccount = "L01";
        source.FortsAccount = "SPBFUT01";
        source.MicexForwardAccount = "F01";
        source.SystemID = 4;
        source.TransID = 57;
        source.QuikHistorySource = 1;
        source.MaxQuantity = 5;
        source.TradeQuantity = 2;
        source.BalancedQuantity = 1;
        source.UnbalancedQuantity = 1;
        source.SpreadBid = 10.5;
        source.SpreadOffer = 11.5;
        AddLeg(source, "A", 1);
        AddLeg(source, "B", -1);
        TradeInstrument* c = AddLeg(source, "C", 1);
        c->Series = &group;
        source.SignalInstrument = c;
    }

    // Each copied leg is a new object whose Source is the matching original. The side lists are
    // rebuilt from the copies in the same order, and the signal leg is mapped to its copy. TransID
    // is left to each test, because Assign treats it differently from Clone.
    void ExpectCopyOfSource(const TradingStructure& copy) {
        EXPECT_EQ(copy.ClientCode, "client");
        EXPECT_EQ(copy.MicexAccount, "L01");
        EXPECT_EQ(copy.FortsAccount, "SPBFUT01");
        EXPECT_EQ(copy.MicexForwardAccount, "F01");
        EXPECT_EQ(copy.SystemID, 4);
        EXPECT_EQ(copy.QuikHistorySource, 1);
        EXPECT_EQ(copy.MaxQuantity.load(), 5);
        EXPECT_EQ(copy.TradeQuantity.load(), 2);
        EXPECT_EQ(copy.SpreadBid.load(), 10.5);
        EXPECT_EQ(copy.SpreadOffer.load(), 11.5);
        ASSERT_EQ(copy.Instruments.Count, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NE(copy.Instruments[i], source.Instruments[i]);
            EXPECT_EQ(copy.Instruments[i]->Source, source.Instruments[i]);
            EXPECT_EQ(copy.Instruments[i]->SecCode, source.Instruments[i]->SecCode);
        }
        ASSERT_EQ(copy.LongLegs.Count, 2);
        ASSERT_EQ(copy.ShortLegs.Count, 1);
        EXPECT_EQ(copy.LongLegs[0], copy.Instruments[0]);
        EXPECT_EQ(copy.ShortLegs[0], copy.Instruments[1]);
        EXPECT_EQ(copy.LongLegs[1], copy.Instruments[2]);
        EXPECT_EQ(copy.SignalInstrument, copy.Instruments[2]);
        EXPECT_EQ(copy.Instruments[2]->Series, &group); // series groups are shared
    }

    // Declared before source, so it is destroyed after the structure whose leg points at it.
    TMultiTimeSerie group;
    TradingStructure source;
};

TEST_F(TradingStructureCopy, CloneIsDeepExceptForTheSeriesGroups) {
    auto clone = source.Clone();
    ExpectCopyOfSource(*clone);
    // A clone takes the counter as it is.
    EXPECT_EQ(clone->TransID.load(), 57);
}

TEST_F(TradingStructureCopy, CloneSkipsAListedLegThatIsNotAnInstrument) {
    TradeInstrument stray;
    // stray is listed in LongLegs and is the signal leg, but it is not in Instruments. The clone
    // drops it from its side list and leaves SignalInstrument null.
    source.LongLegs.Push(&stray);
    source.SignalInstrument = &stray;
    auto clone = source.Clone();
    EXPECT_EQ(clone->LongLegs.Count, 2);
    EXPECT_EQ(clone->SignalInstrument, nullptr);
}

TEST_F(TradingStructureCopy, AssignReplacesTheLegsWithCopies) {
    TradingStructure project;
    AddLeg(project, "OLD", -1);
    project.TransID = 3;
    // The leg OLD is replaced by copies of the three source legs.
    project.Assign(source);
    ExpectCopyOfSource(project);

    project.Assign(project); // a structure assigned to itself stays whole
    ExpectCopyOfSource(project);
}

// Ids handed out while a settings dialog edited its copy must not be handed out again when the
// copy is assigned back.
TEST_F(TradingStructureCopy, AssignFromADialogCopyNeverMovesTransIDBack) {
    auto dialogCopy = source.Clone();
    // The dialog copy still holds 57 while source hands out 57 and 58, which leaves source's
    // counter at 59.
    int first = source.NextTransID();
    int second = source.NextTransID();
    EXPECT_EQ(first, 57);
    EXPECT_EQ(second, 58);

    source.Assign(*dialogCopy);
    // Assign keeps the larger counter: 59 stays over the copy's 57, and below, the copy's 100
    // replaces 60.
    EXPECT_EQ(source.NextTransID(), 59);

    // A copy that is ahead moves the counter forward.
    dialogCopy->TransID = 100;
    source.Assign(*dialogCopy);
    EXPECT_EQ(source.NextTransID(), 100);
}

TEST(TradingStructure, NextTransIDStaysPositive) {
    TradingStructure structure;
    // NextTransID returns the counter and then increments it.
    EXPECT_EQ(structure.NextTransID(), 1);
    EXPECT_EQ(structure.NextTransID(), 2);
    EXPECT_EQ(structure.TransID.load(), 3);

    structure.TransID = INT_MAX;
    // INT_MAX is handed out, then the counter restarts at 1 instead of going negative.
    EXPECT_EQ(structure.NextTransID(), INT_MAX);
    EXPECT_EQ(structure.NextTransID(), 1);

    structure.TransID = -4; // as a damaged project file could give
    // A negative counter restarts at 1.
    EXPECT_EQ(structure.NextTransID(), 1);
    EXPECT_EQ(structure.NextTransID(), 2);
}

// With reservations, ids come only from reserved blocks: a counter that a project brings back
// below them (or that another run passed) never hands out an id again.
TEST(TradingStructure, NextTransIDTakesIdsOnlyFromReservedBlocks) {
    TradingStructure structure;
    int mark = 500; // an earlier run reserved up to here
    std::vector<std::pair<int, int>> asked;
    // The reservation grants count ids starting at the larger of the requested start and its mark,
    // then moves the mark past them, so it never grants an id twice.
    structure.ReserveTransIDs = [&](int from, int count) {
        asked.emplace_back(from, count);
        const int first = std::max(from, mark);
        mark = first + count;
        return first;
    };
    structure.TransID = 7; // the project's saved counter
    // The saved counter 7 is below the mark, so the first block starts at 500.
    EXPECT_EQ(structure.NextTransID(), 500);
    EXPECT_EQ(structure.NextTransID(), 501);
    // Uses up the rest of the first block. The 600 expected next holds only with a block of 100
    // ids.
    for (int i = 2; i < TradingStructure::TransIDBlock; ++i)
        structure.NextTransID();
    EXPECT_EQ(asked.size(), 1u) << "one reservation a block";
    EXPECT_EQ(structure.NextTransID(), 600);
    EXPECT_EQ(asked.size(), 2u);

    structure.TransID = 1; // another project opened with its own, lower counter
    // The request starts from the project's counter of 1, but the block is granted at the mark,
    // 700.
    EXPECT_EQ(structure.NextTransID(), 700);
    EXPECT_EQ(asked.back(), std::make_pair(1, TradingStructure::TransIDBlock));

    // A reservation that fails leaves the counter going on, and is asked for again.
    structure.ReserveTransIDs = [&](int, int) { return -1; };
    structure.TransID = 5000;
    // A reservation returning -1 leaves NextTransID counting on from TransID.
    EXPECT_EQ(structure.NextTransID(), 5000);
    EXPECT_EQ(structure.NextTransID(), 5001);
}

} // namespace
