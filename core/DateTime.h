// Date, time and duration values (RFC 5545 3.3.4, 3.3.5, 3.3.6, 3.3.12) and
// the calendar arithmetic of TDateTime.
#pragma once

#include <cstdint>
#include <string>

namespace CalDAV {

// Days since 30 December 1899 00:00; the fraction is the time of day.
// Item fields hold local wall-clock time; 0 means "not set".
using TDateTime = double;

// A decimal integer with an optional sign in the signed 32-bit range; otherwise
// EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const std::string& text);
TDateTime PropDateTime(const std::string& line);
TDateTime ParseDateTimeValue(const std::string& text);
// The value of a date line in UTF-8, without the blanks around it that some
// exports write after the colon.
std::string DateValueText(const std::string& line);
// The value is a UTC date-time: it holds "Z".
bool IsUTCValue(const std::string& text);
// A DATE or DATE-TIME value as it is written, without moving a "Z" value to
// local time; EConvertError when it is too short for a date or does not read.
TDateTime WrittenDateTime(const std::string& text);
TDateTime DateOfValue(const std::string& text);
TDateTime TimeOfValue(const std::string& text);
double DurationOfValue(const std::string& text);
std::string FormatDuration(double days);
std::string FormatDateTimeValue(TDateTime t);
// A DATE-TIME value of the wall-clock time t as it stands: yyyymmddThhmmss, no "Z".
std::string FormatWallClockValue(TDateTime t);
std::string FormatDateValue(TDateTime t);

// Calendar arithmetic on TDateTime (proleptic Gregorian).
TDateTime EncodeDate(int year, int month, int day);  // EConvertError on invalid dates
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime t, int& year, int& month, int& day);
void DecodeTime(TDateTime t, int& hour, int& minute, int& second, int& msec);
int DaysInMonth(int year, int month);  // month 1 to 12
int DayOfWeek(TDateTime t);            // 1 Sunday .. 7 Saturday
TDateTime Now();                       // the current local wall-clock time
TDateTime NowUTC();

}  // namespace CalDAV
