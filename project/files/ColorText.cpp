/*
 * Converts colour values to and from their project-file text using one table of names, searched in
 * order both ways. Writing gives the first matching name, else a "$" hexadecimal form; reading
 * tries the names, then "$" hexadecimal, then a decimal integer.
 */
#include "project/files/ColorText.h"

#include "platform/text/NumberText.h"
#include "project/files/RecentProjects.h"

#include <cstdio>
#include <iterator>

namespace kalvoris {

namespace {

struct NamedColor {
    const char* name;
    std::uint32_t value;
};

// The first name of a value is the one written.
const NamedColor kColors[] = {
    {"clBlack", 0x000000},     {"clMaroon", 0x000080},     {"clGreen", 0x008000},
    {"clOlive", 0x008080},     {"clNavy", 0x800000},       {"clPurple", 0x800080},
    {"clTeal", 0x808000},      {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},       {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},      {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},     {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},     {"clMedGray", 0xA4A0A0},    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000}, {"clLtGray", 0xC0C0C0},     {"clDkGray", 0x808080},
};

} // namespace

std::string ColorToString(std::uint32_t color) {
    // Linear search in table order, so for a value with two names the earlier entry wins.
    for (const NamedColor& named : kColors)
        if (named.value == color)
            return named.name;
    char text[16];
    // Eight upper-case digits padded with zeros; 16 bytes hold the "$", the digits and the
    // terminator.
    std::snprintf(text, sizeof text, "$%08X", color);
    return text;
}

bool StringToColor(const std::string& text, std::uint32_t& color) {
    for (const NamedColor& named : kColors) {
        // Names match whatever the case: "CLRED" reads as clRed.
        if (SameTextIgnoringCase(text, named.name)) {
            color = named.value;
            return true;
        }
    }
    // A lone "$" does not take this branch and falls through to the decimal parse.
    if (text.size() > 1 && text[0] == '$') {
        // More than eight digits could overflow 32 bits, so such text is refused before any digit
        // is parsed.
        if (text.size() > 9)
            return false;
        std::uint32_t value = 0;
        for (std::size_t i = 1; i < text.size(); ++i) {
            char c = text[i];
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0)
                return false;
            // Example: "$1F" gives 1 * 16 + 15 = 31.
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        color = value;
        return true;
    }
    int value = 0;
    if (!TryTextToInt(text, value))
        return false;
    // A negative decimal wraps to its 32-bit two's-complement value: -1 becomes 0xFFFFFFFF.
    color = static_cast<std::uint32_t>(value);
    return true;
}

} // namespace kalvoris
