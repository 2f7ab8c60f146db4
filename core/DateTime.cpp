// Reading and writing iCalendar DATE, DATE-TIME, TIME and DURATION values, and
// the calendar arithmetic of TDateTime.
#include "DateTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "ContentLine.h"
#include "Failures.h"
#include "Zone.h"

namespace CalDAV {

namespace {

constexpr int64_t kMsPerDay = 86400000;
// TDateTime of 1 January 1970, where the civil-day arithmetic below counts from.
constexpr int64_t kUnixEpochDay = 25569;
// TDateTime of 1 January 0001 and of 31 December 9999, the range of dates.
constexpr int64_t kFirstDay = -693593;
constexpr int64_t kLastDay = 2958465;

// Days since 1 January 1970 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Works on a calendar whose year starts in March, so the leap day falls last; for 1 January
  // 1970: y=1969, era=4, yearOfEra=369, dayOfYear=306, dayOfEra=135080, and 4*146097+135080-719468
  // gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  const int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil: z=0 gives era=4, dayOfEra=135080, yearOfEra=369, dayOfYear=306,
// mp=10, and so day 1, month 1, year 369+1600+1=1970.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

// A value split into its day and the milliseconds into that day, rounded to
// the nearest millisecond and kept within the years 1 to 9999.
struct DayAndTime {
  int64_t day;
  int64_t msOfDay;
};

DayAndTime SplitMillis(TDateTime t) {
  constexpr double kLowest = static_cast<double>(kFirstDay);
  // One millisecond before the day after 31 December 9999, so that rounding below still lands on
  // the last day.
  constexpr double kHighest = static_cast<double>(kLastDay + 1) - 1.0 / kMsPerDay;
  if (!(t >= kLowest)) t = kLowest;  // also catches NaN
  if (t > kHighest) t = kHighest;
  const int64_t ms = std::llround(t * kMsPerDay);
  // Floor division, so a negative value keeps a non-negative time of day: ms=-1 gives day -1 and
  // msOfDay 86399999, that is 23:59:59.999 on 29 December 1899.
  const int64_t day = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
  return {day, ms - day * kMsPerDay};
}

std::string FormatDigits(const char* format, int a, int b, int c) {
  // Sixteen bytes hold the eight digits of a date in years 1 to 9999, which SplitMillis keeps to.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

std::string FormatDate(int64_t day) {
  int year, month, dayOfMonth;
  CivilFromDays(day - kUnixEpochDay, year, month, dayOfMonth);
  return FormatDigits("%04d%02d%02d", year, month, dayOfMonth);
}

// A date-time that is neither UTC nor a duration nor a date.
bool IsWallClock(const std::string& value) {
  // "20240105T090000" is wall-clock time; "20240105T090000Z" is UTC and "PT1H" is a duration, and
  // both are excluded by their "Z" or "P".
  return value.find('T') != std::string::npos && value.find_first_of("PZ") == std::string::npos;
}

std::string FormatCount(double count, char letter) {
  char buffer[32];
  // "%.0f" prints the count as a whole number with no fraction.
  std::snprintf(buffer, sizeof buffer, "%.0f%c", count, letter);
  return buffer;
}

}  // namespace

// Date, time and duration pieces, and SEQUENCE values: optional sign, digits, 32 bits.
int32_t StrToInt(const std::string& piece) {
  // A sign is skipped, and at least one digit must follow it, so "" and "-" both throw; the
  // magnitude is checked against INT32_MAX after each digit, which stops the loop before the int64
  // can overflow.
  size_t i = piece.empty() || (piece[0] != '-' && piece[0] != '+') ? 0 : 1;
  int64_t value = 0;
  bool valid = i < piece.size();
  for (; valid && i < piece.size(); ++i) {
    valid = piece[i] >= '0' && piece[i] <= '9';
    value = value * 10 + (piece[i] - '0');
    valid = valid && value <= INT32_MAX;
  }
  if (!valid) throw EConvertError("'" + piece + "' is not a valid integer value");
  return static_cast<int32_t>(piece[0] == '-' ? -value : value);
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The Gregorian rule: 1900 is no leap year, but 2000 is.
  const bool leapYear = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leapYear ? 29 : kDays[month - 1];
}

TDateTime EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    throw EConvertError("Invalid argument to date encode");
  }
  // 1 January 1970 is day 0 for DaysFromCivil and day 25569 for TDateTime.
  return static_cast<TDateTime>(DaysFromCivil(year, month, day) + kUnixEpochDay);
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999) {
    throw EConvertError("Invalid argument to time encode");
  }
  // The time becomes a fraction of a day, so 12:00:00.000 gives 43200000/86400000 = 0.5.
  return static_cast<TDateTime>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMsPerDay;
}

