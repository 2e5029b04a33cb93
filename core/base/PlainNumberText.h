#pragma once

#include <string>

namespace kalvoris {

// A number as transaction texts carry it: the general form with up to 15 significant digits and
// '.' as the separator, but never in exponent notation (the terminal would not read "1E-7").
std::string PlainNumberText(double value);

} // namespace kalvoris
