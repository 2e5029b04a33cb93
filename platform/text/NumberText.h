#pragma once

#include "platform/text/FormatSettings.h"

#include <string>
#include <string_view>

// The number parsers and formatters under the program's own number functions.

// A real in decimal notation: optional blanks, sign, digits with at most one decimal
// separator, optional exponent (e or E, sign, digits), optional blanks. Infinity, NaN, hex
// forms and values beyond the double range are refused; on failure `value` is not touched.
bool TryTextToFloat(std::string_view text, double& value, char decimalSeparator);
// A whole text as a 32-bit int: optional blanks, sign, decimal digits, optional blanks.
bool TryTextToInt(std::string_view text, int& value);

enum FloatFormat {
    ffGeneral,  // shortest of fixed and scientific, `precision` significant digits
    ffExponent, // d.ddddE+xx: `precision` significant digits, at least `digits` in the exponent
    ffFixed,    // `digits` decimals (scientific when the integer part has over `precision`)
    ffNumber,   // as ffFixed, with thousand separators
};

// Digits are rounded half away from zero. Infinity and NaN give "INF", "-INF" and "NAN".
std::string FloatToText(double value, FloatFormat format, int precision, int digits,
                        const FormatSettings& settings);
// The general form with 15 significant digits under the current settings.
std::string FloatToStr(double value);
