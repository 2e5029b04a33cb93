#include "core/marketdata/quik/TDdeQueItem.h"
#include "core/marketdata/quik/TQuikDDEProvider.h"
#include "peers/quik/XlTableWriter.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace kalvoris;

using kalvoris::quik::XlTableWriter;

namespace {

// A table with the Params columns: NAME, CODE text; bid, offer real.
class TQuikTableTest : public ::testing::Test {
protected:
    TQuikTable table{"[Kalvoris]Params"};
    std::mutex lock;
    int clears = 0;
    int updates = 0;
    int rowsAtClear = -1;

    void SetUp() override {
        table.Table.AddColumn("NAME", ctString);
        table.Table.AddColumn("CODE", ctString);
        table.Table.AddColumn("bid", ctDouble);
        table.Table.AddColumn("offer", ctDouble);
        table.OnClear = [this](TQuikTable& t) {
            ++clears;
            rowsAtClear = t.Table.RowCount;
            // The handlers take the table lock themselves.
            std::lock_guard<std::mutex> held(lock);
        };
        table.OnUpdate = [this](TQuikTable&) {
            ++updates;
            std::lock_guard<std::mutex> held(lock);
        };
    }

    bool Apply(const std::string& item, const std::vector<std::uint8_t>& data, TDateTime t) {
        auto block = std::make_unique<TDdeQueItem>();
        block->Item = item;
        block->Data = data;
        auto it = TIncomingItem::Make(ikQuikBlock, std::move(*block), t);
        return table.ProcessBlock(*it, lock);
    }

    static std::vector<std::uint8_t> Rows(int from, int to, int cols) {
        XlTableWriter w(to - from + 1, cols);
        for (int r = from; r <= to; ++r) {
            if (r == 0) {
                w.String("NAME").String("CODE").String("bid").String("offer");
                for (int c = 4; c < cols; ++c)
                    w.String("x");
                continue;
            }
            w.String("n" + std::to_string(r))
                .String("C" + std::to_string(r))
                .Float(r)
                .Float(r + 0.5);
            for (int c = 4; c < cols; ++c)
                w.Float(99);
        }
        return w.Bytes();
    }
};

TEST_F(TQuikTableTest, ExportFromTheHeaderRowClearsAndFillsTheTable) {
    ASSERT_TRUE(Apply("R1C1:R3C4", Rows(0, 2, 4), 1.0));
    ASSERT_TRUE(Apply("R1C1:R10C6", Rows(0, 9, 6), 2.0));
    EXPECT_EQ(clears, 2);
    EXPECT_EQ(rowsAtClear, 0);
    EXPECT_EQ(updates, 2);
    ASSERT_EQ(table.Table.RowCount, 9);
    for (int r = 0; r < 9; ++r) {
        EXPECT_EQ(table.Table.GetString(1, r, "?"), "C" + std::to_string(r + 1));
        EXPECT_EQ(table.Table.GetDouble(3, r, -1), r + 1.5);
        EXPECT_EQ(table.RowTimes[r], 2.0);
    }
}

TEST_F(TQuikTableTest, LaterBlockMergesBelowWithoutClearing) {
    ASSERT_TRUE(Apply("R1C1:R3C4", Rows(0, 2, 4), 1.0));
    // Columns 2 and 3 (CODE and bid) of item row 5: table row 3.
    ASSERT_TRUE(Apply("R5C2:R5C3", XlTableWriter(1, 2).String("GAZP").Float(7.25).Bytes(), 3.0));
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(updates, 2);
    ASSERT_EQ(table.Table.RowCount, 4);
    EXPECT_EQ(table.Table.GetString(1, 3, "?"), "GAZP");
    EXPECT_EQ(table.Table.GetDouble(2, 3, -1), 7.25);
    EXPECT_EQ(table.Table.GetString(0, 3, "?"), ""); // not part of the block
    EXPECT_EQ(table.RowTimes[3], 3.0);
    EXPECT_EQ(table.RowTimes[2], 0.0); // the new empty row between has no block yet
    EXPECT_EQ(table.RowTimes[0], 1.0);
}

// Rows let go stay gone: a later block lands at its own rows behind them, its cells for rows let
// go are not kept, and an export from the header row starts the table at row 0 again.
TEST_F(TQuikTableTest, RowsLetGoAreNotHeldAgainUntilAFreshExport) {
    ASSERT_TRUE(Apply("R1C1:R5C4", Rows(0, 4, 4), 1.0));
    table.DropRowsBefore(3);
    EXPECT_EQ(table.FirstRow, 3);
    ASSERT_EQ(table.Table.RowCount, 1);
    EXPECT_EQ(table.Table.GetString(1, 0, "?"), "C4");
    table.DropRowsBefore(2); // behind the first row held: nothing
    EXPECT_EQ(table.EndRow(), 4);
    // Item rows 3 to 7 are data rows 1 to 5 ("C2" to "C6"): rows 1 and 2 were let go.
    ASSERT_TRUE(Apply("R3C1:R7C4", Rows(2, 6, 4), 2.0));
    ASSERT_EQ(table.Table.RowCount, 3);
    EXPECT_EQ(table.EndRow(), 6);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(table.Table.GetString(1, r, "?"), "C" + std::to_string(r + 4));
        EXPECT_EQ(table.RowTimes[r], 2.0);
    }
    // Past the rows held: none are left, and the next row held is the one asked for.
    table.DropRowsBefore(10);
    EXPECT_EQ(table.Table.RowCount, 0);
    ASSERT_TRUE(Apply("R11C1:R12C4", Rows(10, 11, 4), 3.0));
    ASSERT_EQ(table.Table.RowCount, 1);
    EXPECT_EQ(table.Table.GetString(1, 0, "?"), "C11");
    ASSERT_TRUE(Apply("R1C1:R3C4", Rows(0, 2, 4), 4.0));
    EXPECT_EQ(table.FirstRow, 0);
    ASSERT_EQ(table.Table.RowCount, 2);
    EXPECT_EQ(table.Table.GetString(1, 0, "?"), "C1");
}

