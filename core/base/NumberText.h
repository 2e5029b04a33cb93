#pragma once

#include "platform/text/NumberText.h"

#include <string>
#include <string_view>

namespace kalvoris {

// The missing value: a missing spread price or series cell, "NONE" in text files.
inline constexpr double MissingValue = 1.7976931348623157e308;
inline constexpr const char* MissingValueText = "NONE";

// Tolerant parsing: the text is read with the current decimal separator; when that fails,
// every '.' becomes ',' (or, with no '.', every ',' becomes '.') and it is read once more.
// So "1,5" and "1.5" both give 1.5, while "1,234.5" fails.

// Throws EConvertError when the text does not parse.
double StrToFloatAnySep(std::string_view text);
// On failure returns false and leaves `value` as it was.
bool TryStrToFloatAnySep(std::string_view text, double& value);
// MissingValue for exactly "NONE", else the parsed real or `defaultValue`.
double StrToFloatOrNone(std::string_view text, double defaultValue);

// The general form with 15 significant digits and '.' as the decimal separator.
std::string FloatToStrDot(double value);
// FloatToText with the given format, precision and digits, and '.' as the decimal separator.
std::string FloatToStrFDot(double value, FloatFormat format, int precision, int digits);
// "NONE" for MissingValue or NaN, else FloatToStrDot.
std::string FloatToStrOrNone(double value);

} // namespace kalvoris
