#pragma once

#include <cstdint>

// The date-time value of the program: days since 30 December 1899, the fraction being the
// time of day. Dates before that day are negative with the time still counted forward from
// midnight (-1.25 is 29 December 1899, 6:00).
using TDateTime = double;

// Years 1..9999; the day is checked against the month. False leaves `value` unchanged.
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
// Hour 0..23, minute and second 0..59, millisecond 0..999.
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value);
// As the Try forms, throwing EConvertError on bad parts.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);

// The value is first rounded to the nearest millisecond, so 23:59:59.9996 is the next day's
// midnight. False for values outside years 1..9999 and for infinity or NaN, with the
// out-values set to 0.
bool DecodeDate(TDateTime value, int& year, int& month, int& day);
bool DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);

// Day number since 30 December 1899 and back.
std::int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);

// The local date and time now.
TDateTime Now();