// While nothing reads the rows, blocks clear the table and run the handlers as ever but leave no
// cell behind; once the rows are read again, later blocks land at their own rows.
TEST_F(TQuikTableTest, BlocksOfATableNobodyReadsLeaveNoRows) {
    bool read = false;
    table.RowsRead = [&read] { return read; };
    ASSERT_TRUE(Apply("R1C1:R5C4", Rows(0, 4, 4), 1.0));
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(table.Table.RowCount, 0);
    EXPECT_EQ(table.EndRow(), 4);
    ASSERT_TRUE(Apply("R6C1:R7C4", Rows(5, 6, 4), 2.0));
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(table.Table.RowCount, 0);
    // The rectangle is still checked; the cells are not decoded at all.
    EXPECT_FALSE(Apply("R8C1:R9C4", Rows(7, 7, 4), 3.0));
    EXPECT_EQ(updates, 2);
    read = true;
    ASSERT_TRUE(Apply("R8C1:R8C4", Rows(7, 7, 4), 4.0));
    ASSERT_EQ(table.Table.RowCount, 1);
    EXPECT_EQ(table.FirstRow, 6);
    EXPECT_EQ(table.Table.GetString(1, 0, "?"), "C7");
}

TEST_F(TQuikTableTest, EmptyAndSkippedCellsKeepWhatTheyShould) {
    ASSERT_TRUE(Apply("R1C1:R2C4", Rows(0, 1, 4), 1.0));
    // Blank NAME and bid, skipped CODE and offer.
    auto block = XlTableWriter(1, 4).Blank().Skip().Blank().Skip().Bytes();
    ASSERT_TRUE(Apply("R2C1:R2C4", block, 2.0));
    EXPECT_EQ(table.Table.GetString(0, 0, "?"), "");   // text cleared
    EXPECT_EQ(table.Table.GetString(1, 0, "?"), "C1"); // skipped
    EXPECT_EQ(table.Table.GetDouble(2, 0, -1), 1.0);   // number untouched by a blank
    EXPECT_EQ(table.Table.GetDouble(3, 0, -1), 1.5);
}

TEST_F(TQuikTableTest, BlockRightOfTheColumnsWritesNothing) {
    ASSERT_TRUE(Apply("R1C1:R2C4", Rows(0, 1, 4), 1.0));
    ASSERT_TRUE(
        Apply("R2C5:R3C6", XlTableWriter(2, 2).Float(1).Float(2).Float(3).Float(4).Bytes(), 2.0));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(table.Table.RowCount, 2); // the rows are still made
    EXPECT_EQ(table.RowTimes[1], 0.0);
}

// A block that does not parse or does not match its item must not touch the table: above all
// a bad block at the header row must not clear it.
TEST_F(TQuikTableTest, BadBlocksAreDroppedWhole) {
    ASSERT_TRUE(Apply("R1C1:R3C4", Rows(0, 2, 4), 1.0));
    auto good = Rows(0, 2, 4);
    auto truncated = good;
    truncated.resize(truncated.size() - 3);
    struct Case {
        const char* what;
        std::string item;
        std::vector<std::uint8_t> data;
    };
    const Case cases[] = {
        {"item does not parse", "Sheet1!A1", good},
        {"data does not parse", "R1C1:R3C4", truncated},
        {"more rows than the block", "R1C1:R4C4", good},
        {"fewer columns than the block", "R1C1:R3C3", good},
        {"huge rectangle", "R1C1:R999999C4", good},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(Apply(c.item, c.data, 5.0)) << c.what;
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(table.Table.RowCount, 2);
    EXPECT_EQ(table.Table.GetString(1, 1, "?"), "C2");
}

TEST(TQuikDDEProvider, FindsTablesByExactName) {
    TQuikDDEProvider provider;
    EXPECT_EQ(provider.AddTable("[Kalvoris]Changes"), 0);
    EXPECT_EQ(provider.AddTable("[Kalvoris]Params"), 1);
    EXPECT_EQ(provider.FindTable("[Kalvoris]Params"), provider.GetTable(1));
    EXPECT_EQ(provider.FindTable("[kalvoris]params"), nullptr);
    EXPECT_EQ(provider.GetTable(2), nullptr);
    EXPECT_EQ(provider.GetTable(-1), nullptr);
}

} // namespace
