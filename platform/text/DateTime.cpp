/*
 * Converts between calendar dates and times and TDateTime day numbers. Encoding checks the parts,
 * then turns the date into a day count with DaysFromCivil and the time into a fraction of
 * 86,400,000 ms. Decoding goes through SplitValue, which rounds to whole milliseconds and splits
 * off the day, then through CivilFromDays or plain division. Now combines both encoders on the
 * local time.
 */
#include "platform/text/DateTime.h"

#include "platform/text/EConvertError.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
// 1 January 1 and 1 January 10000 as day numbers.
constexpr double kFirstDay = -693593.0;
constexpr double kEndDay = 2958466.0;

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1..12; callers check it first.
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Splits a value into a day number and the milliseconds of the day, as the decoders see it.
bool SplitValue(TDateTime value, std::int64_t& days, std::int64_t& msOfDay) {
    // Checked before scaling so that neither llround nor the cast to int64 can overflow; the
    // tighter check on days follows after rounding.
    if (!std::isfinite(value) || value <= kFirstDay - 1 || value >= kEndDay)
        return false;
    auto totalMs = static_cast<std::int64_t>(std::llround(value * static_cast<double>(kMsPerDay)));
    // Division truncates toward zero and the remainder comes from the absolute value, so -1.25
    // gives day -1 and 21,600,000 ms (6:00), matching the forward-counted time of negative dates.
    days = totalMs / kMsPerDay;
    msOfDay = (totalMs < 0 ? -totalMs : totalMs) % kMsPerDay;
    // Catches values that rounding pushes onto day kEndDay, such as a fraction within the last
    // half millisecond of 31 December 9999.
    return days >= kFirstDay && days < kEndDay;
}

} // namespace

// Example: 1970-01-01 gives 25569, and 1899-12-30 gives 0.
std::int64_t DaysFromCivil(int year, int month, int day) {
    // Years are counted from March so the leap day falls last; January and February belong to the
    // previous year.
    std::int64_t y = year - (month <= 2 ? 1 : 0);
    // Floor division for negative years, so each 400-year era starts on 1 March of a year
    // divisible by 400.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    auto yearOfEra = static_cast<unsigned>(y - era * 400);
    // Day offset of the month start from 1 March: March gives 0, and April gives (153+2)/5 = 31.
    unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 takes the count to 1970-01-01, 25569 more to 1899-12-30.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468 + 25569;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    // Shifts the day number back to a count from 1 March of year 0, the inverse of the last step
    // of DaysFromCivil.
    std::int64_t z = days - 25569 + 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    auto dayOfEra = static_cast<unsigned>(z - era * 146097);
    // Subtracting the leap days already passed in the era before dividing by 365 gives the year
    // within the era.
    unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    unsigned mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    // Month index 0 is March, so 10 and 11 are January and February of the next year, hence the
    // year adjustment below.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year =
        static_cast<int>(static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0));
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    value = static_cast<double>(DaysFromCivil(year, month, day));
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        return false;
    // 1000LL widens the value before the last multiplication; the largest result, 86,399,999,
    // stays under one day.
    std::int64_t ms = ((hour * 60 + minute) * 60 + second) * 1000LL + millisecond;
    value = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime value = 0;
    if (!TryEncodeDate(year, month, day, value))
        throw EConvertError("Invalid argument to date encode: " + std::to_string(year) + "-" +
                            std::to_string(month) + "-" + std::to_string(day));
    return value;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    TDateTime value = 0;
    if (!TryEncodeTime(hour, minute, second, millisecond, value))
        throw EConvertError("Invalid argument to time encode: " + std::to_string(hour) + ":" +
                            std::to_string(minute) + ":" + std::to_string(second) + "." +
                            std::to_string(millisecond));
    return value;
}

bool DecodeDate(TDateTime value, int& year, int& month, int& day) {
    std::int64_t days = 0, msOfDay = 0;
    if (!SplitValue(value, days, msOfDay)) {
        year = month = day = 0;
        return false;
    }
    CivilFromDays(days, year, month, day);
    return true;
}

bool DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
    std::int64_t days = 0, msOfDay = 0;
    if (!SplitValue(value, days, msOfDay)) {
        hour = minute = second = millisecond = 0;
        return false;
    }
    millisecond = static_cast<int>(msOfDay % 1000);
    std::int64_t seconds = msOfDay / 1000;
    second = static_cast<int>(seconds % 60);
    minute = static_cast<int>(seconds / 60 % 60);
    // Always below 24, since msOfDay is below one day.
    hour = static_cast<int>(seconds / 3600);
    return true;
}

TDateTime Now() {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    TDateTime date = 0, time = 0;
    TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
    // A leap second (tm_sec 60) is clamped to 59, which TryEncodeTime would otherwise reject; the
    // milliseconds come from the same clock reading.
    TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec < 60 ? local.tm_sec : 59,
                  static_cast<int>(ms.count() % 1000), time);
    return date + time;
}
