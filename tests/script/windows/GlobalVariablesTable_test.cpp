/*
 * Tests how the global variables table turns a variant into cell text and back, and its round trip
 * through a TVariantList. Load fills the rows, SetName and SetValueText edit them, NameRepeated
 * and RepeatedNameRow check the names, and Apply writes the rows out again. A cell whose text was
 * not changed keeps its loaded value and kind. An edited cell is parsed from trimmed text, takes a
 * comma as the decimal separator and always yields a real for a number. Rows with blank names are
 * dropped on Apply, and only a name the user typed can raise a repeated-name row.
 */
#include "script/windows/GlobalVariablesTable.h"

#include "script/TVariantList.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

// Reals print with at most ten decimals and never with an exponent: 1/3 shows ten threes, a tiny
// negative rounds to "0" with no sign, and 1e20 is written out in full.
TEST(GlobalVariablesTable, ShowsEachKindOfValue) {
    const std::pair<Variant, const char*> cases[] = {
        {Variant::fromReal(0.1), "0.1"},
        {Variant::fromReal(1.0 / 3), "0.3333333333"},
        {Variant::fromReal(-2.5), "-2.5"},
        {Variant::fromReal(1234567.0), "1234567"},
        {Variant::fromReal(-0.00000000001), "0"},
        {Variant::fromInteger(7), "7"},
        {Variant::fromText("abc"), "abc"},
        {Variant::null(), "null"},
        {Variant::fromReal(1e15), "1000000000000000"},
        {Variant::fromReal(-1234567890123456.0), "-1234567890123456"},
        {Variant::fromReal(1e20), "100000000000000000000"},
        {Variant::fromReal(999999999999999.0), "999999999999999"},
    };
    // The expected text is streamed as the failure message, so a failing case names itself.
    for (const auto& [value, text] : cases)
        EXPECT_EQ(GlobalVariablesTable::ValueToText(value), text) << text;
}

// Values at and past fifteen digits must survive ValueToText then TextToValue exactly; the
// comparison is ==, with no tolerance.
TEST(GlobalVariablesTable, LargeValuesReadBackUnchanged) {
    for (const double value : {1e15, 123456789012345680.0, -9.87654321e22})
        EXPECT_EQ(GlobalVariablesTable::TextToValue(
                      GlobalVariablesTable::ValueToText(Variant::fromReal(value)))
                      .realValue(),
                  value);
}

// "2,5" reads as 2.5. Only lower-case "null" gives the null value, so "Null" stays text. A whole
// number like "7" still comes back as a real, not an integer.
TEST(GlobalVariablesTable, ReadsTypedTextByTheProjectFileRule) {
    Variant v = GlobalVariablesTable::TextToValue("2,5");
    ASSERT_EQ(v.kind(), Variant::Kind::Real);
    EXPECT_DOUBLE_EQ(v.realValue(), 2.5);
    EXPECT_TRUE(GlobalVariablesTable::TextToValue("null").isNull());
    v = GlobalVariablesTable::TextToValue("Null");
    ASSERT_TRUE(v.isText());
    EXPECT_EQ(v.textValue(), "Null");
    EXPECT_EQ(GlobalVariablesTable::TextToValue("7").kind(), Variant::Kind::Real);
}

TEST(GlobalVariablesTable, UneditedCellsKeepTheirValuesExactly) {
    TVariantList list;
    // The value has fifteen significant digits, so a trip through the ten-decimal cell text would
    // lose some of them; only the untouched cell keeps it.
    list.AddVariable("precise", Variant::fromReal(0.123456789012345));
    list.AddVariable("count", Variant::fromInteger(7));
    list.AddVariable("flag", Variant::fromBoolean(true));
    list.AddVariable("x", Variant::fromReal(1));
    list.AddVariable("x", Variant::fromReal(2)); // a repeated name from a project file
    GlobalVariablesTable table;
    // Load keeps every item in order, the duplicate "x" included, which is why five rows are
    // expected.
    table.Load(list);
    ASSERT_EQ(table.RowCount(), 5);
    // Text equal to the shown text does not mark the cell edited, so row 1 keeps its integer kind.
    table.SetValueText(1, "7"); // the same text: still untouched

    TVariantList out;
    table.Apply(out);
    ASSERT_EQ(out.Count, 5);
    EXPECT_EQ(out.Items[0]->Value.realValue(), 0.123456789012345);
    // A typed "7" would read back as a real; the integer kind here proves the loaded value was
    // reused.
    EXPECT_EQ(out.Items[1]->Value.kind(), Variant::Kind::Integer);
    EXPECT_EQ(out.Items[1]->Value.integerValue(), 7);
    EXPECT_EQ(out.Items[2]->Value.kind(), Variant::Kind::Boolean);
    EXPECT_EQ(out.Items[3]->Value.realValue(), 1);
    EXPECT_EQ(out.Items[4]->Value.realValue(), 2);
}

