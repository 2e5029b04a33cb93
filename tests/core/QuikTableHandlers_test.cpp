/*
 * Tests the handlers that turn the terminal's DDE tables (spot, futures and orders) into leg
 * positions, base positions and order volumes. Poke encodes rows into the XlTable byte form and
 * decodes them back into cells and a cell range. It then applies them to the provider's table,
 * whose bound handlers update the TradeInstrument legs in the structure. A block that starts at
 * the header row counts as a fresh export, and a block at a data row counts as an update. Further
 * tests cover the waiting and paused states, in which table cells change but the legs do not.
 */
#include "core/PlainMainWindowServices.h"
#include "core/QuikTableHandlers.h"

#include "peers/quik/XlTableWriter.h"

#include <gtest/gtest.h>

using kalvoris::quik::XlTableWriter;

namespace {

// The handlers are built from the three members declared above them, so those exist first. The
// provider's tables are created and bound only in SetUp.
class QuikTableHandlersTest : public ::testing::Test {
protected:
    TradingStructure structure;
    kalvoris::SharedLocks locks;
    kalvoris::PlainMainWindowServices services;
    QuikTableHandlers handlers{structure, locks, services};
    TQuikDDEProvider provider;

    void SetUp() override {
        CreateQuikTables(provider);
        handlers.Bind(provider);
    }

    // By default a leg has a lot size of 1 and belongs to QUIK. It is added to Instruments and to
    // the short or long list by the sign of its side.
    TradeInstrument* AddLeg(const std::string& code, int side, int lotSize = 1,
                            uint8_t terminal = TerminalQuik) {
        auto* leg = new TradeInstrument;
        leg->SecCode = code;
        leg->SpredSide = side;
        leg->LotSize = lotSize;
        leg->Terminal = terminal;
        structure.Instruments.Append(leg);
        (side < 0 ? structure.ShortLegs : structure.LongLegs).Push(leg);
        return leg;
    }

