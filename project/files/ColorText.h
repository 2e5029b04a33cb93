#pragma once

#include <cstdint>
#include <string>

namespace kalvoris {

// Colours as the project file writes them: a name such as "clRed" for the named colours, else
// "$" and eight hexadecimal digits of the value 00BBGGRR.
std::string ColorToString(std::uint32_t color);
// Reads a colour name (any case), "$" with hexadecimal digits or a decimal number; false for
// anything else.
bool StringToColor(const std::string& text, std::uint32_t& color);

} // namespace kalvoris
