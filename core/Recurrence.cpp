// Reading recurrence rules, and writing the common ones in words.
#include "Recurrence.h"

#include "DateTime.h"
#include "Failures.h"

namespace CalDAV {

namespace {

// Indexed by TWeekday::Day, 0 Sunday to 6 Saturday.
constexpr const char* kWeekdayCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
constexpr const char* kWeekdayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                         "Thursday", "Friday", "Saturday"};
constexpr const char* kOrdinalNames[] = {"first", "second", "third", "fourth", "fifth"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// n separators give n + 1 pieces, empty ones kept: "MO,,FR" gives "MO", "", "FR", and an empty
// text gives one empty piece, which the readers below reject.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string::npos;
       at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// An optionally signed decimal number within [low, high]; false otherwise.
bool ReadNumber(const std::string& text, int low, int high, int& value) {
  size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  // A lone sign or empty text fails; at most nine digits, so the magnitude stays below 10^9 and
  // fits an int.
  if (i == text.size() || text.size() - i > 9) return false;
  int magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + (text[i] - '0');
  }
  value = text[0] == '-' ? -magnitude : magnitude;
  return value >= low && value <= high;
}

bool ReadNumbers(const std::string& text, int low, int high, std::vector<int>& values) {
  for (const std::string& piece : Split(text, ',')) {
    int value = 0;
    // Zero is refused in every list, on top of the range.
    if (!ReadNumber(piece, low, high, value) || value == 0) return false;
    values.push_back(value);
  }
  return true;
}

// "MO", "2TU", "-1SU".
bool ReadWeekdays(const std::string& text, std::vector<TRecurrenceRule::TWeekday>& days) {
  for (const std::string& piece : Split(text, ',')) {
    if (piece.size() < 2) return false;
    TRecurrenceRule::TWeekday day;
    // The last two characters are the day code and the rest the ordinal: "-1SU" gives -1 and "SU",
    // "MO" gives no ordinal; 0 or beyond ±53 fails.
    const std::string ordinal = piece.substr(0, piece.size() - 2);
    if (!ordinal.empty() && (!ReadNumber(ordinal, -53, 53, day.Ordinal) || day.Ordinal == 0))
      return false;
    const std::string code = piece.substr(piece.size() - 2);
    day.Day = -1;
    for (int d = 0; d < 7; ++d)
      if (code == kWeekdayCodes[d]) day.Day = d;
    if (day.Day < 0) return false;
    days.push_back(day);
  }
  return true;
}

std::string JoinedWithAnd(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    // One name stands alone, two give "Monday and Friday", three "Monday, Wednesday and Friday".
    if (i > 0) text += i + 1 == words.size() ? " and " : ", ";
    text += words[i];
  }
  return text;
}

// The days of BYDAY in words, or empty when they have no common form: plain
// weekdays for a daily or weekly rule, one weekday of the month for a monthly one.
std::string WeekdaysInWords(const TRecurrenceRule& rule) {
  if (rule.Freq == "MONTHLY" && rule.ByDay.size() == 1) {
    const TRecurrenceRule::TWeekday day = rule.ByDay.front();
    // -1 reads "the last" and 1 to 5 the ordinal names; any other ordinal, 0 included, has no
    // words and the rule is shown as written.
    if (day.Ordinal == -1) return std::string("the last ") + kWeekdayNames[day.Day];
    if (day.Ordinal >= 1 && day.Ordinal <= 5)
      return std::string("the ") + kOrdinalNames[day.Ordinal - 1] + " " + kWeekdayNames[day.Day];
    return {};
  }
  if (rule.Freq != "DAILY" && rule.Freq != "WEEKLY") return {};
  std::vector<std::string> names;
  for (const TRecurrenceRule::TWeekday& day : rule.ByDay) {
    // A daily or weekly BYDAY with an ordinal has no common form.
    if (day.Ordinal != 0) return {};
    names.push_back(kWeekdayNames[day.Day]);
  }
  return JoinedWithAnd(names);
}

