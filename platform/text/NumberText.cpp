/*
 * Reads and writes numbers as text without depending on the C library's current locale. Parsing
 * checks the syntax by hand and then gives a copy that uses '.' to std::from_chars. For
 * out-of-range text it falls back to strtod_l under a fixed "C" locale. Formatting turns a double
 * into a Decimal: 17 significant digits, or an exact 60-digit expansion when a rounding cannot be
 * decided from those. It then rounds with RoundToDigits and lays out the result through General,
 * Scientific or FixedText, using the separators of the FormatSettings passed in.
 */
#include "platform/text/NumberText.h"
#include "platform/text/Trim.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <optional>

namespace {

// ASCII digits only, whatever the locale, unlike isdigit.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The 15-significant-digit text of the largest double; it lies above that double, so strtod
// overflows on it.
constexpr long double kLargestWritten = 1.79769313486232e308L;

// Made once, on first use; strtod_l under it always reads '.' as the decimal point.
locale_t CLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// A decimal number as 0.DIGITS x 10^exponent; no digits means zero. `source` is set while the
// digits are the value's 17-digit rounding rather than its exact expansion.
struct Decimal {
    // The sign is kept apart from the digits, so -0.0 keeps its sign while its digits stay empty.
    bool negative = false;
    std::string digits;
    // Example: 123.45 is digits "12345" with exponent 3; 0.005 is digits "5" with exponent -2.
    int exponent = 0;
    std::optional<double> source;
};

Decimal Expand(double value, int significantDigits) {
    Decimal d;
    d.negative = std::signbit(value);
    if (value == 0)
        return d;
    char buffer[128];
    // Writes d.ddd...e±xx with significantDigits digits in all, correctly rounded; 123.45 at 17
    // digits gives "1.2345000000000000e+02".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                std::chars_format::scientific, significantDigits - 1);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    std::size_t e = text.find('e');
    // The first digit, then the ones after the '.'; when only one digit is asked for there is no
    // '.', and 'e' sits at index 1.
    d.digits += text[0];
    if (e > 2)
        d.digits.append(text.substr(2, e - 2));
    int exponent = 0;
    // from_chars for int refuses a leading '+', so it is stepped over.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    // d.ddd x 10^e equals 0.dddd x 10^(e+1).
    d.exponent = exponent + 1;
    return d;
}

// 17 digits tell every rounding apart except a tail of 5 and zeros; those, and roundings
// beyond 17 digits, are decided on the exact expansion (at most 60 digits are ever needed).
Decimal ToDecimal(double value) {
    Decimal d = Expand(value, 17);
    if (!d.digits.empty())
        d.source = value;
    return d;
}

void StripTrailingZeros(Decimal& d) {
    // Trailing zeros carry no value in 0.DIGITS form; once none are left, the exponent resets so
    // zero is always empty digits with exponent 0.
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.exponent = 0;
}

bool NeedsExactDigits(const Decimal& d, int count) {
    // Digits with no source are already exact. Otherwise the 17 digits cannot decide a cut at or
    // past the 17th digit, or a cut digit of 5 followed only by zeros, where the true value may
    // lie just under or over the half.
    if (!d.source)
        return false;
    if (static_cast<std::size_t>(count) >= d.digits.size())
        return true;
    if (d.digits[count] != '5')
        return false;
    return d.digits.find_first_not_of('0', count + 1) == std::string::npos;
}

// Keeps `count` leading digits, rounding half away from zero.
void RoundToDigits(Decimal& d, int count) {
    // A cut left of every digit leaves zero: 0.0004 to two decimals asks for 3 + 2 = -1 digits.
    if (count < 0) {
        d.digits.clear();
        d.exponent = 0;
        d.source.reset();
        return;
    }
    if (NeedsExactDigits(d, count)) {
        bool negative = d.negative;
        d = Expand(*d.source, 60);
        d.negative = negative;
    }
    // From here on the digits are exactly the number rounded.
    d.source.reset();
    // No more digits than asked for means nothing to cut.
    if (static_cast<std::size_t>(count) >= d.digits.size())
        return;
    // The digits are a magnitude, so carrying up is rounding away from zero. "19996" cut to 3
    // gives "199", and the carry makes "200", stored as "2". "999" (0.999) cut to 2 carries past
    // the front and gives "1" with the exponent one higher, so 1.0.
    bool up = d.digits[count] >= '5';
    d.digits.resize(count);
    if (up) {
        int i = count - 1;
        while (i >= 0 && d.digits[i] == '9')
            d.digits[i--] = '0';
        if (i >= 0) {
            ++d.digits[i];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    StripTrailingZeros(d);
}

std::string ExponentPart(int exponent, int minDigits, bool forceSign) {
    std::string out = "E";
    if (exponent < 0)
        out += '-';
    else if (forceSign)
        out += '+';
    // Example: exponent 5 with minDigits 2 and forceSign gives "E+05"; -12 with minDigits 0 gives
    // "E-12".
    std::string number = std::to_string(exponent < 0 ? -exponent : exponent);
    if (static_cast<int>(number.size()) < minDigits)
        number.insert(0, minDigits - number.size(), '0');
    return out + number;
}

std::string Scientific(const Decimal& d, int minDigits, bool forceSign, int padTo, char separator) {
    std::string digits = d.digits.empty() ? "0" : d.digits;
    // padTo fills with zeros so ffExponent always shows `precision` digits. d.exponent - 1 turns
    // 0.DIGITS back into D.IGITS: "12345" with exponent 3 gives "1.2345E2".
    if (static_cast<int>(digits.size()) < padTo)
        digits.append(padTo - digits.size(), '0');
    std::string out(1, digits[0]);
    if (digits.size() > 1) {
        out += separator;
        out.append(digits, 1);
    }
    int exponent = d.digits.empty() ? 0 : d.exponent - 1;
    return out + ExponentPart(exponent, minDigits, forceSign);
}

std::string GroupThousands(const std::string& integer, char separator) {
    std::string out;
    int count = static_cast<int>(integer.size());
    for (int i = 0; i < count; ++i) {
        // A separator goes before each digit that has a multiple of three digits after it:
        // "1234567" with ' ' gives "1 234 567".
        if (i > 0 && (count - i) % 3 == 0)
            out += separator;
        out += integer[i];
    }
    return out;
}

// Integer and fraction parts of a rounded decimal, the fraction padded to `decimals` when
// that is not negative.
std::string FixedText(const Decimal& d, int decimals, bool group, const FormatSettings& s) {
    std::string integer;
    std::string fraction;
    // Examples: digits "5" with exponent -2 give "0.005"; "12" with exponent 4 gives "1200";
    // "12345" with exponent 3 gives "123.45".
    if (d.digits.empty()) {
        integer = "0";
    } else if (d.exponent <= 0) {
        integer = "0";
        fraction.assign(-d.exponent, '0');
        fraction += d.digits;
    } else {
        std::size_t whole = static_cast<std::size_t>(d.exponent);
        integer = d.digits.substr(0, whole);
        if (integer.size() < whole)
            integer.append(whole - integer.size(), '0');
        if (d.digits.size() > whole)
            fraction = d.digits.substr(whole);
    }
    // General passes -1, so no zeros are added.
    if (decimals >= 0 && static_cast<int>(fraction.size()) < decimals)
        fraction.append(decimals - fraction.size(), '0');
    std::string out = group ? GroupThousands(integer, s.ThousandSeparator) : integer;
    if (!fraction.empty()) {
        out += s.DecimalSeparator;
        out += fraction;
    }
    return out;
}

std::string General(Decimal d, int precision, int digits, const FormatSettings& s) {
    RoundToDigits(d, precision);
    StripTrailingZeros(d);
    if (d.digits.empty())
        return "0";
    // Fixed while the integer part fits in `precision` digits and the value is at least 0.0001.
    // With precision 15, 0.0001234 (exponent -3) stays "0.0001234", 0.00001234 (exponent -4) gives
    // "1.234E-5", and 1e15 (exponent 16) gives "1E15".
    if (d.exponent > precision || d.exponent < -3)
        return Scientific(d, digits, false, 0, s.DecimalSeparator);
    return FixedText(d, -1, false, s);
}

} // namespace

bool TryTextToFloat(std::string_view text, double& value, char decimalSeparator) {
    text = kalvoris::Trim(text);
    // Checks the syntax; `plain` is the same number with '.' and no '+', for the converters.
    std::string plain;
    // asWritten stays true only when from_chars can read the text as it is: it refuses a leading
    // '+' and reads only '.' as the decimal point.
    bool asWritten = true;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        asWritten = text[i] == '-';
        ++i;
    }
    // Digits on either side of the separator count, so ".5" and "5." are read while "." and "" are
    // not.
    int mantissaDigits = 0;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < text.size() && text[i] == decimalSeparator) {
        asWritten = asWritten && decimalSeparator == '.';
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        int exponentDigits = 0;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    // Anything left over, such as a second separator or "inf", refuses the whole text.
    if (i != text.size())
        return false;
    if (!asWritten) {
        plain.reserve(text.size());
        for (char c : text) {
            // Only a leading '+' is dropped; one after the exponent letter stays, and from_chars
            // accepts it there.
            if (c == '+' && plain.empty())
                continue;
            plain += c == decimalSeparator ? '.' : c;
        }
        text = plain;
    }
    double parsed = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec == std::errc() && result.ptr == text.data() + text.size()) {
        value = parsed;
        return true;
    }
    // Out of range (or a form the fast reader declines): the C reader decides.
    std::string terminated(text);
    parsed = strtod_l(terminated.c_str(), nullptr, CLocale());
    // Underflow to zero or a denormal is fine; overflow is not, except for the 15-digit text
    // of the largest double, which must read back as what it was written from.
    if (std::isinf(parsed)) {
        long double wide = strtold_l(terminated.c_str(), nullptr, CLocale());
        // Read as long double, the 15-digit text of the largest double does not exceed
        // kLargestWritten and is clamped to that double with its sign; anything larger is refused.
        if (!(std::fabs(wide) <= kLargestWritten))
            return false;
        parsed = std::copysign(std::numeric_limits<double>::max(), static_cast<double>(wide));
    }
    value = parsed;
    return true;
}

