#pragma once

#include "platform/text/DateTime.h"
#include "platform/text/FormatSettings.h"

#include <string>
#include <string_view>

// Date and time texts in the format letters of FormatSettings.
std::string FormatDateTime(std::string_view format, TDateTime value,
                           const FormatSettings& settings);
// ShortDateFormat, LongTimeFormat, and both joined by a blank; current settings.
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value);

// A date in the order of ShortDateFormat with the DateSeparator: day and month of one or two
// digits, a year of four digits (or two: 00-49 are 20xx, 50-99 19xx); with the year left out,
// the current year. False leaves `value` unchanged.
bool TryStrToDate(std::string_view text, TDateTime& value, const FormatSettings& settings);
// hour, TimeSeparator, minute, and optionally TimeSeparator, second, DecimalSeparator or '.',
// milliseconds; an AM or PM text (settings or "AM"/"PM") after it makes it a 12-hour time.
bool TryStrToTime(std::string_view text, TDateTime& value, const FormatSettings& settings);
