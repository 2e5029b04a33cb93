/*
 * Tests DynTable, a table of typed columns kept in parallel Columns, Names and Types arrays that
 * share one RowCount. The fixture builds an int Qty, a double Price and a string Code column with
 * two rows. The format settings are reset in both SetUp and TearDown because one test switches the
 * decimal separator to a comma. Getters return the caller's default for a missing or mistyped
 * cell, while SetText and SetDouble convert the value and return 1 or -1. Row and column changes
 * keep every column at RowCount, even when the heap fails partway.
 */
#include "core/base/DynTable.h"

#include "support/RecordingHeap.h"

#include "platform/text/FormatSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>

using namespace kalvoris;

namespace {

class DynTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentFormatSettings(FormatSettings{});
        intColumn = table.AddColumn("Qty", ctInt);
        realColumn = table.AddColumn("Price", ctDouble);
        textColumn = table.AddColumn("Code", ctString);
        table.SetRowCount(2);
    }
    void TearDown() override { SetCurrentFormatSettings(FormatSettings{}); }

    // Checks the invariant that every column holds exactly RowCount elements, and prints the
    // column index on failure.
    void ExpectEveryColumnHas(int rows) {
        for (int c = 0; c < table.Columns.Count; ++c)
            EXPECT_EQ(static_cast<DynArray<int>*>(table.Columns.Items[c])->Count, rows) << c;
    }

    DynTable table;
    int intColumn = -1, realColumn = -1, textColumn = -1;
};

TEST_F(DynTableTest, NewColumnsAndCellsTakeTheirTypesEmptyValue) {
    EXPECT_EQ(intColumn, 0);
    EXPECT_EQ(realColumn, 1);
    EXPECT_EQ(textColumn, 2);
    // A null name is stored as an empty text.
    int unnamed = table.AddColumn(nullptr, ctString);
    EXPECT_EQ(std::string(table.Names.Items[unnamed]), "");
    EXPECT_EQ(std::string(table.Names.Items[realColumn]), "Price");
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(table.GetInt(intColumn, row, -5), 0);
        EXPECT_EQ(table.GetDouble(realColumn, row, -5), 0.0);
        EXPECT_EQ(table.GetString(textColumn, row, "x"), "");
        EXPECT_EQ(table.GetString(unnamed, row, "x"), "");
    }
}

TEST_F(DynTableTest, UnknownColumnTypeIsRefused) {
    // Types 4 and 0 are not valid types, so the call returns -1 and none of the three parallel
    // arrays grows.
    EXPECT_EQ(table.AddColumn("Bad", static_cast<DynTableColumnTypes>(4)), -1);
    EXPECT_EQ(table.AddColumn("Bad", static_cast<DynTableColumnTypes>(0)), -1);
    EXPECT_EQ(table.ColumnCount(), 3);
    EXPECT_EQ(table.Types.Count, 3);
    EXPECT_EQ(table.Names.Count, 3);
}

TEST_F(DynTableTest, ReadsGiveTheDefaultForMissingOrMistypedCells) {
    table.SetText(intColumn, 0, "7");
    // The int cell holds 7, yet the double and string getters return the default, so getters never
    // convert between types. Row 2 equals RowCount and is therefore out of range.
    EXPECT_EQ(table.GetDouble(intColumn, 0, -1.0), -1.0);
    EXPECT_EQ(table.GetString(intColumn, 0, "d"), "d");
    EXPECT_EQ(table.GetInt(realColumn, 0, -1), -1);
    EXPECT_EQ(table.GetInt(intColumn, 2, -1), -1);
    EXPECT_EQ(table.GetInt(intColumn, -1, -1), -1);
    EXPECT_EQ(table.GetInt(3, 0, -1), -1);
    EXPECT_EQ(table.GetInt(-1, 0, -1), -1);
}

