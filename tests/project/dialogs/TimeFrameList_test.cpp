/*
 * Checks that the time frame names in TimeFrameList::Names line up with their minute counts both
 * ways: a name gives its minutes, and the minutes give that name's index in the list.
 */
#include "project/dialogs/TimeFrameList.h"

#include <gtest/gtest.h>

using namespace kalvoris;

namespace {

// The index counts entries in the order listed, Tick at 0 with 0 minutes and MN last at 10.
TEST(TimeFrameList, EveryNameAndItsMinutesGoBothWays) {
    const std::pair<const char*, int> frames[] = {
        {"Tick", 0}, {"M1", 1},   {"M5", 5},    {"M10", 10},   {"M15", 15},   {"M30", 30},
        {"H1", 60},  {"H4", 240}, {"D1", 1440}, {"W1", 10080}, {"MN", 43200},
    };
    int index = 0;
    for (const auto& [name, minutes] : frames) {
        SCOPED_TRACE(name);
        EXPECT_STREQ(TimeFrameList::Names[static_cast<std::size_t>(index)], name);
        EXPECT_EQ(TimeFrameToMinutes(name), minutes);
        EXPECT_EQ(MinutesToTimeFrameIndex(minutes), index);
        ++index;
    }
}

// Unknown names, including a lower-case one and the empty text, fall back to Tick's 0 minutes.
TEST(TimeFrameList, OtherNamesGiveTickAndOtherMinutesNoEntry) {
    EXPECT_EQ(TimeFrameToMinutes("h4"), 0);
    EXPECT_EQ(TimeFrameToMinutes(""), 0);
    // 3 minutes must not show as the fourth entry (M10), nor 120 as nothing that OK turns to Tick.
    EXPECT_EQ(MinutesToTimeFrameIndex(3), -1);
    EXPECT_EQ(MinutesToTimeFrameIndex(120), -1);
    EXPECT_EQ(MinutesToTimeFrameIndex(-1), -1);
}

} // namespace
