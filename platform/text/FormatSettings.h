#pragma once

#include <array>
#include <string>

// How numbers, dates and times are written and read as text. One object serves the whole
// program: the start-up takes it from the system locale (and then sets '.' as the decimal
// separator); tests set it explicitly.
//
// Date and time formats use these letters: d dd (day), m mm (month, or minute right after an
// hour), mmm mmmm (month name), yy yyyy (year), h hh (hour), n nn (minute), s ss (second),
// z zzz (millisecond), ampm (12-hour clock with the AM/PM texts), '/' the date separator,
// ':' the time separator; text in quotes is copied, anything else stands as it is.
struct FormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ' ';
    char DateSeparator = '.';
    char TimeSeparator = ':';
    std::string ShortDateFormat = "dd/mm/yyyy";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};

    // The settings of the user's locale (LC_ALL from the environment); the defaults above for
    // what the locale does not say.
    static FormatSettings FromSystemLocale();
};

// The program's settings. Set them at start-up, before other threads read them.
const FormatSettings& CurrentFormatSettings();
void SetCurrentFormatSettings(const FormatSettings& settings);
