/*
 * Implements the script's variant value: conversion between its kinds, reading numbers from text,
 * writing reals as text, and the arithmetic and comparison operators. add, subtract and multiply
 * share one order of checks: a fast path for two Integers, then for any Integer or Real pair, then
 * Null propagation, then conversion of both sides through numeric(), on which the other readings
 * also build. Integer results are computed in 64 bits before fromWide receives them. Errors throw
 * VariantError through fail, and a Text value holds a heap string through text_.
 */
#include "script/Variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kalvoris {

namespace {

// 32-bit bounds held as 64-bit, so a parsed or rounded value can be range-checked before it is
// narrowed.
constexpr std::int64_t IntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t IntMax = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void fail(const char* what) {
    throw VariantError(what);
}

// Every space and control byte counts as blank; bytes of 0x80 and above do not, since the
// comparison is unsigned.
bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Beside a text, Empty reads as ""; so a text operation applies when one side is a text and
// the other a text or Empty.
bool textPair(const Variant& a, const Variant& b) {
    if (a.isText())
        return b.isText() || b.isEmpty();
    return b.isText() && a.isEmpty();
}

std::string_view textOf(const Variant& v) {
    return v.isText() ? v.textValue() : std::string_view();
}

// Only Integer or Real arrive here: callers pass a plainNumbers pair or the result of numeric().
double realOf(const Variant& numeric) {
    return numeric.kind() == Variant::Kind::Integer ? numeric.integerValue() : numeric.realValue();
}

} // namespace

// Text into text reuses the existing string; for a new text the copy is made before release(), so
// a failing allocation leaves this value unchanged.
Variant& Variant::assignText(const Variant& other) {
    if (this == &other)
        return *this;
    if (kind_ == Kind::Text && other.kind_ == Kind::Text) {
        *text_ = *other.text_;
        return *this;
    }
    if (other.kind_ == Kind::Text) {
        std::string* copy = new std::string(*other.text_);
        release();
        text_ = copy;
        kind_ = Kind::Text;
        return *this;
    }
    release();
    kind_ = other.kind_;
    bits_ = other.bits_;
    return *this;
}

Variant Variant::fromByte(std::uint8_t value) {
    Variant v(Kind::Byte);
    v.byte_ = value;
    return v;
}

// Texts over MaxTextLength throw before anything is allocated.
Variant Variant::fromText(std::string_view text) {
    if (text.size() > MaxTextLength)
        fail("text too long");
    Variant v;
    v.text_ = new std::string(text);
    v.kind_ = Kind::Text;
    return v;
}

bool Variant::isNumber() const {
    return kind_ == Kind::Integer || kind_ == Kind::Real || kind_ == Kind::Byte ||
           kind_ == Kind::Boolean;
}

// Accepts surrounding blanks, one sign, digits with an optional '.' part, and an optional exponent
// with at least one digit; the mantissa needs a digit, so ".5" and "5." pass but "." fails. A
// whole number that fits 32 bits becomes Integer, e.g. "-2147483648"; "2147483648" and "1.0"
// become Real.
bool Variant::parseNumber(std::string_view text, Variant& out) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Rejects a second sign, as in "+-3", and a bare sign.
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return false;
    bool whole = true;
    std::size_t i = 0, digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        ++digits;
    if (i < text.size() && text[i] == '.') {
        whole = false;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            ++digits;
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        whole = false;
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            ++expDigits;
        if (expDigits == 0)
            return false;
    }
    if (i != text.size())
        return false;
    // At most ten digits cannot overflow the 64-bit accumulator; longer whole numbers go to
    // from_chars.
    if (whole && text.size() <= 10) {
        std::int64_t value = 0;
        for (char c : text)
            value = value * 10 + (c - '0');
        value = negative ? -value : value;
        if (value >= IntMin && value <= IntMax) {
            out = fromInteger(static_cast<std::int32_t>(value));
            return true;
        }
    }
    double value = 0;
    // The sign was stripped, so from_chars sees only the magnitude; the sign is applied at the
    // end.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size())
        return false;
    // On a range error from_chars leaves value untouched, so it is set here: a negative exponent
    // means underflow and gives 0, otherwise overflow gives infinity, e.g. "-1e999" gives -INF.
    if (ec == std::errc::result_out_of_range)
        value = text.find_first_of("eE") != std::string_view::npos &&
                        text[text.find_first_of("eE") + 1] == '-'
                    ? 0.0
                    : std::numeric_limits<double>::infinity();
    out = fromReal(negative ? -value : value);
    return true;
}

