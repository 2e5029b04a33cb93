/*
 * Applies the number box rules by parsing text with TryStrToFloatAnySep and TryTextToInt: text
 * that does not parse is cleared on change and reads as 0. Reals are shown again through
 * FloatToStrDot.
 */
#include "project/dialogs/NumberBox.h"

#include "core/base/NumberText.h"
#include "platform/text/NumberText.h"

#include <cmath>

namespace kalvoris {

std::string NumberBox::AfterRealChange(const std::string& text) {
    double value = 0;
    return TryStrToFloatAnySep(text, value) ? text : std::string();
}

std::string NumberBox::AfterIntegerChange(const std::string& text) {
    int value = 0;
    return TryTextToInt(text, value) ? text : std::string();
}

std::string NumberBox::AfterLeaving(const std::string& text) {
    return text.empty() ? std::string("0") : text;
}

std::string NumberBox::AfterLeavingLots(const std::string& text) {
    const double value = RealOf(text);
    if (text.empty() || !(value >= 0))
        return "0";
    // For example, 0.125 becomes 12.5, then 13 after flooring 13.0, and the box shows 0.13. If the
    // product overflows to infinity, the value is kept unrounded.
    const double hundredths = std::floor(value * 100 + 0.5);
    return TextOf(std::isfinite(hundredths) ? hundredths / 100 : value);
}

double NumberBox::RealOf(const std::string& text) {
    double value = 0;
    return TryStrToFloatAnySep(text, value) ? value : 0;
}

int NumberBox::IntegerOf(const std::string& text) {
    int value = 0;
    return TryTextToInt(text, value) ? value : 0;
}

std::string NumberBox::TextOf(double value) {
    return FloatToStrDot(value);
}

int NumberBox::RoundHalfUp(double value, int minimum, int maximum) {
    if (std::isnan(value))
        return minimum;
    // For example, 2.5 gives 3 and -2.5 gives -2. Clamping before the cast keeps out-of-range
    // doubles from being converted to int.
    const double rounded = std::floor(value + 0.5);
    if (rounded <= minimum)
        return minimum;
    if (rounded >= maximum)
        return maximum;
    return static_cast<int>(rounded);
}

} // namespace kalvoris
