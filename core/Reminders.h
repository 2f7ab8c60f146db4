// An event's reminders: one record per VALARM block (RFC 5545 3.6.6) directly
// inside the event's main component, and their TRIGGER values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "DateTime.h"

namespace CalDAV {

// A TRIGGER exactly as written (RFC 5545 3.8.6.3): a time of its own, or a
// duration's parts counted from the start or the end of the event.
struct TCDTrigger {
  bool Absolute = false;
  TDateTime At = 0;      // the time of an absolute trigger, local
  bool After = false;    // the duration is positive: the reminder comes after
  bool FromEnd = false;  // RELATED=END
  int32_t Weeks = 0, Days = 0, Hours = 0, Minutes = 0, Seconds = 0;
  friend bool operator==(const TCDTrigger&, const TCDTrigger&) = default;
};

// The methods and relations a reminder editor offers.
enum : uint8_t { ReminderDisplay = 0, ReminderEmail = 1, ReminderSound = 2 };
enum : uint8_t { BeforeStart = 0, AfterStart = 1, BeforeEnd = 2, AfterEnd = 3 };

struct TCDReminder {
  int32_t Count = 0;
  uint8_t Period = 0;  // 0 minutes, 1 hours, 2 days, 3 weeks
  uint8_t Method = 0;  // 0 display, 1 email, 2 sound (ACTION:AUDIO)
  uint8_t Relation = BeforeStart;
  // Where an e-mail reminder goes: the address of its first ATTENDEE, without
  // "mailto:". Empty on a new one: the calendar's user address is taken.
  std::string Address = {};
  // The rest is what the event read from the block, for showing it as it is.
  std::optional<TCDTrigger> Trigger = {};  // none without a TRIGGER line
  std::string Action = {};                 // the ACTION value as written
  // Count, Period, Method and Relation say exactly what the block says; when
  // not, they are the nearest reminder an editor of those four can set.
  bool Exact = true;
};

std::string EncodeTrigger(uint8_t period, int32_t count);
void DecodeTrigger(const std::string& line, int32_t& count, uint8_t& period);
// The TRIGGER line's parts; EConvertError when its value does not read.
TCDTrigger ReadTrigger(const std::string& line);
// The signed seconds of a relative trigger's duration.
int64_t TriggerSeconds(const TCDTrigger& trigger);
// Count and Period of `seconds` (the sign dropped): the largest unit the
// time is a whole number of, minutes (rounded down) when none.
void CountAndPeriod(int64_t seconds, int32_t& count, uint8_t& period);
// The TRIGGER line a reminder is written with.
std::string TriggerLine(const TCDReminder& reminder);
// A plain e-mail address that can stand in an ATTENDEE line: printable, no
// spaces, one "@" with text on both sides.
bool IsMailAddress(const std::string& address);

}  // namespace CalDAV
