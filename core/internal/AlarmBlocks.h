// The VALARM blocks of an item as read from its lines, component by
// component: a series' overrides carry alarms of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DateTime.h"

namespace CalDAV {

class TCDItem;

// A duration as RFC 5545 3.3.6 counts it: days and weeks are whole days on
// the wall clock (a day across a change to daylight time lasts 23 hours),
// hours, minutes and seconds exact time.
struct TAlarmDuration {
  double Days = 0;   // whole days on the wall clock, weeks counted as 7
  double Exact = 0;  // exact time, in days
  // How far it reaches either way at most, in days.
  double Reach() const;
};

// The moment `times` durations after the local wall-clock time `local`.
TDateTime Shifted(TDateTime local, const TAlarmDuration& duration, int64_t times = 1);

// One VALARM block that this client shows.
struct TAlarmBlock {
  int32_t Index = 0;   // its place among its component's VALARM blocks
  std::string Action;  // DISPLAY, AUDIO or EMAIL
  std::u16string Description;
  bool Absolute = false;
  TDateTime At = 0;       // an absolute trigger's moment, local time
  TAlarmDuration Offset;  // a relative trigger
  bool FromEnd = false;   // RELATED=END
  int32_t Repeat = 0;     // further repetitions, each Interval after the last
  TAlarmDuration Interval;
  TDateTime Acknowledged = 0;  // local time; 0 for none
};

// The alarms of one component, with what ties it to its occurrences.
struct TComponentAlarms {
  bool Main = false;            // the item's main component
  std::string RecurrenceValue;  // the RECURRENCE-ID value as written; empty for none
  TDateTime Recurrence = 0;     // the same as local time
  TDateTime Start = 0;          // the component's own start, local time
  TDateTime LastAck = 0;        // X-MOZ-LASTACK, local time; 0 for none
  bool Cancelled = false;       // STATUS:CANCELLED
  std::vector<TAlarmBlock> Alarms;
};

// The components of `kind` ("VEVENT", "VTODO") in the item's text that carry
// its UID, with the VALARM blocks directly inside each. A block without a
// trigger that reads, or with an action this client does not show (NONE,
// PROCEDURE), is left out; a block without ACTION counts as DISPLAY.
std::vector<TComponentAlarms> ReadComponentAlarms(const TCDItem& item, const std::string& kind);

}  // namespace CalDAV
