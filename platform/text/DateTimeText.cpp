/*
 * Formats a TDateTime by walking a format string, and parses short date and time texts.
 * FormatDateTime decodes the value into Parts once, then Append reads the format run by run. A run
 * of one letter, case ignored, picks a field and its width; quoted text is copied, separators come
 * from FormatSettings, and 'c' expands the short date and long time formats. TryStrToDate takes
 * its field order from ShortDateFormat and reads up to three numbers. TryStrToTime reads hour,
 * minute, optional seconds and milliseconds, and an AM or PM word; both finish through the Try
 * encoders, which check the ranges.
 */
#include "platform/text/DateTimeText.h"
#include "platform/text/Trim.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace {

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    // at must not exceed text.size(); an empty word never matches.
    if (word.empty() || text.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Lower(text[at + i]) != Lower(word[i]))
            return false;
    return true;
}

// Length of the run of the letter at `at`, case ignored: in "dDmm" the run at 0 is 2.
std::size_t RunLength(std::string_view format, std::size_t at) {
    std::size_t end = at;
    while (end < format.size() && Lower(format[end]) == Lower(format[at]))
        ++end;
    return end - at;
}

std::string Padded(int value, int width) {
    char buffer[16];
    // Zero-pads to at least `width` digits and never cuts a longer number: 5 with width 2 is "05",
    // and 2024 stays "2024".
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

// Scanned in advance because an hour run may come before the ampm that makes it 12-hour; quoted
// text is skipped.
bool UsesTwelveHours(std::string_view format) {
    char quote = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if (StartsWithNoCase(format, i, "ampm") || StartsWithNoCase(format, i, "am/pm"))
            return true;
    }
    return false;
}

struct Parts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
};

void Append(std::string& out, std::string_view format, const Parts& p, TDateTime value,
            const FormatSettings& s, int depth) {
    bool twelveHours = UsesTwelveHours(format);
    // Set by an hour run and cleared only by the m run it turns into minutes, so in "h d m" the m
    // is still minutes.
    bool afterHour = false;
    std::size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        char lower = Lower(c);
        if (c == '"' || c == '\'') {
            // The text is copied without its quotes; an unclosed quote runs to the end of the
            // format.
            std::size_t close = format.find(c, i + 1);
            if (close == std::string_view::npos)
                close = format.size();
            out.append(format.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        std::size_t run = RunLength(format, i);
        switch (lower) {
        case 'd':
            out += run >= 2 ? Padded(p.day, 2) : std::to_string(p.day);
            break;
        case 'm':
            if (afterHour && run <= 2) {
                out += run == 2 ? Padded(p.minute, 2) : std::to_string(p.minute);
                afterHour = false;
            } else if (run >= 4) {
                out += s.LongMonthNames[p.month - 1];
            } else if (run == 3) {
                out += s.ShortMonthNames[p.month - 1];
            } else {
                out += run == 2 ? Padded(p.month, 2) : std::to_string(p.month);
            }
            break;
        case 'y':
            // y and yy give the last two digits (2024 gives "24"); three or more give four digits.
            out += run <= 2 ? Padded(p.year % 100, 2) : Padded(p.year, 4);
            break;
        case 'h': {
            int hour = p.hour;
            if (twelveHours) {
                // In 12-hour form, 0 becomes 12 and 13 becomes 1.
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += run >= 2 ? Padded(hour, 2) : std::to_string(hour);
            afterHour = true;
            i += run;
            continue;
        }
        case 'n':
            out += run >= 2 ? Padded(p.minute, 2) : std::to_string(p.minute);
            break;
        case 's':
            out += run >= 2 ? Padded(p.second, 2) : std::to_string(p.second);
            break;
        case 'z':
            out += run >= 3 ? Padded(p.ms, 3) : std::to_string(p.ms);
            break;
        case 'a':
            // "ampm" is tried before "am/pm"; the first uses the settings' texts, the second fixed
            // lowercase ones, and any other a run is copied.
            if (StartsWithNoCase(format, i, "ampm")) {
                out += p.hour < 12 ? s.TimeAMString : s.TimePMString;
                i += 4;
                continue;
            }
            if (StartsWithNoCase(format, i, "am/pm")) {
                out += p.hour < 12 ? "am" : "pm";
                i += 5;
                continue;
            }
            out.append(format.substr(i, run));
            break;
        case 'c':
            // Inside an expanded format a 'c' is copied as it stands, which keeps the expansion
            // from recursing.
            if (depth > 0) {
                out.append(format.substr(i, run));
                break;
            }
            Append(out, s.ShortDateFormat, p, value, s, depth + 1);
            // The time part is left out at exactly midnight.
            if (p.hour != 0 || p.minute != 0 || p.second != 0 || p.ms != 0) {
                out += ' ';
                Append(out, s.LongTimeFormat, p, value, s, depth + 1);
            }
            break;
        case '/':
            out.append(run, s.DateSeparator);
            break;
        case ':':
            out.append(run, s.TimeSeparator);
            break;
        default:
            out.append(format.substr(i, run));
            break;
        }
        // The whole run is consumed at once, so "ddd" prints one padded day, not three.
        i += run;
    }
}

// Reads 1..maxDigits digits at `at`.
bool ReadNumber(std::string_view text, std::size_t& at, std::size_t maxDigits, int& value,
                std::size_t& digits) {
    // Reads at most maxDigits digits, so values of up to four digits cannot overflow an int; a
    // longer run fails rather than being split.
    value = 0;
    digits = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        if (++digits > maxDigits)
            return false;
        value = value * 10 + (text[at++] - '0');
    }
    return digits > 0;
}

int CurrentYear() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

} // namespace

