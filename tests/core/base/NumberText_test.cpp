/*
 * Checks the number text helpers under both system decimal separators. The parameterised fixture
 * makes '.' or ',' the current separator before each test and restores the default settings
 * afterwards. The cases cover tolerant parsing, the "NONE" missing-value mapping, dot-only
 * formatting and a write-then-read round trip.
 */
#include "core/base/NumberText.h"

#include "platform/text/EConvertError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kalvoris;

namespace {

class NumberTextTest : public ::testing::TestWithParam<char> {
protected:
    // The parameter becomes the process-wide separator, so every helper below runs under it;
    // TearDown resets it so later tests do not inherit a comma.
    void SetUp() override {
        FormatSettings settings;
        settings.DecimalSeparator = GetParam();
        SetCurrentFormatSettings(settings);
    }
    void TearDown() override { SetCurrentFormatSettings(FormatSettings{}); }
};

// Every case holds under either system separator.
TEST_P(NumberTextTest, TolerantParseReadsEitherSeparator) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"1.5", true, 1.5}, {"1,5", true, 1.5},    {"-2,25", true, -2.25}, {"3", true, 3},
        {"1e2", true, 100}, {"1,234.5", false, 0}, {"1.2.3", false, 0},    {"1,2,3", false, 0},
        {"", false, 0},     {"abc", false, 0},     {"inf", false, 0},      {"NAN", false, 0},
        {"0x10", false, 0}, {"1.5e999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Sentinel: a failed parse must leave the output untouched, which the next check proves.
        double value = -7;
        EXPECT_EQ(TryStrToFloatAnySep(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -7);
        if (c.ok) {
            EXPECT_EQ(StrToFloatAnySep(c.text), c.value);
            EXPECT_EQ(StrToFloatOrNone(c.text, -1), c.value);
        } else {
            EXPECT_THROW(StrToFloatAnySep(c.text), EConvertError);
            // The or-none reader gives the caller's fallback, here -1, for any text it cannot
            // parse.
            EXPECT_EQ(StrToFloatOrNone(c.text, -1), -1);
        }
    }
}

TEST_P(NumberTextTest, NoneIsTheMissingValueExactly) {
    // Only the exact upper-case word maps to MissingValue; lower case or a leading space gives the
    // fallback.
    EXPECT_EQ(StrToFloatOrNone("NONE", 0), MissingValue);
    EXPECT_EQ(StrToFloatOrNone("none", 5), 5);
    EXPECT_EQ(StrToFloatOrNone(" NONE", 5), 5);
    EXPECT_EQ(FloatToStrOrNone(MissingValue), "NONE");
    EXPECT_EQ(FloatToStrOrNone(std::nan("")), "NONE");
    EXPECT_EQ(FloatToStrOrNone(0.5), "0.5");
    EXPECT_EQ(FloatToStrOrNone(-1e-7), "-1E-7");
}

TEST_P(NumberTextTest, DotFormsAlwaysWriteADot) {
    EXPECT_EQ(FloatToStrDot(0.5), "0.5");
    EXPECT_EQ(FloatToStrDot(-1234.125), "-1234.125");
    EXPECT_EQ(FloatToStrDot(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(FloatToStrFDot(2.5, ffFixed, 15, 2), "2.50");
    // Rounded to five decimals, 1.015625 becomes 1.01563.
    EXPECT_EQ(FloatToStrFDot(1.015625, ffFixed, 15, 5), "1.01563");
}

TEST_P(NumberTextTest, WrittenValuesReadBackToWithinFifteenDigits) {
    const double values[] = {0.1, 1e-5, 123.456, -98765.4321, 1e300, 5e-324, MissingValue, 99.99};
    for (double v : values) {
        SCOPED_TRACE(v);
        double back = StrToFloatOrNone(FloatToStrOrNone(v), 0);
        // The tolerance is relative, so for 5e-324 it underflows to zero and the value must read
        // back exactly.
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14);
    }
}

// The name generator labels the two instances Dot and Comma.
INSTANTIATE_TEST_SUITE_P(Separators, NumberTextTest, ::testing::Values('.', ','),
                         [](const ::testing::TestParamInfo<char>& info) {
                             return info.param == '.' ? std::string("Dot") : std::string("Comma");
                         });

} // namespace