// Padded names and values are trimmed before use. Row 2 has a value but a name of blanks only, so
// Apply leaves it out and two items come back.
TEST(GlobalVariablesTable, EditedCellsAndNamesAreReadBackTrimmed) {
    TVariantList list;
    list.AddVariable("a", Variant::fromInteger(1));
    GlobalVariablesTable table;
    table.Load(list);
    table.SetValueText(0, " 2,5 ");
    // AddRow returns the new row's index because the last row now has content.
    ASSERT_EQ(table.AddRow(), 1);
    table.SetName(1, "  b ");
    table.SetValueText(1, "null");
    ASSERT_EQ(table.AddRow(), 2);
    table.SetName(2, "   "); // blanks only: dropped
    table.SetValueText(2, "9");
    TVariantList out;
    table.Apply(out);
    ASSERT_EQ(out.Count, 2);
    EXPECT_EQ(out.Items[0]->Name, "a");
    // Editing the cell to "2,5" changed the kind from integer to real.
    EXPECT_EQ(out.Items[0]->Value.kind(), Variant::Kind::Real);
    EXPECT_DOUBLE_EQ(out.Items[0]->Value.realValue(), 2.5);
    EXPECT_EQ(out.Items[1]->Name, "b");
    EXPECT_TRUE(out.Items[1]->Value.isNull());
}

// Comparison is case-sensitive, so "a" and "A" do not clash. Once " a " is trimmed to "a" it does,
// and both rows are flagged, while RepeatedNameRow reports the row that was edited.
TEST(GlobalVariablesTable, NamesAreComparedExactlyAfterTrimming) {
    TVariantList list;
    list.AddVariable("a", Variant::fromInteger(1));
    list.AddVariable("A", Variant::fromInteger(2));
    GlobalVariablesTable table;
    table.Load(list);
    EXPECT_FALSE(table.NameRepeated(0));
    EXPECT_FALSE(table.NameRepeated(1));
    table.SetName(1, " a ");
    EXPECT_TRUE(table.NameRepeated(1));
    EXPECT_TRUE(table.NameRepeated(0));
    EXPECT_EQ(table.RepeatedNameRow(), 1);
    // An empty name never counts as repeated, so clearing it lifts the clash and RepeatedNameRow
    // gives -1 for none.
    table.SetName(1, "");
    EXPECT_FALSE(table.NameRepeated(1));
    EXPECT_EQ(table.RepeatedNameRow(), -1);
}

// Only a name the user gave must be unique: a repeated name as loaded is kept, with its values.
TEST(GlobalVariablesTable, RepeatedNamesAsLoadedAreKept) {
    TVariantList list;
    list.AddVariable("a", Variant::fromInteger(1));
    list.AddVariable("a", Variant::fromInteger(2));
    list.AddVariable("b", Variant::fromInteger(3));
    GlobalVariablesTable table;
    table.Load(list);
    // NameRepeated still reports the loaded duplicate, but RepeatedNameRow ignores it because it
    // was not typed.
    EXPECT_TRUE(table.NameRepeated(1));
    EXPECT_EQ(table.RepeatedNameRow(), -1);
    table.SetName(1, "a"); // typed over as it was
    EXPECT_EQ(table.RepeatedNameRow(), -1);
    // "a" typed into row 2 is a user-given name that clashes with rows 0 and 1, so row 2 is
    // reported.
    table.SetName(2, "a");
    EXPECT_EQ(table.RepeatedNameRow(), 2);
    table.SetName(2, "b");
    EXPECT_EQ(table.RepeatedNameRow(), -1);
    TVariantList out;
    table.Apply(out);
    ASSERT_EQ(out.Count, 3);
    EXPECT_EQ(out.Items[1]->Name, "a");
    EXPECT_EQ(out.Items[1]->Value.integerValue(), 2);
}

// An empty list still gives one blank row. AddRow refuses with -1 while the last row is blank, and
// DeleteRow refuses to remove the only row and any index out of range.
TEST(GlobalVariablesTable, AddsAndDeletesRows) {
    TVariantList empty;
    GlobalVariablesTable table;
    table.Load(empty);
    ASSERT_EQ(table.RowCount(), 1); // one empty row to type into
    EXPECT_EQ(table.AddRow(), -1);  // the last row is still empty
    EXPECT_FALSE(table.DeleteRow(0));
    table.SetName(0, "a");
    EXPECT_EQ(table.AddRow(), 1);
    // Row 1 just added is blank, so a further row is refused.
    EXPECT_EQ(table.AddRow(), -1);
    // Row 0 can go because row 1 remains, which leaves one blank row behind.
    EXPECT_TRUE(table.DeleteRow(0));
    ASSERT_EQ(table.RowCount(), 1);
    EXPECT_EQ(table.Name(0), "");
    EXPECT_FALSE(table.DeleteRow(5));
}

} // namespace