// Reduces any kind to Integer or Real: Empty is 0, True is -1, a Byte its value, a text is parsed;
// Null or an unparsable text throws.
Variant Variant::numeric() const {
    switch (kind_) {
    case Kind::Empty:
        return fromInteger(0);
    case Kind::Null:
        fail("Null is no number");
    case Kind::Integer:
    case Kind::Real:
        return *this;
    case Kind::Boolean:
        return fromInteger(b_ ? -1 : 0);
    case Kind::Byte:
        return fromInteger(byte_);
    case Kind::Text: {
        Variant out;
        if (!parseNumber(*text_, out))
            fail("text is no number");
        return out;
    }
    }
    fail("bad value");
}

std::int32_t Variant::toInteger() const {
    if (kind_ == Kind::Integer) // the common case, without a converted copy
        return i_;
    Variant n = numeric();
    if (n.kind_ == Kind::Integer)
        return n.i_;
    // E.g. 2.5 gives 2 and 3.5 gives 4; NaN or a value outside 32 bits fails the range check and
    // throws.
    double r = std::nearbyint(n.d_); // the default rounding mode: half to even
    if (!(r >= static_cast<double>(IntMin) && r <= static_cast<double>(IntMax)))
        fail("integer overflow");
    return static_cast<std::int32_t>(r);
}

double Variant::toReal() const {
    if (kind_ == Kind::Real)
        return d_;
    if (kind_ == Kind::Integer)
        return i_;
    return realOf(numeric());
}

bool Variant::toBoolean() const {
    switch (kind_) {
    case Kind::Empty:
        return false;
    case Kind::Null:
        fail("Null is no truth value");
    case Kind::Integer:
        return i_ != 0;
    case Kind::Real:
        return d_ != 0;
    case Kind::Boolean:
        return b_;
    case Kind::Byte:
        return byte_ != 0;
    case Kind::Text:
        break;
    }
    // A text "true" or "false" in any ASCII case gives that truth value; any other text must read
    // as a number, nonzero being true, or toReal throws.
    std::string lower;
    for (char c : *text_)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "true")
        return true;
    if (lower == "false")
        return false;
    return toReal() != 0;
}

std::string Variant::realToText(double value) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    char buffer[40];
    // Fifteen significant digits; an exponent is then rewritten with an uppercase E, without '+'
    // or leading zeros.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text(buffer);
    std::size_t e = text.find('e');
    if (e == std::string::npos)
        return text;
    // "1.5e+07" -> "1.5E7", "1e-05" -> "1E-5"
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    bool negative = exponent[0] == '-';
    exponent.erase(0, 1);
    while (exponent.size() > 1 && exponent[0] == '0')
        exponent.erase(0, 1);
    return mantissa + "E" + (negative ? "-" : "") + exponent;
}

std::string Variant::toText() const {
    switch (kind_) {
    case Kind::Empty:
        return {};
    case Kind::Null:
        fail("Null is no text");
    case Kind::Integer:
        return std::to_string(i_);
    case Kind::Real:
        return realToText(d_);
    case Kind::Boolean:
        return b_ ? "True" : "False";
    case Kind::Byte:
        return std::to_string(byte_);
    case Kind::Text:
        return *text_;
    }
    fail("bad value");
}

namespace {

// Both Integer or Real: the common case, computed without conversions.
inline bool plainNumbers(const Variant& a, const Variant& b) {
    return (a.kind() == Variant::Kind::Integer || a.kind() == Variant::Kind::Real) &&
           (b.kind() == Variant::Kind::Integer || b.kind() == Variant::Kind::Real);
}

} // namespace

// The order of checks sets precedence: numbers add before Null is looked at, Null beats text, a
// text beside a text or Empty concatenates, and any other mix converts both sides, so "2" + 3
// gives Integer 5.
Variant Variant::add(const Variant& a, const Variant& b) {
    if (a.kind_ == Kind::Integer && b.kind_ == Kind::Integer)
        return fromWide(std::int64_t(a.i_) + b.i_);
    if (plainNumbers(a, b))
        return fromReal(realOf(a) + realOf(b));
    if (a.isNull() || b.isNull())
        return null();
    if (textPair(a, b)) {
        std::string_view left = textOf(a), right = textOf(b);
        // The combined length is checked before allocating, so a too-long result throws and
        // nothing is built.
        if (left.size() + right.size() > MaxTextLength)
            fail("text too long");
        Variant v;
        v.text_ = new std::string();
        v.kind_ = Kind::Text;
        v.text_->reserve(left.size() + right.size());
        v.text_->append(left).append(right);
        return v;
    }
    Variant x = a.numeric(), y = b.numeric();
    if (x.kind_ == Kind::Integer && y.kind_ == Kind::Integer)
        return fromWide(std::int64_t(x.i_) + y.i_);
    return fromReal(realOf(x) + realOf(y));
}