void DecodeDate(TDateTime t, int& year, int& month, int& day) {
  CivilFromDays(SplitMillis(t).day - kUnixEpochDay, year, month, day);
}

void DecodeTime(TDateTime t, int& hour, int& minute, int& second, int& msec) {
  // The value is rounded to the millisecond first, so 0.9999999999 reads as 00:00:00.000, not
  // 23:59:59.
  const int64_t ms = SplitMillis(t).msOfDay;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

// The double modulo keeps negative days in 0..6: day 0 gives (0+6)%7+1 = 7, Saturday, and day -1
// gives 6, Friday.
int DayOfWeek(TDateTime t) {
  // Day 0, 30 December 1899, was a Saturday.
  return static_cast<int>(((SplitMillis(t).day + 6) % 7 + 7) % 7) + 1;
}

TDateTime NowUTC() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
  return kUnixEpochDay + static_cast<double>(ms) / kMsPerDay;
}

TDateTime Now() {
  return UTCToLocal(NowUTC());
}

std::string DateValueText(const std::string& line) {
  // Surrounding spaces and tabs are trimmed; a value made only of blanks gives "".
  const std::string raw = PropValueUTF8(line);
  const size_t first = raw.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return raw.substr(first, raw.find_last_not_of(" \t") - first + 1);
}

bool IsUTCValue(const std::string& text) {
  return text.find('Z') != std::string::npos;
}

std::string WallClockZoneName(const std::string& line) {
  return IsWallClock(DateValueText(line)) ? ParamValue(line, "TZID") : std::string();
}

// A date-time with a TZID is wall-clock time in that zone (RFC 5545 3.3.5);
// it is moved to the local zone when the zone is known by that name, and
// taken as local time otherwise.
TDateTime ZonedPropDateTime(const std::string& line,
                            const std::function<TZonePtr(const std::string&)>& zoneOf) {
  const std::string value = DateValueText(line);
  // An empty value gives 0, the "not set" TDateTime.
  if (value.empty()) return 0;
  const TDateTime t = ParseDateTimeValue(value);
  // UTC values were already moved to local time by ParseDateTimeValue; dates and durations carry
  // no zone and are returned as parsed.
  if (!IsWallClock(value)) return t;
  const std::string tzid = ParamValue(line, "TZID");
  const TZonePtr zone = tzid.empty() ? nullptr : zoneOf(tzid);
  return zone ? UTCToLocal(zone->ToUTC(t)) : t;
}

TDateTime PropDateTime(const std::string& line) {
  return ZonedPropDateTime(line, NamedTimeZone);
}

// A "P" anywhere makes the text a duration in days, negative when the text starts with "-";
// otherwise a "T" makes it date plus time, 8 or 10 characters make it a date alone, and anything
// else is read as a time.
TDateTime ParseDateTimeValue(const std::string& text) {
  if (text.empty()) return 0;
  const size_t p = text.find('P');
  if (p != std::string::npos) {
    const double days = DurationOfValue(text.substr(p + 1));
    return text[0] == '-' ? -days : days;
  }
  TDateTime result;
  const size_t t = text.find('T');
  if (t != std::string::npos) {
    const TDateTime time = TimeOfValue(text.substr(t + 1));
    result = DateOfValue(text) + time;
  } else if (text.size() == 8 || text.size() == 10) {
    result = DateOfValue(text);
  } else {
    result = TimeOfValue(text);
  }
  return IsUTCValue(text) ? UTCToLocal(result) : result;
}

TDateTime WrittenDateTime(const std::string& text) {
  const TDateTime date = DateOfValue(text);
  // DateOfValue gives 0 for text shorter than eight characters; that case is turned into the same
  // error EncodeDate raises.
  if (date == 0) throw EConvertError("Invalid argument to date encode");
  const size_t t = text.find('T');
  return t == std::string::npos ? date : date + TimeOfValue(text.substr(t + 1));
}

