/*
 * Pins down how Variant converts, computes and compares, through its factory functions and static
 * operations. Reals turn into text with at most fifteen significant digits and an "E" exponent
 * form, and round to integers half to even. Texts are read as numbers or truth values, or the
 * conversion throws VariantError. Integer results that leave the 32-bit range come back as Real
 * instead of wrapping. Null orders below every other value and carries through arithmetic, and
 * text joins are capped at MaxTextLength.
 */
#include "script/Variant.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kalvoris;

namespace {

TEST(Variant, RealsBecomeTextWithFifteenDigitsAndAPoint) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {3.5, "3.5"},
        {-0.25, "-0.25"},
        {1.0 / 3, "0.333333333333333"},
        {1e20, "1E20"},
        {1.5e-7, "1.5E-7"},
        {123456789012345.0, "123456789012345"},
        {0.0001, "0.0001"},
        {2.0 / 3 * 1e16, "6.66666666666667E15"},
    };
    // 1.0/3 is cut to fifteen digits. 123456789012345 has exactly fifteen digits and stays plain.
    // 2/3*1e16 is 6666666666666666.67, which rounds to 6.66666666666667 and is written as E15.
    // 0.0001 stays plain while 1.5e-7 switches to the exponent form, with no plus sign or leading
    // zeros.
    for (const Case& c : cases)
        EXPECT_EQ(Variant::fromReal(c.value).toText(), c.text) << c.value;
    EXPECT_EQ(Variant::fromBoolean(true).toText(), "True");
    EXPECT_EQ(Variant::fromBoolean(false).toText(), "False");
    EXPECT_EQ(Variant::fromByte(65).toText(), "65");
}

TEST(Variant, RealToIntegerRoundsHalfToEven) {
    struct Case {
        double value;
        int expected;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {2.6, 3}, {-0.4, 0}};
    // Halves go to the even neighbour: 0.5 gives 0, 2.5 gives 2 and -2.5 gives -2, while 2.6 gives
    // 3.
    for (const Case& c : cases)
        EXPECT_EQ(Variant::fromReal(c.value).toInteger(), c.expected) << c.value;
    // 3e9 lies outside the int32 range, so it throws rather than wrapping; NaN throws as well.
    EXPECT_THROW(Variant::fromReal(3e9).toInteger(), VariantError);
    EXPECT_THROW(Variant::fromReal(std::numeric_limits<double>::quiet_NaN()).toInteger(),
                 VariantError);
}

TEST(Variant, TextsReadAsNumbersOrFail) {
    Variant out;
    ASSERT_TRUE(Variant::parseNumber(" -12 ", out));
    EXPECT_EQ(out.kind(), Variant::Kind::Integer);
    EXPECT_EQ(out.integerValue(), -12);
    ASSERT_TRUE(Variant::parseNumber("1.25e2", out));
    EXPECT_EQ(out.kind(), Variant::Kind::Real);
    EXPECT_EQ(out.realValue(), 125.0);
    // 99999999999 does not fit in int32, so the parse yields a Real rather than an Integer.
    ASSERT_TRUE(Variant::parseNumber("99999999999", out));
    EXPECT_EQ(out.kind(), Variant::Kind::Real);
    // A comma decimal mark, a lone sign or point, an exponent with no digits, a doubled sign and
    // inner spaces all fail.
    for (const char* bad : {"", "-", "1,5", "abc", "1e", "--1", ".", "1 2"})
        EXPECT_FALSE(Variant::parseNumber(bad, out)) << bad;
    EXPECT_THROW(Variant::fromText("abc").toReal(), VariantError);
    EXPECT_THROW(Variant::null().toReal(), VariantError);
}

TEST(Variant, TruthValues) {
    EXPECT_FALSE(Variant().toBoolean());
    // Text truth words match regardless of case, and numeric text is true when non-zero.
    EXPECT_TRUE(Variant::fromText("TRUE").toBoolean());
    EXPECT_FALSE(Variant::fromText("false").toBoolean());
    EXPECT_TRUE(Variant::fromText("2").toBoolean());
    EXPECT_FALSE(Variant::fromReal(0.0).toBoolean());
    EXPECT_THROW(Variant::fromText("maybe").toBoolean(), VariantError);
    EXPECT_THROW(Variant::null().toBoolean(), VariantError);
}

TEST(Variant, IntegerArithmeticOverflowsIntoReal) {
    Variant max = Variant::fromInteger(std::numeric_limits<std::int32_t>::max());
    Variant min = Variant::fromInteger(std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(Variant::add(max, Variant::fromInteger(1)).kind(), Variant::Kind::Real);
    // -(-2147483648) is 2147483648, one past int32's maximum, so the result is Real, and the same
    // holds for min / -1.
    EXPECT_EQ(Variant::negate(min).kind(), Variant::Kind::Real);
    EXPECT_EQ(Variant::quotient(min, Variant::fromInteger(-1)).realValue(), 2147483648.0);
    EXPECT_EQ(Variant::subtract(min, Variant::fromInteger(1)).realValue(), -2147483649.0);
    EXPECT_EQ(Variant::add(Variant::fromInteger(2), Variant::fromInteger(3)).kind(),
              Variant::Kind::Integer);
    // Both integer quotient and real divide throw on a zero divisor.
    EXPECT_THROW(Variant::quotient(max, Variant()), VariantError); // Empty acts as 0
    EXPECT_THROW(Variant::divide(max, Variant::fromReal(0.0)), VariantError);
}

TEST(Variant, NullOrdersBelowEverythingAndEqualsOnlyNull) {
    Variant null = Variant::null();
    EXPECT_TRUE(Variant::less(null, Variant::fromInteger(-1000)));
    EXPECT_TRUE(Variant::less(null, Variant::fromText("")));
    EXPECT_FALSE(Variant::less(Variant::fromInteger(-1000), null));
    EXPECT_FALSE(Variant::less(null, null));
    EXPECT_TRUE(Variant::equal(null, null));
    EXPECT_FALSE(Variant::equal(null, Variant()));
    EXPECT_TRUE(Variant::add(null, Variant::fromText("x")).isNull());
    // Null wins before the zero divisor is looked at, so dividing null by 0 gives null instead of
    // throwing.
    EXPECT_TRUE(Variant::divide(null, Variant::fromInteger(0)).isNull());
}

TEST(Variant, CopiesAndMovesKeepTexts) {
    Variant a = Variant::fromText("abc");
    Variant b = a;
    Variant c = std::move(a);
    Variant& self = b;
    // Self-assignment through a reference must leave the text intact.
    b = self;
    EXPECT_EQ(b.textValue(), "abc");
    EXPECT_EQ(c.textValue(), "abc");
    c = Variant::fromInteger(4);
    EXPECT_EQ(c.integerValue(), 4);
    b = c;
    EXPECT_EQ(b.integerValue(), 4);
}

TEST(Variant, JoinsStopAtTheTextLimit) {
    Variant half = Variant::fromText(std::string(Variant::MaxTextLength / 2 + 1, 'x'));
    // Two halves of MaxTextLength/2+1 characters join to MaxTextLength+2, which is past the limit.
    EXPECT_THROW(Variant::add(half, half), VariantError);
}

} // namespace
