/*
 * Parses the date forms HTTP servers send (the RFC 1123 form, the RFC 850 form and the asctime
 * form) into a TDateTime, and returns 0 for any text it cannot read. The text is first split into
 * words on spaces and tabs. FieldsOf then drops an optional leading day name and chooses
 * MonthDayYear when the next word is a month name, or DayMonthYear otherwise. A trailing zone word
 * is checked for its form only and never applied, so the time is taken as written. EncodeDate and
 * EncodeTime reject days and times that do not exist, and those also give 0.
 */
#include "HttpDate.h"

#include <strings.h>

#include <array>
#include <cctype>
#include <optional>
#include <vector>

#include "Failures.h"

namespace CalDAV {

namespace {

constexpr std::array<const char*, 12> MonthNames = {"jan", "feb", "mar", "apr", "may", "jun",
                                                    "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<const char*, 7> DayNames = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
constexpr std::array<const char*, 7> FullDayNames = {"sunday",   "monday", "tuesday", "wednesday",
                                                     "thursday", "friday", "saturday"};

// A whole-word match that ignores letter case, so "SUN" and "Sun" both count.
template <size_t N>
bool IsOneOf(const std::string& word, const std::array<const char*, N>& names) {
  for (const char* name : names)
    if (strcasecmp(word.c_str(), name) == 0) return true;
  return false;
}

// Months are numbered from 1: "Nov" gives 11.
std::optional<int> MonthOf(const std::string& word) {
  for (size_t i = 0; i < MonthNames.size(); ++i)
    if (strcasecmp(word.c_str(), MonthNames[i]) == 0) return static_cast<int>(i) + 1;
  return std::nullopt;
}

// A number of one to `maxDigits` decimal digits and nothing else.
std::optional<int> NumberOf(const std::string& word, size_t maxDigits) {
  // The digit cap keeps the value within int: four digits reach at most 9999.
  if (word.empty() || word.size() > maxDigits) return std::nullopt;
  int value = 0;
  for (const char c : word) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Two digits are windowed: "94" gives 1994 and "79" gives 2079. One or three digits are rejected,
// and four are taken as they are.
std::optional<int> YearOf(const std::string& word) {
  const auto year = NumberOf(word, 4);
  if (!year || word.size() == 3 || word.size() == 1) return std::nullopt;
  if (word.size() == 2) return *year < 80 ? 2000 + *year : 1900 + *year;
  return year;
}

struct TClockTime {
  int Hour = 0, Minute = 0, Second = 0;
};

// "hh:mm:ss" or "hh:mm".
std::optional<TClockTime> TimeOf(const std::string& word) {
  // Splits at every colon. "08:49" gives two parts and leaves the seconds at 0. Ranges are not
  // checked here; an hour of 25 reaches EncodeTime, whose EConvertError HttpDateToDateTime turns
  // into 0.
  std::vector<std::string> parts(1);
  for (const char c : word) {
    if (c == ':')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  std::array<int, 3> values{};
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto value = NumberOf(parts[i], 2);
    if (!value) return std::nullopt;
    values[i] = *value;
  }
  return TClockTime{values[0], values[1], values[2]};
}

// The zone that may end the text: letters (GMT, UTC, PST) or a numeric offset.
bool IsZone(const std::string& word) {
  if (word.empty()) return false;
  // A numeric offset is a sign followed by one to four digits, as in "+0100".
  if (word[0] == '+' || word[0] == '-') return NumberOf(word.substr(1), 4).has_value();
  for (const char c : word)
    if (!std::isalpha(static_cast<unsigned char>(c))) return false;
  return true;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

struct TFields {
  int Year = 0, Month = 0, Day = 0;
  TClockTime Time;
};

// The words after the day name, in the RFC 1123 form ("06 Nov 1994 08:49:37 GMT")
// or the RFC 850 form ("06-Nov-94 08:49:37 GMT").
std::optional<TFields> DayMonthYear(std::vector<std::string> words) {
  // The RFC 850 date "06-Nov-94" arrives as one word. It is split at its dashes and spliced in, so
  // both forms then share the same positions. A lone word without dashes splits into one part and
  // fails.
  if (words.size() == 1 || (!words.empty() && words[0].find('-') != std::string::npos)) {
    std::vector<std::string> date(1);
    for (const char c : words[0]) {
      if (c == '-')
        date.emplace_back();
      else
        date.back() += c;
    }
    if (date.size() != 3) return std::nullopt;
    words.erase(words.begin());
    words.insert(words.begin(), date.begin(), date.end());
  }
  if (words.size() < 3 || words.size() > 5) return std::nullopt;
  const auto day = NumberOf(words[0], 2);
  const auto month = MonthOf(words[1]);
  const auto year = YearOf(words[2]);
  if (!day || !month || !year) return std::nullopt;
  TFields fields{*year, *month, *day, {}};
  // After day, month and year come an optional time (recognised by its colon), then an optional
  // zone, then nothing more. "06 Nov 1994 GMT" passes with midnight as its time.
  size_t next = 3;
  if (next < words.size() && words[next].find(':') != std::string::npos) {
    const auto time = TimeOf(words[next++]);
    if (!time) return std::nullopt;
    fields.Time = *time;
  }
  if (next < words.size() && !IsZone(words[next++])) return std::nullopt;
  if (next != words.size()) return std::nullopt;
  return fields;
}

// The words after the day name in the asctime form: "Nov  6 08:49:37 1994".
std::optional<TFields> MonthDayYear(const std::vector<std::string>& words) {
  if (words.size() < 3 || words.size() > 4) return std::nullopt;
  const auto month = MonthOf(words[0]);
  const auto day = NumberOf(words[1], 2);
  if (!month || !day) return std::nullopt;
  TFields fields{0, *month, *day, {}};
  size_t next = 2;
  // words[2] always exists here because of the size check. Without a time word, exactly three
  // words must remain.
  if (words[next].find(':') != std::string::npos) {
    const auto time = TimeOf(words[next++]);
    if (!time) return std::nullopt;
    fields.Time = *time;
  }
  if (next + 1 != words.size()) return std::nullopt;
  const auto year = YearOf(words[next]);
  if (!year) return std::nullopt;
  fields.Year = *year;
  return fields;
}

std::optional<TFields> FieldsOf(const std::string& text) {
  std::vector<std::string> words = Words(text);
  if (words.empty()) return std::nullopt;
  // The day name, with or without its comma; it is not checked against the date.
  std::string dayName = words[0];
  // "Sun," loses its comma and is dropped as a day name. A comma after a number, as in "6,", fails
  // on the next branch.
  if (!dayName.empty() && dayName.back() == ',') dayName.pop_back();
  if (IsOneOf(dayName, DayNames) || IsOneOf(dayName, FullDayNames)) {
    words.erase(words.begin());
  } else if (dayName.size() != words[0].size()) {
    return std::nullopt;  // a comma after something that is no day name
  }
  // Only the asctime form puts the month name first, so a month here decides the form.
  if (!words.empty() && MonthOf(words[0])) return MonthDayYear(words);
  return DayMonthYear(words);
}

}  // namespace

TDateTime HttpDateToDateTime(const std::string& text) {
  const auto fields = FieldsOf(text);
  // 0 is the value every unreadable text gives.
  if (!fields) return 0;
  try {
    return EncodeDate(fields->Year, fields->Month, fields->Day) +
           EncodeTime(fields->Time.Hour, fields->Time.Minute, fields->Time.Second, 0);
  } catch (const EConvertError&) {
    return 0;  // a day or time that does not exist
  }
}

}  // namespace CalDAV
