#pragma once

#include "platform/text/DateTime.h"

#include <string>

namespace kalvoris {

// Dates and times as codes: date YYYYMMDD, time HHMMSS, time with milliseconds HHMMSS.mmm.

// 0 unless 0 <= year <= 9999, 1 <= month <= 12 and 1 <= day <= 99 (no calendar check).
int MakeDateCode(int day, int month, int year);
// 0 unless hour 0..23, minute 0..59 and second 0..59.
int MakeTimeCode(int hour, int minute, int second);
// 0.0 unless the time is in range and millisecond 0..999.
double MakeTimeCodeMs(int hour, int minute, int second, int millisecond);

void SplitDateCode(int code, int& year, int& month, int& day);
void SplitTimeCode(int code, int& hour, int& minute, int& second);
// The millisecond is rounded to the nearest and kept at most 999. A code that is no finite
// number or too large for an int hour gives all zeros.
void SplitTimeCodeMs(double code, int& hour, int& minute, int& second, int& millisecond);

// Codes of a date-time (0 for one that is no date of years 1..9999).
int DateToCode(TDateTime value);
int TimeToCode(TDateTime value);
double TimeToCodeMs(TDateTime value);

// Throw EConvertError for a code that is no valid date or time.
TDateTime CodeToDate(int code);
TDateTime CodeToTime(int code);
TDateTime CodeMsToTime(double code);

// Texts in the current short date and time formats; 0 when they do not parse.
int DateTextToCode(const std::string& text);
int TimeTextToCode(const std::string& text);

// Shift a date and an hour by whole hours, across days, months and years. False, with the
// values unchanged, when the date or hour is not valid or the result leaves years 1..9999.
bool ShiftDateTimeHours(int hours, int& day, int& month, int& year, int& hour);
// The same on codes, keeping minute, second and millisecond of the time code.
bool ShiftCodesHours(int hours, int& dateCode, double& timeCodeMs);

} // namespace kalvoris
