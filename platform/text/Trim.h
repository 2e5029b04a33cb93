#pragma once

#include <string>
#include <string_view>

namespace kalvoris {

// The blanks that INI files, project files and numbers and dates as text ignore around a value.
inline constexpr std::string_view Blanks = " \t";
// What std::isspace takes for white space in the C locale.
inline constexpr std::string_view WhiteSpace = " \t\n\v\f\r";

// text without the characters of chars at either end.
constexpr std::string_view Trim(std::string_view text, std::string_view chars = Blanks) {
    const std::size_t first = text.find_first_not_of(chars);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

inline std::string TrimmedText(std::string_view text, std::string_view chars = Blanks) {
    return std::string(Trim(text, chars));
}

} // namespace kalvoris
