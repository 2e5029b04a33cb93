/*
 * Checks the helpers that give a collecting leg its own group of bid and offer series in the set,
 * remove that group, and sync the groups with the legs of a trading structure. The fixture's set
 * already holds the two spread groups and five points, so a group made by sync has to match that
 * length. A leg with CollectData 0 never gets a group.
 */
#include "core/series/InstrumentSeries.h"

#include "core/series/TTimeSeriesSet.h"
#include "core/structure/TradeInstrument.h"
#include "core/structure/TradingStructure.h"

#include "support/SeriesTestKit.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

class InstrumentSeries : public ::testing::Test {
protected:
    // The five spread points are what SyncInstrumentSeries fills a new group up to: five NA
    // values.
    void SetUp() override {
        AddSpreadGroups(SeriesSet);
        for (int i = 0; i < 5; ++i) {
            SeriesSet.Dates.Push(20240101);
            SeriesSet.Times.Push(100000 + i);
            SeriesSet.BidSerie()->Data.Push(1);
            SeriesSet.OfferSerie()->Data.Push(2);
        }
    }
    // Lists the leg both in Instruments and among the long legs. The structure passed to
    // SyncInstrumentSeries then includes it.
    TradeInstrument* AddLeg(const char* code, uint8_t collect) {
        auto* leg = new TradeInstrument();
        leg->SecCode = code;
        leg->CollectData = collect;
        structure.Instruments.Append(leg);
        structure.LongLegs.Push(leg);
        return leg;
    }
    TTimeSeriesSet SeriesSet;
    TradingStructure structure;
};

TEST_F(InstrumentSeries, CreateGivesACollectingLegAHiddenGroupOfTwoNamedSeries) {
    TradeInstrument* leg = AddLeg("SBER", 1);
    CreateInstrumentSeries(SeriesSet, leg);

    ASSERT_NE(leg->Series, nullptr);
    // Index 2: the spread groups hold 0 and 1, so the leg's group is appended after them.
    EXPECT_EQ(SeriesSet.IndexOfGroup(leg->Series), 2);
    EXPECT_EQ(leg->Series->Owner, &SeriesSet);
    EXPECT_EQ(leg->Series->Name, "SBER");
    EXPECT_FALSE(leg->Series->Visible);
    ASSERT_EQ(leg->Series->Series.Count, 2);
    EXPECT_EQ(leg->Series->Series.Items[0]->Name, "SBER Bid");
    EXPECT_EQ(leg->Series->Series.Items[1]->Name, "SBER Offer");
    // CreateInstrumentSeries leaves the new series empty. Filling them to the set's length is
    // shown only for Sync.
    EXPECT_EQ(leg->Series->Series.Items[0]->Count(), 0);
    // A hidden series has no visible index.
    EXPECT_EQ(SeriesSet.VisibleSerieIndex(leg->Series->Series.Items[0]), -1);

    TMultiTimeSerie* group = leg->Series;
    // A second create for the same leg keeps its group and adds none, so the count stays at 3.
    CreateInstrumentSeries(SeriesSet, leg); // has one already
    EXPECT_EQ(leg->Series, group);
    EXPECT_EQ(SeriesSet.Groups.Count, 3);

    TradeInstrument* quiet = AddLeg("GAZP", 0);
    CreateInstrumentSeries(SeriesSet, quiet);
    // A leg with CollectData 0 gets no group.
    EXPECT_EQ(quiet->Series, nullptr);
    EXPECT_EQ(SeriesSet.Groups.Count, 3);
}

TEST_F(InstrumentSeries, RemoveDeletesTheGroupAndClearsTheLeg) {
    TradeInstrument* first = AddLeg("SBER", 1);
    TradeInstrument* second = AddLeg("GAZP", 1);
    CreateInstrumentSeries(SeriesSet, first);
    CreateInstrumentSeries(SeriesSet, second);
    RemoveInstrumentSeries(SeriesSet, first);
    EXPECT_EQ(first->Series, nullptr);
    // Three groups remain: the two spread groups and GAZP's.
    EXPECT_EQ(SeriesSet.Groups.Count, 3);
    EXPECT_EQ(SeriesSet.FindSerie("SBER Bid"), nullptr);
    EXPECT_EQ(SeriesSet.FindSerie("GAZP Bid"), second->Series->Series.Items[0]);
    // The leg's Series is already null here, so a second remove finds nothing to delete.
    RemoveInstrumentSeries(SeriesSet, first); // nothing left to remove
    EXPECT_EQ(SeriesSet.Groups.Count, 3);
}

TEST_F(InstrumentSeries, SyncFillsNewGroupsWithMissingValuesAndDropsStaleOnes) {
    TradeInstrument* leg = AddLeg("SBER", 0);
    TradeInstrument* other = AddLeg("GAZP", 0);
    SyncInstrumentSeries(SeriesSet, structure);
    // Neither leg collects yet, so only the two spread groups exist.
    EXPECT_EQ(SeriesSet.Groups.Count, 2);

    leg->CollectData = 1;
    SyncInstrumentSeries(SeriesSet, structure);
    ASSERT_NE(leg->Series, nullptr);
    EXPECT_EQ(other->Series, nullptr);
    for (int s = 0; s < 2; ++s)
        EXPECT_EQ(Values(*leg->Series->Series.Items[s]), std::vector<double>(5, NA));

    // Once collection is switched off, the next sync deletes the group and clears the leg's
    // pointer.
    leg->CollectData = 0;
    SyncInstrumentSeries(SeriesSet, structure);
    EXPECT_EQ(leg->Series, nullptr);
    EXPECT_EQ(SeriesSet.Groups.Count, 2);
}

} // namespace
