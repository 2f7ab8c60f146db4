// TRIGGER values (RFC 5545 3.8.6.3): read exactly, and as the count and unit
// of a reminder.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ContentLine.h"
#include "Failures.h"
#include "Reminders.h"

namespace CalDAV {
namespace {

constexpr int64_t SecondsPerMinute = 60, SecondsPerHour = 3600, SecondsPerDay = 86400,
                  SecondsPerWeek = 7 * SecondsPerDay;

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

// The parts of a DURATION value after its sign ("P1DT2H"); EConvertError when
// a part is no number or the value is no duration.
void ReadDuration(const std::string& text, TCDTrigger& trigger) {
  if (text.empty() || text[0] != 'P') throw EConvertError("'" + text + "' is not a duration");
  std::string digits;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      continue;
    }
    if (c == 'T') continue;
    const int32_t value = StrToInt(digits);
    digits.clear();
    switch (c) {
      case 'W':
        trigger.Weeks = value;
        break;
      case 'D':
        trigger.Days = value;
        break;
      case 'H':
        trigger.Hours = value;
        break;
      case 'M':
        trigger.Minutes = value;
        break;
      case 'S':
        trigger.Seconds = value;
        break;
      default:
        throw EConvertError("'" + text + "' is not a duration");
    }
  }
}

}  // namespace

std::string EncodeTrigger(uint8_t period, int32_t count) {
  switch (period) {
    case 0:
      return "-PT" + std::to_string(count) + "M";
    case 1:
      return "-PT" + std::to_string(count) + "H";
    case 2:
      return "-P" + std::to_string(count) + "D";
    case 3:
      return "-P" + std::to_string(int64_t{count} * 7) + "D";  // weeks as days
    default:
      return {};
  }
}

TCDTrigger ReadTrigger(const std::string& line) {
  TCDTrigger trigger;
  const std::string value = DateValueText(line);
  const size_t p = value.find('P');
  if (p == std::string::npos) {
    trigger.Absolute = true;
    trigger.At = PropDateTime(line);
    if (trigger.At == 0) throw EConvertError("'" + value + "' is not a date-time");
    return trigger;
  }
  if (p > 1 || (p == 1 && value[0] != '-' && value[0] != '+'))
    throw EConvertError("'" + value + "' is not a duration");
  trigger.After = value[0] != '-';
  trigger.FromEnd = ParamIs(line, "RELATED", "END");
  ReadDuration(value.substr(p), trigger);
  return trigger;
}

int64_t TriggerSeconds(const TCDTrigger& trigger) {
  const int64_t seconds = int64_t{trigger.Weeks} * SecondsPerWeek +
                          int64_t{trigger.Days} * SecondsPerDay +
                          int64_t{trigger.Hours} * SecondsPerHour +
                          int64_t{trigger.Minutes} * SecondsPerMinute + trigger.Seconds;
  return trigger.After ? seconds : -seconds;
}

void CountAndPeriod(int64_t seconds, int32_t& count, uint8_t& period) {
  seconds = seconds < 0 ? -seconds : seconds;
  // The largest unit that loses nothing, so that writing the reminder back
  // (a change of its method, say) keeps its time.
  const int64_t units[] = {SecondsPerMinute, SecondsPerHour, SecondsPerDay, SecondsPerWeek};
  period = 0;
  for (uint8_t unit = 3; unit > 0 && seconds > 0; --unit) {
    if (seconds % units[unit] == 0) {
      period = unit;
      break;
    }
  }
  count = ClampToInt32(seconds / units[period]);
}

void DecodeTrigger(const std::string& line, int32_t& count, uint8_t& period) {
  if (DateValueText(line).empty()) {
    count = 0;
    period = 0;
    return;
  }
  const TCDTrigger trigger = ReadTrigger(line);
  if (!trigger.Absolute) return CountAndPeriod(TriggerSeconds(trigger), count, period);
  // An absolute trigger has no length of its own: it reads as the day number
  // of its time, counted like a duration of that many days.
  const int64_t days = static_cast<int64_t>(std::fabs(trigger.At));
  CountAndPeriod(days * SecondsPerDay, count, period);
}

std::string TriggerLine(const TCDReminder& reminder) {
  const bool fromEnd = reminder.Relation == BeforeEnd || reminder.Relation == AfterEnd;
  const bool after = reminder.Relation == AfterStart || reminder.Relation == AfterEnd;
  std::string value = EncodeTrigger(reminder.Period, reminder.Count);
  if (after && !value.empty()) value.erase(0, 1);  // the sign
  return std::string(fromEnd ? "TRIGGER;RELATED=END:" : "TRIGGER;RELATED=START:") + value;
}

bool IsMailAddress(const std::string& address) {
  const size_t at = address.find('@');
  if (address.size() > 254 || at == 0 || at == std::string::npos || at + 1 == address.size() ||
      address.find('@', at + 1) != std::string::npos)
    return false;
  return std::all_of(address.begin(), address.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7f && c != '"' && c != '<' && c != '>' && c != '\\';
  });
}

}  // namespace CalDAV