bool TryTextToInt(std::string_view text, int& value) {
    text = kalvoris::Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A digit must follow the sign at once, so "-" and "- 5" are refused.
    if (text.empty() || !IsDigit(text.front()))
        return false;
    long long magnitude = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return false;
        magnitude = magnitude * 10 + (c - '0');
        // Stopping once past 2147483648 keeps the long long from overflowing on long digit
        // strings; 2147483648 itself is let through for "-2147483648".
        if (magnitude > 2147483648LL)
            return false;
    }
    long long signedValue = negative ? -magnitude : magnitude;
    // Refuses "+2147483648", the one magnitude the loop allows that int cannot hold as a positive
    // value.
    if (signedValue > 2147483647LL)
        return false;
    value = static_cast<int>(signedValue);
    return true;
}

std::string FloatToText(double value, FloatFormat format, int precision, int digits,
                        const FormatSettings& settings) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (precision < 1)
        precision = 1;
    if (precision > 18)
        precision = 18;
    Decimal d = ToDecimal(value);
    std::string body;
    switch (format) {
    case ffExponent: {
        if (digits < 0)
            digits = 0;
        if (digits > 4)
            digits = 4;
        RoundToDigits(d, precision);
        body = Scientific(d, digits, true, precision, settings.DecimalSeparator);
        break;
    }
    case ffFixed:
    case ffNumber: {
        if (digits < 0)
            digits = 0;
        if (digits > 18)
            digits = 18;
        // An integer part with more than `precision` digits falls back to the general form with a
        // bare exponent.
        if (!d.digits.empty() && d.exponent > precision) {
            body = General(d, precision, 0, settings);
            break;
        }
        // The value is rounded twice: first to `precision` significant digits, then to `digits`
        // decimals, and the second cut reads d.exponent after the first may have carried it up.
        // With precision 3, digits 4 and 1.23456, the first cut gives "123" with exponent 1. The
        // second asks for 5 digits and cuts nothing, and FixedText pads the result to "1.2300".
        RoundToDigits(d, precision);
        RoundToDigits(d, d.exponent + digits);
        body = FixedText(d, digits, format == ffNumber, settings);
        break;
    }
    case ffGeneral:
    default:
        if (digits < 0)
            digits = 0;
        if (digits > 4)
            digits = 4;
        body = General(d, precision, digits, settings);
        break;
    }
    // A body of nothing but zeros, separators, exponent and signs gets no minus, so -0.001 to two
    // decimals reads "0.00".
    bool zero = body.find_first_not_of("0.,E+- ") == std::string::npos;
    if (d.negative && !d.digits.empty() && !zero)
        return "-" + body;
    return body;
}

std::string FloatToStr(double value) {
    // Examples: 0.1 gives "0.1" (its 17 digits, "10000000000000001", round to "1"), and 1e20 gives
    // "1E20".
    return FloatToText(value, ffGeneral, 15, 0, CurrentFormatSettings());
}
