/*
 * Builds FormatSettings from the user's locale and keeps the one object the program reads.
 * FromSystemLocale opens the environment's locale and copies from it the one-byte separators, the
 * AM/PM texts and the month names. It passes the locale's strftime date and time patterns through
 * FromStrftime, which rewrites them in the FormatSettings letters and reports the separator each
 * pattern used. The result only becomes the program's settings when SetCurrentFormatSettings
 * copies it into the file's object, which CurrentFormatSettings hands out by reference.
 */
#include "platform/text/FormatSettings.h"

#include <langinfo.h>
#include <locale.h>

namespace {

// Starts with the struct's defaults, so any reader before the first SetCurrentFormatSettings call
// sees those.
FormatSettings current;

// Turns a strftime pattern into our format letters; the first separator met is returned in
// `separator` and written as `placeholder`.
std::string FromStrftime(const std::string& pattern, char placeholder, char& separator) {
    std::string out;
    bool separatorSeen = false;
    // separatorSeen belongs to each call, so a nested call for %D, %F, %T, %R or %r starts with no
    // separator seen and may set `separator` again.
    auto literal = [&](char c) {
        bool isLetter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // A blank is never taken as the separator.
        if (!isLetter && c != ' ' && (!separatorSeen || c == separator)) {
            separatorSeen = true;
            separator = c;
            out += placeholder;
            return;
        }
        if (isLetter) {
            out += '"';
            out += c;
            out += '"';
            return;
        }
        out += c;
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A '%' as the last character has no code after it and goes through the literal rule.
        if (c != '%' || i + 1 == pattern.size()) {
            literal(c);
            continue;
        }
        char code = pattern[++i];
        // These flags only change how strftime pads or spells a field, so they are skipped and the
        // field letter after them is read; a pattern that ends right after a flag ends the output.
        if (code == 'E' || code == 'O' || code == '-' || code == '_' || code == '0') {
            if (i + 1 == pattern.size())
                break;
            code = pattern[++i];
        }
        switch (code) {
        case 'd':
            out += "dd";
            break;
        case 'e':
            out += "d";
            break;
        case 'm':
            out += "mm";
            break;
        case 'b':
        case 'h':
            out += "mmm";
            break;
        case 'B':
            out += "mmmm";
            break;
        case 'Y':
            out += "yyyy";
            break;
        case 'y':
            out += "yy";
            break;
        case 'H':
            out += "hh";
            break;
        case 'k':
            out += "h";
            break;
        case 'I':
            out += "hh";
            break;
        case 'l':
            out += "h";
            break;
        case 'M':
            out += "nn";
            break;
        case 'S':
            out += "ss";
            break;
        case 'p':
        case 'P':
            out += "ampm";
            break;
        // Composite codes expand to their POSIX patterns through a nested call with the same
        // placeholder and separator.
        case 'D':
            out += FromStrftime("%m/%d/%y", placeholder, separator);
            break;
        case 'F':
            out += FromStrftime("%Y-%m-%d", placeholder, separator);
            break;
        case 'T':
            out += FromStrftime("%H:%M:%S", placeholder, separator);
            break;
        case 'R':
            out += FromStrftime("%H:%M", placeholder, separator);
            break;
        case 'r':
            out += FromStrftime("%I:%M:%S %p", placeholder, separator);
            break;
        case '%':
            literal('%');
            break;
        // Codes with no counterpart, such as weekday or time zone, are dropped without output.
        default:
            break;
        }
    }
    return out;
}

} // namespace

FormatSettings FormatSettings::FromSystemLocale() {
    FormatSettings settings;
    // An empty locale name takes each category from LC_ALL, LC_* or LANG in the environment; if
    // that fails, the defaults come back unchanged.
    locale_t locale = newlocale(LC_ALL_MASK, "", nullptr);
    if (locale == nullptr)
        return settings;
    // Only a one-byte separator fits the char field; an empty or longer one, such as a multibyte
    // no-break space, leaves the default.
    const char* radix = nl_langinfo_l(RADIXCHAR, locale);
    if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0')
        settings.DecimalSeparator = radix[0];
    const char* thousands = nl_langinfo_l(THOUSEP, locale);
    if (thousands != nullptr && thousands[0] != '\0' && thousands[1] == '\0')
        settings.ThousandSeparator = thousands[0];
    const char* dateFormat = nl_langinfo_l(D_FMT, locale);
    if (dateFormat != nullptr && dateFormat[0] != '\0')
        settings.ShortDateFormat = FromStrftime(dateFormat, '/', settings.DateSeparator);
    const char* timeFormat = nl_langinfo_l(T_FMT, locale);
    if (timeFormat != nullptr && timeFormat[0] != '\0')
        settings.LongTimeFormat = FromStrftime(timeFormat, ':', settings.TimeSeparator);
    const char* am = nl_langinfo_l(AM_STR, locale);
    const char* pm = nl_langinfo_l(PM_STR, locale);
    // The two texts are taken together or not at all: if either is empty, both defaults stay.
    if (am != nullptr && am[0] != '\0' && pm != nullptr && pm[0] != '\0') {
        settings.TimeAMString = am;
        settings.TimePMString = pm;
    }
    // ABMON_1 + i and MON_1 + i count on the twelve month items being consecutive codes.
    for (int i = 0; i < 12; ++i) {
        const char* shortName = nl_langinfo_l(ABMON_1 + i, locale);
        const char* longName = nl_langinfo_l(MON_1 + i, locale);
        if (shortName != nullptr && shortName[0] != '\0')
            settings.ShortMonthNames[i] = shortName;
        if (longName != nullptr && longName[0] != '\0')
            settings.LongMonthNames[i] = longName;
    }
    // Every text was copied into the settings before this point, since the pointers from
    // nl_langinfo_l belong to the locale object.
    freelocale(locale);
    return settings;
}

// The reference stays valid, but what it shows changes with each SetCurrentFormatSettings.
const FormatSettings& CurrentFormatSettings() {
    return current;
}

void SetCurrentFormatSettings(const FormatSettings& settings) {
    current = settings;
}
