/*
 * Parses reals whatever their decimal separator and writes them with '.', with "NONE" standing for
 * the missing value in both directions.
 */
#include "core/base/NumberText.h"

#include "platform/text/EConvertError.h"

#include <algorithm>
#include <cmath>

namespace kalvoris {

namespace {

bool TolerantParse(std::string_view text, double& value) {
    char separator = CurrentFormatSettings().DecimalSeparator;
    if (TryTextToFloat(text, value, separator))
        return true;
    // With ',' as the current separator, "1.5" fails at first; it has a '.', so it becomes "1,5"
    // and parses. "1,234.5" becomes "1,234,5" and still fails.
    std::string other(text);
    if (other.find('.') != std::string::npos)
        std::replace(other.begin(), other.end(), '.', ',');
    else
        std::replace(other.begin(), other.end(), ',', '.');
    return TryTextToFloat(other, value, separator);
}

std::string WithDots(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

} // namespace

double StrToFloatAnySep(std::string_view text) {
    double value = 0;
    if (!TolerantParse(text, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return value;
}

bool TryStrToFloatAnySep(std::string_view text, double& value) {
    return TolerantParse(text, value);
}

double StrToFloatOrNone(std::string_view text, double defaultValue) {
    // Only the exact text "NONE" counts; "none" or " NONE" go on to the parser.
    if (text == MissingValueText)
        return MissingValue;
    double value = 0;
    return TolerantParse(text, value) ? value : defaultValue;
}

std::string FloatToStrDot(double value) {
    return WithDots(FloatToStr(value));
}

std::string FloatToStrFDot(double value, FloatFormat format, int precision, int digits) {
    return WithDots(FloatToText(value, format, precision, digits, CurrentFormatSettings()));
}

std::string FloatToStrOrNone(double value) {
    // NaN is tested apart, since it never compares equal to MissingValue.
    if (value == MissingValue || std::isnan(value))
        return MissingValueText;
    return FloatToStrDot(value);
}

} // namespace kalvoris
