// Moving a rule's day parts with its series' start, or saying why they cannot move.
#include "RuleMove.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Failures.h"
#include "Recurrence.h"

namespace CalDAV {

namespace {

// Every month has the days 1 to 28 (and the days -28 to -1 counted from its
// end); a day that leaves that range before or after the move is not in
// every month, or not the same distance from its start.
constexpr int kDaysInEveryMonth = 28;
// Likewise the days of every year.
constexpr int kDaysInEveryYear = 365;

// The value keeps its place counted from the start, or from the end, of a
// period that always has `length` days.
bool StaysInPeriod(int value, int32_t days, int length) {
  const long moved = static_cast<long>(value) + days;
  if (value > 0) return value <= length && moved >= 1 && moved <= length;
  return value >= -length && moved <= -1 && moved >= -length;
}

bool AllStayInPeriod(const std::vector<int>& values, int32_t days, int length) {
  for (int value : values)
    if (!StaysInPeriod(value, days, length)) return false;
  return true;
}

// A month and day moved by `days`, in a common and in a leap year: the
// same day of the same later (or earlier) month in both, or false.
bool MoveMonthDay(int month, int day, int32_t days, int& movedMonth, int& movedDay) {
  int year[2] = {0, 0};
  int monthIn[2] = {0, 0}, dayIn[2] = {0, 0};
  static constexpr int kYears[2] = {2023, 2024};
  for (int i = 0; i < 2; ++i) {
    TDateTime date = 0;
    try {
      date = EncodeDate(kYears[i], month, day);
    } catch (const EConvertError&) {
      return false;  // 29 February is not in every year
    }
    DecodeDate(date + days, year[i], monthIn[i], dayIn[i]);
    year[i] -= kYears[i];
  }
  if (year[0] != year[1] || monthIn[0] != monthIn[1] || dayIn[0] != dayIn[1]) return false;
  movedMonth = monthIn[0];
  movedDay = dayIn[0];
  return true;
}

std::string Joined(const std::vector<int>& values, int32_t shift) {
  std::string text;
  for (int value : values) {
    if (!text.empty()) text += ',';
    text += std::to_string(value + shift);
  }
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The new values of the parts that move, empty for those that stay.
struct TNewParts {
  std::string byDay, byMonthDay, byYearDay, byMonth, weekStart, until;
};

// Works out the moved day parts, or the reason they cannot move.
std::string MoveDayParts(const TRecurrenceRule& rule, TDateTime start, int32_t days,
                         TNewParts& parts) {
  for (const std::string& other : rule.OtherParts) {
    if (other == "BYSETPOS")
      return "its rule picks occurrences by their position in a period (BYSETPOS)";
    if (other == "BYWEEKNO") return "its rule picks weeks of the year by number (BYWEEKNO)";
  }
  for (const TRecurrenceRule::TWeekday& day : rule.ByDay)
    if (day.Ordinal != 0)
      return "it repeats on a numbered weekday (such as the second Tuesday of the month), and a "
             "moved day does not keep its number in every month";
  int year = 0, month = 0, day = 0;
  DecodeDate(start, year, month, day);
  const int weekdays = ((days % 7) + 7) % 7;
  const bool fineGrained = rule.Freq == "DAILY" || rule.Freq == "HOURLY" ||
                           rule.Freq == "MINUTELY" || rule.Freq == "SECONDLY";
  const bool weekly = rule.Freq == "WEEKLY", monthly = rule.Freq == "MONTHLY",
             yearly = rule.Freq == "YEARLY";
  if (!fineGrained && !weekly && !monthly && !yearly) return "its rule does not read";
  const std::string monthDays =
      "a day of the month it repeats on is not in every month, or would move into another month";
  const std::string weekdaysOfPeriod =
      "it repeats on weekdays of only some months, or of every few months or years, and moved "
      "weekdays would fall in other ones";

  // Weekdays move with the days, whatever else picks them.
  if (!rule.ByDay.empty() && weekdays != 0) {
    for (const TRecurrenceRule::TWeekday& d : rule.ByDay)
      parts.byDay += std::string(parts.byDay.empty() ? "" : ",") + WeekdayCode(d.Day + weekdays);
  }
  // Yearly and monthly rules that list weekdays alone pick every such weekday
  // of the period: moved, they are the moved weekdays only when every period is taken.
  const bool weekdaysAlone = !rule.ByDay.empty() && rule.ByMonthDay.empty() &&
                             rule.ByYearDay.empty() && (monthly || yearly);
  if (weekdaysAlone && (rule.Interval != 1 || !rule.ByMonth.empty())) return weekdaysOfPeriod;
  if (!rule.ByYearDay.empty()) {
    if (weekly || monthly || !rule.ByMonth.empty() || !rule.ByMonthDay.empty())
      return "its rule names days of the year together with other days";
    if (!AllStayInPeriod(rule.ByYearDay, days, kDaysInEveryYear))
      return "a day of the year it repeats on is not in every year, or would move into another "
             "year";
    parts.byYearDay = Joined(rule.ByYearDay, days);
    return {};
  }
  if (weekly) {
    if (!rule.ByMonth.empty() || !rule.ByMonthDay.empty())
      return "its rule limits a weekly series to some months or days of the month";
    // Every other week on two weekdays: the weeks themselves begin later.
    if (rule.Interval > 1 && rule.ByDay.size() > 1 && weekdays != 0)
      parts.weekStart = WeekdayCode(rule.WeekStart + weekdays);
    return {};
  }
  if (fineGrained) {
    if (!rule.ByMonth.empty()) return "its rule limits the series to some months";
    if (rule.ByMonthDay.empty()) return {};
    if (!AllStayInPeriod(rule.ByMonthDay, days, kDaysInEveryMonth)) return monthDays;
    parts.byMonthDay = Joined(rule.ByMonthDay, days);
    return {};
  }
  if (weekdaysAlone) return {};
  // Monthly and yearly rules on days of the month: those BYMONTHDAY lists, or
  // the start's own day.
  const bool ownDay = rule.ByMonthDay.empty();
  if (!rule.ByDay.empty() && ownDay) return weekdaysOfPeriod;
  const std::vector<int> monthDaysPicked = ownDay ? std::vector<int>{day} : rule.ByMonthDay;
  if (AllStayInPeriod(monthDaysPicked, days, kDaysInEveryMonth)) {
    if (!ownDay) parts.byMonthDay = Joined(rule.ByMonthDay, days);
    return {};
  }
  // A yearly date on one day of one month may move into another month, when
  // it lands on the same date in common and leap years alike.
  const bool ownMonth = rule.ByMonth.empty();
  if (!yearly || (ownMonth && !ownDay) || rule.ByMonth.size() > 1 || monthDaysPicked.size() > 1 ||
      monthDaysPicked.front() < 0 || !rule.ByDay.empty())
    return monthDays;
  int movedMonth = 0, movedDay = 0;
  if (!MoveMonthDay(ownMonth ? month : rule.ByMonth.front(), monthDaysPicked.front(), days,
                    movedMonth, movedDay))
    return monthDays;
  if (!ownMonth) parts.byMonth = std::to_string(movedMonth);
  if (!ownDay) parts.byMonthDay = std::to_string(movedDay);
  return {};
}

}  // namespace

TRuleMove MoveRecurrenceRule(const std::string& rule, TDateTime start, int32_t days, bool timeMoves,
                             const std::function<std::string(const std::string&)>& moveUntil) {
  TRuleMove result{rule, {}};
  if (days == 0 && !timeMoves) return result;
  TRecurrenceRule parsed;
  if (!ParseRecurrenceRule(rule, parsed)) {
    result.Problem = "its rule does not read";
    return result;
  }
  if (timeMoves) {
    for (const std::string& other : parsed.OtherParts) {
      if (other == "BYHOUR" || other == "BYMINUTE" || other == "BYSECOND") {
        result.Problem = "its rule sets the times of its occurrences itself (" + other + ")";
        return result;
      }
    }
    // Occurrences within a day, limited to some days: a later time pushes the
    // last ones of each day into the next.
    const bool withinDay =
        parsed.Freq == "HOURLY" || parsed.Freq == "MINUTELY" || parsed.Freq == "SECONDLY";
    if (withinDay && (!parsed.ByDay.empty() || !parsed.ByMonthDay.empty() ||
                      !parsed.ByYearDay.empty() || !parsed.ByMonth.empty())) {
      result.Problem = "it repeats within the day on some days only";
      return result;
    }
  }
  TNewParts parts;
  if (days != 0) result.Problem = MoveDayParts(parsed, std::floor(start), days, parts);
  if (!result.Moved()) return result;

  // The parts in their order, the moved ones with their new values.
  std::string moved;
  bool weekStartWritten = false;
  size_t at = 0;
  while (at <= rule.size()) {
    const size_t end = std::min(rule.find(';', at), rule.size());
    const std::string part = rule.substr(at, end - at);
    at = end + 1;
    const size_t equals = part.find('=');
    const std::string name = Upper(part.substr(0, equals));
    const std::string value = equals == std::string::npos ? "" : part.substr(equals + 1);
    std::string newValue;
    if (name == "BYDAY") newValue = parts.byDay;
    if (name == "BYMONTHDAY") newValue = parts.byMonthDay;
    if (name == "BYYEARDAY") newValue = parts.byYearDay;
    if (name == "BYMONTH") newValue = parts.byMonth;
    if (name == "WKST") {
      newValue = parts.weekStart;
      weekStartWritten = true;
    }
    if (name == "UNTIL" && moveUntil) {
      try {
        newValue = moveUntil(value);
      } catch (const EConvertError&) {
        // An end that does not read is left as it is.
      }
    }
    if (!moved.empty()) moved += ';';
    moved += newValue.empty() ? part : part.substr(0, equals) + "=" + newValue;
  }
  if (!parts.weekStart.empty() && !weekStartWritten) moved += ";WKST=" + parts.weekStart;
  result.Rule = moved;
  return result;
}

std::string SeriesMoveText(const TRuleMove& move, int32_t days) {
  const long magnitude = std::labs(static_cast<long>(days));
  const std::string by =
      days == 0 ? "to another time"
                : "by " + std::to_string(magnitude) + (magnitude == 1 ? " day" : " days");
  return "The series cannot move " + by + ": " + move.Problem + ". Keep the start " +
         (days == 0 ? "at its time" : "on its day") + ", or change the series' rule first.";
}

}  // namespace CalDAV