Variant Variant::subtract(const Variant& a, const Variant& b) {
    if (a.kind_ == Kind::Integer && b.kind_ == Kind::Integer)
        return fromWide(std::int64_t(a.i_) - b.i_);
    if (plainNumbers(a, b))
        return fromReal(realOf(a) - realOf(b));
    if (a.isNull() || b.isNull())
        return null();
    Variant x = a.numeric(), y = b.numeric();
    if (x.kind_ == Kind::Integer && y.kind_ == Kind::Integer)
        return fromWide(std::int64_t(x.i_) - y.i_);
    return fromReal(realOf(x) - realOf(y));
}

Variant Variant::multiply(const Variant& a, const Variant& b) {
    if (a.kind_ == Kind::Integer && b.kind_ == Kind::Integer)
        return fromWide(std::int64_t(a.i_) * b.i_);
    if (plainNumbers(a, b))
        return fromReal(realOf(a) * realOf(b));
    if (a.isNull() || b.isNull())
        return null();
    Variant x = a.numeric(), y = b.numeric();
    if (x.kind_ == Kind::Integer && y.kind_ == Kind::Integer)
        return fromWide(std::int64_t(x.i_) * y.i_);
    return fromReal(realOf(x) * realOf(y));
}

// Always a Real result, even for 6 / 3 giving 2; both sides go through toReal, so texts are
// parsed, and a zero divisor throws instead of giving infinity.
Variant Variant::divide(const Variant& a, const Variant& b) {
    if (a.isNull() || b.isNull())
        return null();
    double x = a.toReal(), y = b.toReal();
    if (y == 0)
        fail("division by zero");
    return fromReal(x / y);
}

namespace {

// The ±9.2e18 bound keeps the cast inside 64 bits; NaN fails it as well.
std::int64_t wholeOf(const Variant& numeric) {
    if (numeric.kind() == Variant::Kind::Integer)
        return numeric.integerValue();
    double r = std::nearbyint(numeric.realValue());
    if (!(r > -9.2e18 && r < 9.2e18))
        fail("integer overflow");
    return static_cast<std::int64_t>(r);
}

} // namespace

Variant Variant::quotient(const Variant& a, const Variant& b) {
    if (a.isNull() || b.isNull())
        return null();
    std::int64_t x = wholeOf(a.numeric()), y = wholeOf(b.numeric());
    if (y == 0)
        fail("division by zero");
    return fromWide(x / y);
}

// Built as a - quotient(a, b) * b on the unrounded a: for 7.5 and 2 that is 7.5 - 8 = -0.5, and
// for -7 and 2 it is -1, taking the dividend's sign.
Variant Variant::remainder(const Variant& a, const Variant& b) {
    return subtract(a, multiply(quotient(a, b), b));
}

// Negating in 64 bits lets -(-2147483648) leave the 32-bit range without wrapping.
Variant Variant::negate(const Variant& a) {
    if (a.isNull())
        return null();
    Variant x = a.numeric();
    if (x.kind_ == Kind::Integer)
        return fromWide(-std::int64_t(x.i_));
    return fromReal(-x.d_);
}

namespace {

// -1, 0 or 1 for two values that are not Null.
int compareValues(const Variant& a, const Variant& b) {
    if (a.kind() == Variant::Kind::Integer && b.kind() == Variant::Kind::Integer)
        return a.integerValue() < b.integerValue() ? -1 : a.integerValue() > b.integerValue();
    if (plainNumbers(a, b)) {
        double p = realOf(a), q = realOf(b);
        return p < q ? -1 : p > q;
    }
    // Texts compare bytewise, so "B" comes before "a"; Empty beside a text compares as "".
    if (textPair(a, b)) {
        int c = textOf(a).compare(textOf(b));
        return c < 0 ? -1 : c > 0;
    }
    // Adding Integer 0 reuses add's conversions, so a mixed pair compares as numbers: "10" against
    // 9 compares 10 with 9, not as texts.
    Variant x = Variant::add(a, Variant::fromInteger(0)); // reads texts, Empty and Booleans
    Variant y = Variant::add(b, Variant::fromInteger(0));
    if (x.kind() == Variant::Kind::Integer && y.kind() == Variant::Kind::Integer)
        return x.integerValue() < y.integerValue() ? -1 : x.integerValue() > y.integerValue();
    double p = realOf(x), q = realOf(y);
    return p < q ? -1 : p > q;
}

} // namespace

// Null equals only Null, so equal gives a plain truth value even where add would give Null.
bool Variant::equal(const Variant& a, const Variant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return compareValues(a, b) == 0;
}

// Null sorts before every other value and is not less than itself.
bool Variant::less(const Variant& a, const Variant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && !b.isNull();
    return compareValues(a, b) < 0;
}

} // namespace kalvoris