TDateTime DateOfValue(const std::string& text) {
  if (text.size() < 8) return 0;
  // A "-" at index 4 marks the extended form: "2024-01-05" has its month at 5 and its day at 8,
  // while "20240105" has them at 4 and 6.
  const bool extended = text.find('-') == 4;
  const int day = StrToInt(text.substr(extended ? 8 : 6, 2));
  const int month = StrToInt(text.substr(extended ? 5 : 4, 2));
  const int year = StrToInt(text.substr(0, 4));
  return EncodeDate(year, month, day);
}

TDateTime TimeOfValue(const std::string& text) {
  if (text.size() < 6) return 0;
  // Only two digits are taken per field, so a trailing "Z" or fraction after the seconds is never
  // read here.
  const bool extended = text.find(':') == 2;
  const int second = StrToInt(text.substr(extended ? 6 : 4, 2));
  const int minute = StrToInt(text.substr(extended ? 3 : 2, 2));
  const int hour = StrToInt(text.substr(0, 2));
  return EncodeTime(hour, minute, second, 0);
}

// Digits are collected until a unit letter uses them; "P" and "T" only clear them. "1DT2H30M"
// gives 1 + 2/24 + 30/1440 = 1.1041667 days. "M" is always minutes, and a unit with no digits
// before it throws in StrToInt.
double DurationOfValue(const std::string& text) {
  double days = 0;
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digits += c;
      continue;
    }
    switch (c) {
      case 'W':
        days += StrToInt(digits) * 7.0;
        break;
      case 'D':
        days += StrToInt(digits);
        break;
      case 'H':
        days += StrToInt(digits) / 24.0;
        break;
      case 'M':
        days += StrToInt(digits) / 24.0 / 60.0;
        break;
      case 'S':
        days += StrToInt(digits) / 24.0 / 60.0 / 60.0;
        break;
      default:
        break;
    }
    digits.clear();
  }
  return days;
}

std::string FormatDuration(double days) {
  std::string out = "P";
  if (days < 0) {
    out = "-P";
    days = -days;
  }
  // A millisecond more, so that a value just below a whole unit reads as that unit.
  days += 1.0 / kMsPerDay;
  // For 1.5 days: weeks 0, wholeDays 1, rest 0.5*24 = 12 hours, so the result is "P1DT12H"; the
  // added millisecond is too small to change the seconds after rounding.
  const double weeks = std::trunc(days / 7);
  double rest = days - 7 * weeks;
  const double wholeDays = std::trunc(rest);
  rest = (rest - wholeDays) * 24;
  const double hours = std::trunc(rest);
  rest = (rest - hours) * 60;
  const double minutes = std::trunc(rest);
  const double seconds = std::nearbyint((rest - minutes) * 60);
  if (weeks != 0) out += FormatCount(weeks, 'W');
  if (wholeDays != 0) out += FormatCount(wholeDays, 'D');
  // "T" is written only when a time part follows; a zero duration stays as a bare "P".
  if (hours != 0 || minutes != 0 || seconds != 0) out += 'T';
  if (hours != 0) out += FormatCount(hours, 'H');
  if (minutes != 0) out += FormatCount(minutes, 'M');
  if (seconds != 0) out += FormatCount(seconds, 'S');
  return out;
}

// Always with its time part, even at UTC midnight: a bare date is no
// DATE-TIME and would read back as local midnight.
std::string FormatDateTimeValue(TDateTime t) {
  // A value within 365 days of day 0 is written as a duration, so 1/24 gives "PT1H".
  if (std::fabs(t) < 365) return FormatDuration(t);
  return FormatWallClockValue(LocalToUTC(t)) + "Z";
}

std::string FormatWallClockValue(TDateTime t) {
  const DayAndTime split = SplitMillis(t);
  // Milliseconds are dropped, because the DATE-TIME format has whole seconds only.
  const int seconds = static_cast<int>(split.msOfDay / 1000);
  return FormatDate(split.day) + "T" +
         FormatDigits("%02d%02d%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

std::string FormatDateValue(TDateTime t) {
  // Only the day is kept; the time of day is discarded.
  return FormatDate(SplitMillis(t).day);
}

}  // namespace CalDAV
