/*
 * Packs dates and times into decimal codes and unpacks them, and converts codes to and from
 * TDateTime and text. The Make functions range-check their parts and return 0 for bad ones. The
 * Split functions only divide and check nothing. Conversions to codes return 0 on failure, and
 * conversions from codes throw EConvertError. Hour shifting works in whole hours as integers,
 * going through CivilFromDays.
 */
#include "core/base/DateCodes.h"

#include "platform/text/DateTimeText.h"
#include "platform/text/EConvertError.h"

#include <cmath>

namespace kalvoris {

int MakeDateCode(int day, int month, int year) {
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 99)
        return 0;
    // The 5th of March 2024 gives 5 + 300 + 20240000 = 20240305.
    return day + month * 100 + year * 10000;
}

int MakeTimeCode(int hour, int minute, int second) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return 0;
    // 13:07:09 gives 9 + 700 + 130000 = 130709.
    return second + minute * 100 + hour * 10000;
}

double MakeTimeCodeMs(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        return 0.0;
    // Milliseconds become the fraction, so 13:07:09.250 gives 130709.25.
    return hour * 10000 + minute * 100 + second + millisecond * 0.001;
}

void SplitDateCode(int code, int& year, int& month, int& day) {
    // 20240305 gives year 2024, then (305) / 100 = month 3, then day 5.
    year = code / 10000;
    month = (code - year * 10000) / 100;
    day = code - year * 10000 - month * 100;
}

void SplitTimeCode(int code, int& hour, int& minute, int& second) {
    hour = code / 10000;
    minute = (code - hour * 10000) / 100;
    second = code - hour * 10000 - minute * 100;
}

void SplitTimeCodeMs(double code, int& hour, int& minute, int& second, int& millisecond) {
    hour = minute = second = millisecond = 0;
    // Beyond this the hour no longer fits an int.
    if (!std::isfinite(code) || std::fabs(code) >= 2.0e13)
        return;
    // 130709.25 gives h = 13 and rest 709.25, then m = 7 and rest 9.25, then s = 9 and ms = 250.
    // Floor and round absorb binary error in the fraction.
    double h = std::floor(code * 0.0001);
    double rest = code - h * 10000;
    double m = std::floor(rest * 0.01);
    rest -= m * 100;
    double s = std::floor(rest);
    double ms = std::round((rest - s) * 1000);
    hour = static_cast<int>(h);
    minute = static_cast<int>(m);
    second = static_cast<int>(s);
    // A fraction that rounds to 1000 is held at 999 rather than carried into the next second.
    millisecond = ms > 999 ? 999 : static_cast<int>(ms);
}

int DateToCode(TDateTime value) {
    int year = 0, month = 0, day = 0;
    if (!DecodeDate(value, year, month, day))
        return 0;
    return MakeDateCode(day, month, year);
}

int TimeToCode(TDateTime value) {
    int hour = 0, minute = 0, second = 0, ms = 0;
    // The milliseconds DecodeTime returns are dropped; only whole seconds are coded.
    if (!DecodeTime(value, hour, minute, second, ms))
        return 0;
    return MakeTimeCode(hour, minute, second);
}

double TimeToCodeMs(TDateTime value) {
    int hour = 0, minute = 0, second = 0, ms = 0;
    if (!DecodeTime(value, hour, minute, second, ms))
        return 0.0;
    return MakeTimeCodeMs(hour, minute, second, ms);
}

TDateTime CodeToDate(int code) {
    int year = 0, month = 0, day = 0;
    SplitDateCode(code, year, month, day);
    TDateTime value = 0;
    // A code with no calendar date behind it, such as 20240230, throws here.
    if (!TryEncodeDate(year, month, day, value))
        throw EConvertError(std::to_string(code) + " is not a valid date code");
    return value;
}

TDateTime CodeToTime(int code) {
    int hour = 0, minute = 0, second = 0;
    SplitTimeCode(code, hour, minute, second);
    TDateTime value = 0;
    if (!TryEncodeTime(hour, minute, second, 0, value))
        throw EConvertError(std::to_string(code) + " is not a valid time code");
    return value;
}

TDateTime CodeMsToTime(double code) {
    int hour = 0, minute = 0, second = 0, ms = 0;
    SplitTimeCodeMs(code, hour, minute, second, ms);
    TDateTime value = 0;
    // SplitTimeCodeMs gives zeros for NaN or infinity, which would encode as midnight, so a
    // non-finite code is rejected here explicitly.
    if (!std::isfinite(code) || !TryEncodeTime(hour, minute, second, ms, value))
        throw EConvertError(std::to_string(code) + " is not a valid time code");
    return value;
}

int DateTextToCode(const std::string& text) {
    TDateTime value = 0;
    // Parses in the current locale's short date format.
    if (!TryStrToDate(text, value, CurrentFormatSettings()))
        return 0;
    return DateToCode(value);
}

int TimeTextToCode(const std::string& text) {
    TDateTime value = 0;
    if (!TryStrToTime(text, value, CurrentFormatSettings()))
        return 0;
    return TimeToCode(value);
}

bool ShiftDateTimeHours(int hours, int& day, int& month, int& year, int& hour) {
    TDateTime date = 0;
    // The outputs are untouched on every failure, because they are written only after all checks
    // pass.
    if (!TryEncodeDate(year, month, day, date) || hour < 0 || hour > 23)
        return false;
    // Whole hours in integers: no rounding, and dates before 1899 shift like any other.
    long long total = static_cast<long long>(date) * 24 + hour + hours;
    // This is floor division, so negative totals land on the day before. A total of -1 gives day
    // -1 and hour 23, and a total of 49 gives day 2 and hour 1.
    long long days = total >= 0 ? total / 24 : -((-total + 23) / 24);
    int newYear = 0, newMonth = 0, newDay = 0;
    CivilFromDays(days, newYear, newMonth, newDay);
    if (newYear < 1 || newYear > 9999)
        return false;
    day = newDay;
    month = newMonth;
    year = newYear;
    hour = static_cast<int>(total - days * 24);
    return true;
}

bool ShiftCodesHours(int hours, int& dateCode, double& timeCodeMs) {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, ms = 0;
    SplitDateCode(dateCode, year, month, day);
    SplitTimeCodeMs(timeCodeMs, hour, minute, second, ms);
    // The Split function checks nothing, so minute and second are checked here; the hour is
    // checked by ShiftDateTimeHours.
    if (minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    if (!ShiftDateTimeHours(hours, day, month, year, hour))
        return false;
    // For example, 20241231 with 230000.5 shifted by +2 hours gives 20250101 with 10000.5.
    dateCode = MakeDateCode(day, month, year);
    timeCodeMs = MakeTimeCodeMs(hour, minute, second, ms);
    return true;
}

} // namespace kalvoris