std::string FormatDateTime(std::string_view format, TDateTime value,
                           const FormatSettings& settings) {
    Parts p;
    if (!DecodeDate(value, p.year, p.month, p.day) ||
        !DecodeTime(value, p.hour, p.minute, p.second, p.ms))
        return std::string();
    std::string out;
    Append(out, format, p, value, settings, 0);
    return out;
}

std::string DateToStr(TDateTime value) {
    return FormatDateTime(CurrentFormatSettings().ShortDateFormat, value, CurrentFormatSettings());
}

std::string TimeToStr(TDateTime value) {
    return FormatDateTime(CurrentFormatSettings().LongTimeFormat, value, CurrentFormatSettings());
}

std::string DateTimeToStr(TDateTime value) {
    return DateToStr(value) + " " + TimeToStr(value);
}

bool TryStrToDate(std::string_view text, TDateTime& value, const FormatSettings& settings) {
    // Field order from the format: the first d, m and y met.
    std::string order;
    char quote = 0;
    // Example: "yyyy/mm/dd" gives "ymd"; a format lacking any of the three letters falls back to
    // "dmy".
    for (char c : settings.ShortDateFormat) {
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        char lower = Lower(c);
        if ((lower == 'd' || lower == 'm' || lower == 'y') &&
            order.find(lower) == std::string::npos)
            order += lower;
    }
    if (order.size() != 3)
        order = "dmy";

    text = kalvoris::Trim(text);
    int numbers[3] = {0, 0, 0};
    std::size_t widths[3] = {0, 0, 0};
    int count = 0;
    std::size_t at = 0;
    // Reads up to three numbers between single DateSeparators; a fourth number, a trailing
    // separator or any other character fails.
    while (true) {
        if (count == 3)
            return false;
        if (!ReadNumber(text, at, 4, numbers[count], widths[count]))
            return false;
        ++count;
        if (at == text.size())
            break;
        if (text[at] != settings.DateSeparator)
            return false;
        ++at;
    }
    if (count < 2)
        return false;
    int day = 0, month = 0, year = CurrentYear();
    int field = 0;
    for (char part : order) {
        // With two numbers the year is skipped and the rest fill in format order: for "ymd", "5/6"
        // is 6 May of the current year.
        if (count == 2 && part == 'y')
            continue;
        int number = numbers[field];
        std::size_t width = widths[field];
        ++field;
        if (part == 'd') {
            day = number;
        } else if (part == 'm') {
            month = number;
        } else if (width <= 2) {
            year = number < 50 ? 2000 + number : 1900 + number;
        } else {
            year = number;
        }
    }
    // Checks month 1..12 and the day against that month, so "31/4" in dmy order fails.
    return TryEncodeDate(year, month, day, value);
}

bool TryStrToTime(std::string_view text, TDateTime& value, const FormatSettings& settings) {
    text = kalvoris::Trim(text);
    std::size_t at = 0, digits = 0;
    int hour = 0, minute = 0, second = 0, ms = 0;
    if (!ReadNumber(text, at, 2, hour, digits))
        return false;
    if (at >= text.size() || text[at] != settings.TimeSeparator)
        return false;
    ++at;
    if (!ReadNumber(text, at, 2, minute, digits))
        return false;
    if (at < text.size() && text[at] == settings.TimeSeparator) {
        ++at;
        if (!ReadNumber(text, at, 2, second, digits))
            return false;
        // The fraction may follow '.' as well as the DecimalSeparator.
        if (at < text.size() && (text[at] == '.' || text[at] == settings.DecimalSeparator)) {
            ++at;
            if (!ReadNumber(text, at, 3, ms, digits))
                return false;
            // Scales to milliseconds by the number of digits read: ".5" is 500 and ".05" is 50.
            for (; digits < 3; ++digits)
                ms *= 10;
        }
    }
    std::string_view rest = kalvoris::Trim(text.substr(at));
    if (!rest.empty()) {
        auto is = [&](const std::string& word) {
            // The whole trimmed rest must equal the word, case ignored.
            return !word.empty() && rest.size() == word.size() && StartsWithNoCase(rest, 0, word);
        };
        bool am = is(settings.TimeAMString) || is("AM");
        bool pm = is(settings.TimePMString) || is("PM");
        // A 12-hour time needs hour 1..12: 12 AM becomes 0, 12 PM stays 12, and "13:00 PM" fails.
        if ((!am && !pm) || hour < 1 || hour > 12)
            return false;
        hour %= 12;
        if (pm)
            hour += 12;
    }
    return TryEncodeTime(hour, minute, second, ms, value);
}