// "31 Dec 2026": the local date of an UNTIL value; empty when it does not read.
std::string UntilInWords(const std::string& until) {
  TDateTime t = 0;
  try {
    t = ParseDateTimeValue(until);
  } catch (const EConvertError&) {
    return {};
  }
  // A zero time counts as unread, as does a value too short to hold YYYYMMDD.
  if (t == 0 || until.size() < 8) return {};
  int year, month, day;
  DecodeDate(t, year, month, day);
  // DecodeDate gives month 1 to 12, hence the - 1 into the names.
  return std::to_string(day) + " " + kMonthNames[month - 1] + " " + std::to_string(year);
}

}  // namespace

const char* WeekdayCode(int day) {
  // Both modulos bring any int into 0 to 6: -1 gives 6 ("SA") and 8 gives 1 ("MO").
  return kWeekdayCodes[((day % 7) + 7) % 7];
}

bool ParseRecurrenceRule(const std::string& text, TRecurrenceRule& rule) {
  // Cleared first, so nothing of an earlier rule remains; on false the rule may hold the parts
  // read before the failure.
  rule = {};
  // Upper-casing the whole text makes names, values and weekday codes case-blind; Until is kept
  // upper-cased as well.
  for (const std::string& part : Split(Upper(text), ';')) {
    const size_t equals = part.find('=');
    if (equals == std::string::npos) return false;
    const std::string name = part.substr(0, equals), value = part.substr(equals + 1);
    bool valid = true;
    if (name == "FREQ") {
      rule.Freq = value;
    } else if (name == "INTERVAL") {
      valid = ReadNumber(value, 1, 1000000, rule.Interval);
    } else if (name == "COUNT") {
      valid = ReadNumber(value, 1, 1000000000, rule.Count);
    } else if (name == "UNTIL") {
      rule.Until = value;
    } else if (name == "BYDAY") {
      valid = ReadWeekdays(value, rule.ByDay);
    } else if (name == "BYMONTH") {
      valid = ReadNumbers(value, 1, 12, rule.ByMonth);
    } else if (name == "BYMONTHDAY") {
      valid = ReadNumbers(value, -31, 31, rule.ByMonthDay);
    } else if (name == "BYYEARDAY") {
      valid = ReadNumbers(value, -366, 366, rule.ByYearDay);
    } else if (name == "WKST") {
      std::vector<TRecurrenceRule::TWeekday> start;
      // WKST must be exactly one weekday without an ordinal.
      valid = ReadWeekdays(value, start) && start.size() == 1 && start.front().Ordinal == 0;
      if (valid) rule.WeekStart = start.front().Day;
    } else {
      // Other parts are kept by name only; their values are dropped. A repeated part overwrites
      // the single fields but adds to the BY lists.
      rule.OtherParts.push_back(name);
    }
    if (!valid) return false;
  }
  // FREQ is required, but its value is not checked here.
  return !rule.Freq.empty();
}

std::string RecurrenceText(const std::string& rrule) {
  static constexpr const char* kUnits[][2] = {
      {"DAILY", "day"}, {"WEEKLY", "week"}, {"MONTHLY", "month"}, {"YEARLY", "year"}};
  TRecurrenceRule rule;
  // Any part beyond FREQ, INTERVAL, BYDAY, COUNT and UNTIL, or COUNT and UNTIL together, leaves
  // the rule as written.
  if (!ParseRecurrenceRule(rrule, rule) || !rule.OtherParts.empty() || !rule.ByMonth.empty() ||
      !rule.ByMonthDay.empty() || !rule.ByYearDay.empty() ||
      (rule.Count != 0 && !rule.Until.empty())) {
    return rrule;
  }
  std::string unit;
  for (const auto& [freq, name] : kUnits)
    if (rule.Freq == freq) unit = name;
  // A frequency without a unit here, such as HOURLY, is shown as written.
  if (unit.empty()) return rrule;
  std::string text =
      "Every " + (rule.Interval == 1 ? unit : std::to_string(rule.Interval) + " " + unit + "s");
  if (!rule.ByDay.empty()) {
    const std::string days = WeekdaysInWords(rule);
    if (days.empty()) return rrule;
    text += " on " + days;
  }
  if (rule.Count == 1) text += ", once";
  if (rule.Count > 1) text += ", " + std::to_string(rule.Count) + " times";
  if (!rule.Until.empty()) {
    const std::string until = UntilInWords(rule.Until);
    // An UNTIL that does not read as a date shows the whole rule as written.
    if (until.empty()) return rrule;
    text += " until " + until;
  }
  return text;
}

}  // namespace CalDAV
