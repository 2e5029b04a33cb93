/*
 * Writes a real as FloatToStrDot does, but redoes it in fixed notation when that form holds an
 * exponent.
 */
#include "core/base/PlainNumberText.h"

#include "core/base/NumberText.h"

#include <cmath>
#include <cstdio>

namespace kalvoris {

std::string PlainNumberText(double value) {
    std::string text = FloatToStrDot(value);
    if (text.find_first_of("eE") == std::string::npos || !std::isfinite(value)) {
        return text;
    }
    // 15 significant digits written out in full, then the trailing zeros of the fraction cut.
    const int exponent =
        value == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(value))));
    // For 1e-7 the exponent is -7, giving 21 decimals, so "0.000000100000000000000" trims to
    // "0.0000001".
    const int decimals = exponent >= 14 ? 0 : 14 - exponent;
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    text = buffer;
    // The '.' check keeps the zeros of an integer result such as "150000000000000000000".
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') {
            text.pop_back();
        }
        if (!text.empty() && text.back() == '.') {
            text.pop_back();
        }
    }
    return text;
}

} // namespace kalvoris
