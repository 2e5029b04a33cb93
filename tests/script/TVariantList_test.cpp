/*
 * Checks that TVariantList looks names up case-sensitively, that lookups and writes for a repeated
 * name go to its first item, and that writing an unknown name appends a new item.
 */
#include "script/TVariantList.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

TEST(TVariantList, NamesAreExactAndTheFirstOfARepeatedNameWins) {
    TVariantList list;
    EXPECT_EQ(list.AddVariable("Level", Variant::fromReal(1.5)), 0);
    // AddVariable returns the new index even when the name is already taken.
    EXPECT_EQ(list.AddVariable("Level", Variant::fromInteger(2)), 1);
    EXPECT_EQ(list.FindVariable("Level"), 0);
    EXPECT_EQ(list.FindVariable("level"), -1);
    EXPECT_EQ(list.GetVariable("Level").realValue(), 1.5);
    EXPECT_TRUE(list.GetVariable("level").isNull());

    list.SetVariable("Level", Variant::fromText("x"));
    EXPECT_EQ(list.Items[0]->Value.textValue(), "x");
    EXPECT_EQ(list.Items[1]->Value.integerValue(), 2);
    list.SetVariable("level", Variant::null());
    ASSERT_EQ(list.Count, 3);
    EXPECT_EQ(list.Items[2]->Name, "level");
    EXPECT_TRUE(list.Items[2]->Value.isNull());
}

} // namespace