    // A block of data rows as the terminal pokes it: from the header row (a whole export) or
    // at the given data row.
    void Poke(QuikTableIndex index, const std::vector<std::vector<XlTableWriter::Value>>& rows,
              int firstDataRow = -1) {
        TQuikTable& table = *provider.GetTable(index);
        int cols = table.Table.ColumnCount();
        std::vector<std::vector<XlTableWriter::Value>> block;
        // A whole export starts with a header row of one "h" per column. An update carries data
        // rows only.
        if (firstDataRow < 0)
            block.push_back(std::vector<XlTableWriter::Value>(cols, std::string("h")));
        block.insert(block.end(), rows.begin(), rows.end());
        // Row 1 is the header, so data row n sits at sheet row n+2. For example, a whole export of
        // two rows spans R1C1:R3C<cols>, and an update at data row 0 spans R2C1:R2C<cols>.
        int top = firstDataRow < 0 ? 1 : firstDataRow + 2;
        std::string item = "R" + std::to_string(top) + "C1:R" +
                           std::to_string(top + static_cast<int>(block.size()) - 1) + "C" +
                           std::to_string(cols);
        TVariantTable cells;
        auto bytes = XlTableWriter::Encode(block);
        ASSERT_TRUE(TDdeExcel::XLTDecodeV(bytes.data(), bytes.size(), cells));
        TCellRect rect;
        ASSERT_TRUE(TDdeExcel::DecodeCellAddr(item, rect));
        // The decoded cells are applied under DDETablesLock, as the terminal's own pokes would be;
        // ApplyBlock failing fails the test here.
        ASSERT_TRUE(table.ApplyBlock(cells, 1.0, rect, locks.DDETablesLock));
    }
};

TEST_F(QuikTableHandlersTest, SpotPositionsAreInLotsAndFixTheBaseOnce) {
    TradeInstrument* sber = AddLeg("SBER", 1, 100);
    TradeInstrument* gazp = AddLeg("GAZP", -1, 10);
    sber->FilledVolume = 1;
    // Spot quantities are divided by the lot size. 250 shares of SBER at a lot of 100 give 2 lots,
    // and -250 GAZP at 10 gives -25. The base is the position less the fills: 2 - 1 = 1.
    Poke(qtSpot, {{1.0, std::string("SBER"), 250.0}, {2.0, std::string("GAZP"), -250.0}});
    EXPECT_EQ(sber->Position, 2);
    EXPECT_EQ(gazp->Position, -25);
    EXPECT_EQ(sber->BasePosition, 1); // the snapshot: position less the fills
    EXPECT_EQ(gazp->BasePosition, -25);
    // A later row changes the position, not the base.
    Poke(qtSpot, {{1.0, std::string("SBER"), -250.0}}, 0);
    // -250 at a lot of 100 gives -2, not -3, so the fraction is dropped toward zero.
    EXPECT_EQ(sber->Position, -2);
    EXPECT_EQ(sber->BasePosition, 1);
    EXPECT_FALSE(services.CallsStartingWith("UpdateTradePanel").empty());
}

TEST_F(QuikTableHandlersTest, FuturesPositionsAreTakenAsLots) {
    TradeInstrument* si = AddLeg("SiZ6", 1, 1000);
    // Futures quantities are already in lots, so the lot size of 1000 is not applied. The RIZ6 row
    // has no matching leg.
    Poke(qtFutures, {{1.0, std::string("SiZ6"), -3.0}, {2.0, std::string("RIZ6"), 5.0}});
    EXPECT_EQ(si->Position, -3);
    EXPECT_EQ(si->BasePosition, -3);
}

TEST_F(QuikTableHandlersTest, OrdersGiveFilledAndWorkingVolumes) {
    struct Case {
        const char* what;
        const char* side;
        double qty, balance;
        const char* status;
        double filled, active;
    };
    // The filled volume is qty minus balance, and the working volume is the balance, but only
    // while the order is ACTIVE; both take the sign of B or S. For example, a sell of 10 with 4
    // left gives -6 filled and -4 working, and a KILLED buy of 10 with 7 left gives 3 filled and 0
    // working.
    const Case cases[] = {
        {"working buy", "B", 10, 4, "ACTIVE", 6, 4},
        {"working sell", "S", 10, 4, "ACTIVE", -6, -4},
        {"filled buy", "B", 10, 0, "FILLED", 10, 0},
        {"cancelled after a part was filled", "B", 10, 7, "KILLED", 3, 0},
        {"cancelled untouched", "S", 10, 10, "KILLED", 0, 0},
    };
    TradeInstrument* sber = AddLeg("SBER", 1);
    TradeInstrument* mt = AddLeg("SBER", -1, 1, TerminalMetaTrader);
    for (const auto& c : cases) {
        // Each case is poked as a whole export, so the volumes are replaced by this case's row
        // rather than added to the previous case's. The GAZP row has no leg and must not affect
        // SBER.
        Poke(qtOrders, {{1.0, 1001.0, std::string("SBER"), std::string(c.side), c.qty, c.balance,
                         std::string(c.status)},
                        {2.0, 1002.0, std::string("GAZP"), std::string("B"), 5.0, 1.0,
                         std::string("ACTIVE")}});
        EXPECT_EQ(sber->FilledVolume, c.filled) << c.what;
        EXPECT_EQ(sber->ActiveVolume, c.active) << c.what;
    }
    EXPECT_EQ(mt->FilledVolume, 0); // only QUIK legs are recounted
}

TEST_F(QuikTableHandlersTest, WaitingTablesIgnoreUpdatesUntilExportedAgain) {
    TradeInstrument* sber = AddLeg("SBER", 1);
    Poke(qtSpot, {{1.0, std::string("SBER"), 5.0}});
    handlers.SetQuikTablesCleared(0);
    handlers.SetQuikTablesWaiting(1);
    // While the table is waiting, the update is merged into the table's cells, which read 7, but
    // the handlers leave the position at 5.
    Poke(qtSpot, {{1.0, std::string("SBER"), 7.0}}, 0); // merged, not handled
    EXPECT_EQ(sber->Position, 5);
    EXPECT_EQ(provider.GetTable(qtSpot)->Table.GetInt(2, 0, 0), 7);
    sber->FilledVolume = 2;
    // Only a whole export clears the waiting state, and it is taken as a snapshot: base = 9 - 2
    // fills = 7. The orders table stays waiting because only the spot table was exported.
    Poke(qtSpot, {{1.0, std::string("SBER"), 9.0}}); // a fresh export: a snapshot
    EXPECT_EQ(sber->Position, 9);
    EXPECT_EQ(sber->BasePosition, 7);
    EXPECT_EQ(handlers.QuikTableWaiting[qtSpot], 0);
    EXPECT_EQ(handlers.QuikTableWaiting[qtOrders], 1);
}

TEST_F(QuikTableHandlersTest, PausedTablesDropTheWork) {
    TradeInstrument* sber = AddLeg("SBER", 1);
    locks.DDETablesPaused = 1;
    // While paused, even a whole export leaves the position unchanged and does not mark the table
    // cleared.
    Poke(qtSpot, {{1.0, std::string("SBER"), 5.0}});
    EXPECT_EQ(sber->Position, 0);
    EXPECT_EQ(handlers.QuikTableCleared[qtSpot], 0);
    locks.DDETablesPaused = 0;
    Poke(qtSpot, {{1.0, std::string("SBER"), 6.0}}, 0); // the merged cells are read now
    EXPECT_EQ(sber->Position, 6);
}

} // namespace
