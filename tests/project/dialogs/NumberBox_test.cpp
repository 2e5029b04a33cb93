/*
 * Checks the static helpers that keep edit-box texts numeric. A change filter runs on every edit
 * and clears any text that does not parse as a whole, and a leaving step fills an empty box with 0
 * and, for lots, rounds to two decimals. The conversions move between numbers and texts and accept
 * either decimal separator.
 */
#include "project/dialogs/NumberBox.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kalvoris;

namespace {

// One real box's text as typed, as the change filter keeps it, and as the box shows it after being
// left.
struct BoxCase {
    const char* typed;
    const char* afterChange;
    const char* afterLeaving;
};

// A real box keeps what parses with either separator, clears anything else at once, and shows
// "0" once left empty.
TEST(NumberBox, RealBoxClearsWhatIsNoNumberAndLeftEmptyShowsZero) {
    // Partial numbers such as "1." and "-2" survive the filter so typing can go on, while "-"
    // alone, an exponent without digits and a text with both separators are cleared.
    const BoxCase cases[] = {
        {"1.5", "1.5", "1.5"}, {"1,5", "1,5", "1,5"}, {"1.", "1.", "1."},
        {"-2", "-2", "-2"},    {"-", "", "0"},        {"abc", "", "0"},
        {"1e", "", "0"},       {"", "", "0"},         {"1,234.5", "", "0"},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string kept = NumberBox::AfterRealChange(c.typed);
        EXPECT_EQ(kept, c.afterChange);
        EXPECT_EQ(NumberBox::AfterLeaving(kept), c.afterLeaving);
    }
}

TEST(NumberBox, IntegerBoxTakesWholeNumbersOnly) {
    EXPECT_EQ(NumberBox::AfterIntegerChange("12345"), "12345");
    EXPECT_EQ(NumberBox::AfterIntegerChange("-7"), "-7");
    EXPECT_EQ(NumberBox::AfterIntegerChange("1.5"), "");
    // A value beyond the int range is cleared like any other text that is no whole number.
    EXPECT_EQ(NumberBox::AfterIntegerChange("99999999999"), "");
    EXPECT_EQ(NumberBox::IntegerOf("42"), 42);
    EXPECT_EQ(NumberBox::IntegerOf(""), 0);
}

// Half up at the third decimal: 1.236 becomes 1.24, 1.234 stays 1.23 and 0.005 reaches 0.01. A
// negative becomes 0, and a huge value is shown in exponent form as "1E308".
TEST(NumberBox, LotsRoundHalfUpToTwoDecimalsAndNeverGoNegative) {
    const std::pair<const char*, const char*> cases[] = {
        {"1.236", "1.24"}, {"1,236", "1.24"}, {"1.234", "1.23"}, {"0.005", "0.01"},
        {"2", "2"},        {"", "0"},         {"-1.5", "0"},     {"1e308", "1E308"},
    };
    for (const auto& [typed, shown] : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(NumberBox::AfterLeavingLots(NumberBox::AfterRealChange(typed)), shown);
    }
}

TEST(NumberBox, RealsShowWithADot) {
    EXPECT_EQ(NumberBox::TextOf(0.01), "0.01");
    EXPECT_EQ(NumberBox::TextOf(1.0), "1");
    EXPECT_DOUBLE_EQ(NumberBox::RealOf("2,5"), 2.5);
    EXPECT_EQ(NumberBox::RealOf("abc"), 0);
}

// The last two arguments are the lower and upper bounds: -1.5 clamps to 0, 1e12 to 999999999, and
// NaN gives 0, the lower bound.
TEST(NumberBox, RoundHalfUpStaysInItsRange) {
    EXPECT_EQ(NumberBox::RoundHalfUp(2.5, 0, 999999999), 3);
    EXPECT_EQ(NumberBox::RoundHalfUp(2.49, 0, 999999999), 2);
    EXPECT_EQ(NumberBox::RoundHalfUp(-1.5, 0, 999999999), 0);
    EXPECT_EQ(NumberBox::RoundHalfUp(1e12, 0, 999999999), 999999999);
    EXPECT_EQ(NumberBox::RoundHalfUp(std::numeric_limits<double>::quiet_NaN(), 0, 10), 0);
}

} // namespace
