/*
 * Tests number text in both directions. TryTextToFloat and TryTextToInt accept only the whole text
 * in plain decimal form, allowing surrounding spaces, and leave the output untouched on failure.
 * FloatToText formats in the general, fixed, number and exponent styles with a given precision and
 * digit count, using the separators of a FormatSettings.
 */
#include "platform/text/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(TryTextToFloat, AcceptsDecimalNotationOnly) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Underflow reads as 0, but overflow ("1e400") is refused. "1.79769313486232E308" is the
    // 15-digit general text of the largest double: it is above that double yet reads as it, while
    // "...233E308" is refused. Hex, infinities, NaN, grouping, a comma under '.', trailing letters
    // and a trailing newline are all refused.
    const Case cases[] = {
        {"1.5", true, 1.5},
        {"-0.25", true, -0.25},
        {"+3", true, 3},
        {".5", true, 0.5},
        {"5.", true, 5},
        {"  7.5  ", true, 7.5},
        {"1e3", true, 1000},
        {"1.5E-2", true, 0.015},
        {"1e-400", true, 0}, // underflow is zero, not an error
        {"1e400", false, 0},
        // The general text of the largest double rounds above it, yet reads back as it.
        {"1.79769313486232E308", true, 1.7976931348623157e308},
        {"-1.79769313486232e308", true, -1.7976931348623157e308},
        {"1.79769313486233E308", false, 0},
        {"", false, 0},
        {".", false, 0},
        {"-", false, 0},
        {"1e", false, 0},
        {"1e+", false, 0},
        {"1,5", false, 0},
        {"1.2.3", false, 0},
        {"1 000", false, 0},
        {"inf", false, 0},
        {"-Infinity", false, 0},
        {"nan", false, 0},
        {"NaN(1)", false, 0},
        {"0x1A", false, 0},
        {"0x1p3", false, 0},
        {"12abc", false, 0},
        {"1.5\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // -99 is a sentinel that only a successful parse may change.
        double value = -99;
        EXPECT_EQ(TryTextToFloat(c.text, value, '.'), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -99) << "a failed parse must not touch the value";
    }
}

TEST(TryTextToFloat, UsesTheGivenSeparator) {
    double value = 0;
    EXPECT_TRUE(TryTextToFloat("1,5", value, ','));
    EXPECT_EQ(value, 1.5);
    // With ',' as the separator, '.' is no longer accepted.
    EXPECT_FALSE(TryTextToFloat("1.5", value, ','));
}

TEST(TryTextToInt, TakesTheWholeTextInRange) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit in
    // an int.
    const Case cases[] = {
        {"0", true, 0},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483647", true, 2147483647},
        {"+12", true, 12},
        {" 12 ", true, 12},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"1.0", false, 0},
        {"0x10", false, 0},
        {"$10", false, 0},
        {"1 2", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int value = -99;
        EXPECT_EQ(TryTextToInt(c.text, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : -99);
    }
}

TEST(FloatToText, FormatsLikeTheClassLibrary) {
    FormatSettings s;
    s.DecimalSeparator = '.';
    // Both separators are set here so the cases do not depend on the defaults.
    s.ThousandSeparator = ',';
    struct Case {
        double value;
        FloatFormat format;
        // Precision counts significant digits. Digits is the number of decimals for fixed and
        // number, and the minimum number of exponent digits for exponent.
        int precision, digits;
        const char* text;
    };
    // 1234567890123456 has 16 digits, so at 15 significant digits it rounds to 1.23456789012346
    // and switches to E15. 9.9999999999999999e14 is the same double as 1e15. In general style,
    // digits pads the exponent (1e-7 with 3 gives "E-007"). In fixed style, 12345.678 has more
    // integer digits than a precision of 3, so it falls back to scientific. 1.23456789 at
    // precision 3 becomes 1.23 padded to 5 decimals. -0.004 rounds to zero and loses its sign.
    const Case cases[] = {
        // General, 15 significant digits: shortest text, scientific outside 1e-4 .. 1e15.
        {0, ffGeneral, 15, 0, "0"},
        {-0.0, ffGeneral, 15, 0, "0"},
        {0.5, ffGeneral, 15, 0, "0.5"},
        {-1.25, ffGeneral, 15, 0, "-1.25"},
        {100, ffGeneral, 15, 0, "100"},
        {0.1 + 0.2, ffGeneral, 15, 0, "0.3"},
        {1.0 / 3, ffGeneral, 15, 0, "0.333333333333333"},
        {2.0 / 3, ffGeneral, 15, 0, "0.666666666666667"},
        {123456789012345, ffGeneral, 15, 0, "123456789012345"},
        {1234567890123456, ffGeneral, 15, 0, "1.23456789012346E15"},
        {1e15, ffGeneral, 15, 0, "1E15"},
        {0.0001, ffGeneral, 15, 0, "0.0001"},
        {0.00001, ffGeneral, 15, 0, "1E-5"},
        {-1.5e-7, ffGeneral, 15, 0, "-1.5E-7"},
        {1.7976931348623157e308, ffGeneral, 15, 0, "1.79769313486232E308"},
        {9.9999999999999999e14, ffGeneral, 15, 0, "1E15"},
        {1e20, ffGeneral, 15, 2, "1E20"},
        {1e-7, ffGeneral, 15, 3, "1E-007"},
        // Fixed and number: rounded half away from zero at the decimal digit.
        {0.125, ffFixed, 15, 2, "0.13"},
        {-0.125, ffFixed, 15, 2, "-0.13"},
        {1.015625, ffFixed, 15, 5, "1.01563"},
        {2.5, ffFixed, 15, 0, "3"},
        {0.004, ffFixed, 15, 2, "0.00"},
        {-0.004, ffFixed, 15, 2, "0.00"},
        {0.006, ffFixed, 15, 2, "0.01"},
        {9.996, ffFixed, 15, 2, "10.00"},
        {1.23456789, ffFixed, 3, 5, "1.23000"},
        {12345.678, ffFixed, 3, 2, "1.23E4"},
        {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
        {-999.5, ffNumber, 15, 0, "-1,000"},
        // Exponent: a sign always, at least `digits` exponent digits.
        {1234.5, ffExponent, 4, 2, "1.235E+03"},
        {-0.00012, ffExponent, 3, 0, "-1.20E-4"},
        {0, ffExponent, 3, 1, "0.00E+0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToText(c.value, c.format, c.precision, c.digits, s), c.text);
    }
}

TEST(FloatToText, SpecialValuesAndSeparator) {
    FormatSettings comma;
    comma.DecimalSeparator = ',';
    EXPECT_EQ(FloatToText(0.5, ffGeneral, 15, 0, comma), "0,5");
    // Infinities and NaN ignore the format and the separator and are written as INF, -INF and NAN.
    // denorm_min still gets 15 significant digits and the comma.
    EXPECT_EQ(FloatToText(std::numeric_limits<double>::infinity(), ffFixed, 15, 2, comma), "INF");
    EXPECT_EQ(FloatToText(-std::numeric_limits<double>::infinity(), ffGeneral, 15, 0, comma),
              "-INF");
    EXPECT_EQ(FloatToText(std::nan(""), ffGeneral, 15, 0, comma), "NAN");
    EXPECT_EQ(FloatToText(std::numeric_limits<double>::denorm_min(), ffGeneral, 15, 0, comma),
              "4,94065645841247E-324");
}

} // namespace
