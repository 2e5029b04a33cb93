#pragma once

#include <string>

namespace kalvoris {

// The rules of the settings dialogs' number boxes. A real box takes ',' or '.' as its decimal
// separator and shows reals with '.'; a text that is no number is cleared as soon as it is typed,
// and a box left empty shows "0".
class NumberBox {
public:
    // The text a real box keeps after a change: the text when it is a real, else empty.
    static std::string AfterRealChange(const std::string& text);
    // The same for an integer box.
    static std::string AfterIntegerChange(const std::string& text);
    // The text a box keeps when it is left: "0" for an empty box, else the text.
    static std::string AfterLeaving(const std::string& text);
    // The lots box of a MetaTrader leg when it is left: "0" for an empty box or a negative
    // value, else the value rounded half up to 2 decimals.
    static std::string AfterLeavingLots(const std::string& text);

    // The value of a box; 0 for a text that is no number (an empty box that was never left).
    static double RealOf(const std::string& text);
    static int IntegerOf(const std::string& text);
    // A real as a box shows it.
    static std::string TextOf(double value);

    // The whole number nearest to value, halves rounded up, kept within [minimum, maximum].
    static int RoundHalfUp(double value, int minimum, int maximum);
};

} // namespace kalvoris