TEST_F(DynTableTest, SetTextParsesByColumnType) {
    struct Case {
        int column;
        const char* text;
        int result;
        double stored; // for the number columns
    };
    const int i = 0, r = 1;
    // Int cells take only plain decimal integers that fit an int, so 2147483648 is refused. Double
    // cells take '.' or ',' as the decimal point but refuse grouping, several points, inf, nan,
    // hex floats, out-of-range values such as 1e999, and empty text.
    const Case cases[] = {
        {i, "42", 1, 42},         {i, "-17", 1, -17},      {i, "2147483647", 1, 2147483647.0},
        {i, "2147483648", -1, 0}, {i, "4.2", -1, 0},       {i, "0x10", -1, 0},
        {i, "", -1, 0},           {i, "12abc", -1, 0},     {r, "1.5", 1, 1.5},
        {r, "1,5", 1, 1.5},       {r, "-2.5e3", 1, -2500}, {r, "1.2.3", -1, 0},
        {r, "1,234.5", -1, 0},    {r, "inf", -1, 0},       {r, "nan", -1, 0},
        {r, "0x1p3", -1, 0},      {r, "1e999", -1, 0},     {r, "", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The cell is reset to 0 first, so a stored value of 0 on a refused text shows the cell
        // was left unchanged.
        table.SetDouble(c.column, 0, 0);
        EXPECT_EQ(table.SetText(c.column, 0, c.text), c.result);
        if (c.column == i)
            EXPECT_EQ(table.GetInt(i, 0, -99), static_cast<int>(c.stored));
        else
            EXPECT_EQ(table.GetDouble(r, 0, -99), c.stored);
    }
    EXPECT_EQ(table.SetText(textColumn, 1, "SBER"), 1);
    EXPECT_EQ(table.GetString(textColumn, 1, ""), "SBER");
    // A null text stores an empty string in a string column, but an int column refuses it.
    EXPECT_EQ(table.SetText(textColumn, 1, nullptr), 1);
    EXPECT_EQ(table.GetString(textColumn, 1, "x"), "");
    EXPECT_EQ(table.SetText(textColumn, 2, "x"), -1);
    EXPECT_EQ(table.SetText(intColumn, 0, nullptr), -1);
}

TEST_F(DynTableTest, SetTextReadsEitherSeparatorUnderACommaSystem) {
    FormatSettings comma;
    comma.DecimalSeparator = ',';
    SetCurrentFormatSettings(comma);
    // Even with a comma as the decimal separator, a point is still read.
    EXPECT_EQ(table.SetText(realColumn, 0, "1.5"), 1);
    EXPECT_EQ(table.GetDouble(realColumn, 0, 0), 1.5);
    EXPECT_EQ(table.SetText(realColumn, 1, "2,25"), 1);
    EXPECT_EQ(table.GetDouble(realColumn, 1, 0), 2.25);
}

TEST_F(DynTableTest, SetDoubleConvertsAndRefusesWhatAnIntCannotHold) {
    struct Case {
        double value;
        int result;
        int stored;
    };
    // Conversion truncates toward zero, so -2.7 gives -2 and 2147483647.9 gives 2147483647.
    // INT_MIN is accepted exactly. Values outside the int range, NaN and infinity are refused and
    // leave the earlier 5 in place.
    const Case cases[] = {
        {-2.7, 1, -2},
        {2.9, 1, 2},
        {2147483647.9, 1, 2147483647},
        {-2147483648.0, 1, -2147483647 - 1},
        {3e9, -1, 5},
        {-3e9, -1, 5},
        {std::numeric_limits<double>::quiet_NaN(), -1, 5},
        {std::numeric_limits<double>::infinity(), -1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        table.SetDouble(intColumn, 0, 5);
        EXPECT_EQ(table.SetDouble(intColumn, 0, c.value), c.result);
        EXPECT_EQ(table.GetInt(intColumn, 0, 0), c.stored);
    }
    EXPECT_EQ(table.SetDouble(realColumn, 1, -0.25), 1);
    EXPECT_EQ(table.GetDouble(realColumn, 1, 0), -0.25);
    EXPECT_EQ(table.SetDouble(textColumn, 0, 0.1), 1);
    EXPECT_EQ(table.GetString(textColumn, 0, ""), "0.1");
    EXPECT_EQ(table.SetDouble(textColumn, 0, 1.0 / 3), 1);
    // A double written to a string cell is printed with 15 significant digits, so 1/3 becomes
    // fifteen 3s and 0.1 stays 0.1.
    EXPECT_EQ(table.GetString(textColumn, 0, ""), "0.333333333333333");
    EXPECT_EQ(table.SetDouble(realColumn, 2, 1), -1);
}

TEST_F(DynTableTest, SetRowCountResizesEveryColumn) {
    table.SetText(intColumn, 1, "9");
    table.SetText(textColumn, 1, "keep");
    table.SetRowCount(4);
    ExpectEveryColumnHas(4);
    EXPECT_EQ(table.GetInt(intColumn, 1, 0), 9);
    EXPECT_EQ(table.GetString(textColumn, 1, ""), "keep");
    EXPECT_EQ(table.GetInt(intColumn, 3, -1), 0);
    EXPECT_EQ(table.GetString(textColumn, 3, "x"), "");

    // A negative count is ignored.
    table.SetRowCount(-1);
    EXPECT_EQ(table.RowCount, 4);
    table.SetRowCount(0);
    EXPECT_EQ(table.RowCount, 0);
    EXPECT_EQ(table.ColumnCount(), 3);
    ExpectEveryColumnHas(0);
    table.SetRowCount(1);
    // A row regrown after a shrink to zero holds 0 again, not its old value.
    EXPECT_EQ(table.GetInt(intColumn, 0, -1), 0);
}

TEST_F(DynTableTest, DeleteFirstRowsMovesTheRestUpInEveryColumn) {
    table.SetRowCount(4);
    for (int r = 0; r < 4; ++r) {
        table.SetDouble(intColumn, r, r);
        table.SetDouble(realColumn, r, r + 0.5);
        table.SetText(textColumn, r, ("row " + std::to_string(r)).c_str());
    }
    // A zero or negative count deletes nothing.
    table.DeleteFirstRows(0);
    table.DeleteFirstRows(-2);
    ASSERT_EQ(table.RowCount, 4);
    table.DeleteFirstRows(3);
    ASSERT_EQ(table.RowCount, 1);
    ExpectEveryColumnHas(1);
    EXPECT_EQ(table.GetInt(intColumn, 0, -1), 3);
    EXPECT_EQ(table.GetDouble(realColumn, 0, -1), 3.5);
    EXPECT_EQ(table.GetString(textColumn, 0, ""), "row 3");
    table.DeleteFirstRows(5); // more than there are: all of them
    EXPECT_EQ(table.RowCount, 0);
    ExpectEveryColumnHas(0);
    table.SetRowCount(1);
    // A regrown string cell is empty rather than holding the old "row 3".
    EXPECT_EQ(table.GetString(textColumn, 0, "x"), "");
}

TEST_F(DynTableTest, AddColumnToAFilledTableSizesItToTheRows) {
    table.SetRowCount(3);
    int extra = table.AddColumn("Extra", ctString);
    EXPECT_EQ(table.GetString(extra, 2, "x"), "");
    ExpectEveryColumnHas(3);
}

TEST_F(DynTableTest, DeleteColumnKeepsTheOthersAligned) {
    table.SetText(textColumn, 0, "code");
    // Out-of-range column indices are ignored.
    table.DeleteColumn(5);
    table.DeleteColumn(-1);
    EXPECT_EQ(table.ColumnCount(), 3);
    // Deleting column 1 moves Code down to index 1 in Columns, Names and Types together, keeping
    // the three arrays aligned.
    table.DeleteColumn(realColumn);
    EXPECT_EQ(table.ColumnCount(), 2);
    EXPECT_EQ(table.Types.Count, 2);
    EXPECT_EQ(std::string(table.Names.Items[1]), "Code");
    EXPECT_EQ(table.Types.Items[1], ctString);
    EXPECT_EQ(table.GetString(1, 0, ""), "code");
}

TEST_F(DynTableTest, FailedGrowthKeepsEveryColumnAtTheOldRowCount) {
    // Each round lets the heap grant a different number of requests before it refuses, so the
    // failure hits a different column or step each time. If the heap refuses, RowCount and every
    // column must still be at 2. If every request succeeds, the table is shrunk back to two rows
    // so the next round starts from the same table.
    for (int granted = 0; granted < 8; ++granted) {
        SCOPED_TRACE(granted);
        RecordingHeap heap;
        heap.failAfter = granted;
        try {
            table.SetRowCount(50);
        } catch (const std::bad_alloc&) {
            EXPECT_EQ(table.RowCount, 2);
            ExpectEveryColumnHas(2);
            continue;
        }
        EXPECT_EQ(table.RowCount, 50);
        ExpectEveryColumnHas(50);
        heap.failAfter = -1;
        table.SetRowCount(2);
    }
}

} // namespace
