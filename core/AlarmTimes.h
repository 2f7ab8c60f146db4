// When reminders fall due: the VALARM blocks (RFC 5545 3.6.6) of each
// component of an item turned into moments in local time. A trigger counts
// from the start or, with RELATED=END, the end (a task's due time), or names
// its moment (VALUE=DATE-TIME); REPEAT and DURATION add repetitions. Days and
// weeks of a duration are whole days on the wall clock, hours, minutes and
// seconds exact time (RFC 5545 3.3.6). An alarm acknowledged at or after its
// moment (ACKNOWLEDGED of RFC 9074, or the component's X-MOZ-LASTACK) is left
// out; nothing here writes either.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Calendar.h"

namespace CalDAV {

// One moment a reminder falls due, with what showing it and knowing it again
// after a reload take.
struct TCDDueAlarm {
  TCDAlarm Alarm;
  TDateTime OccurrenceEnd = 0;  // the end of the occurrence, or the task's due time
  // The occurrence's RECURRENCE-ID as the occurrences give it; empty for an
  // item that does not recur.
  std::string RecurrenceID;
  int32_t Index = 0;           // the VALARM block's place among those of its component
  int32_t Repetition = 0;      // 0 for the trigger itself, then 1 to REPEAT
  std::string Action;          // DISPLAY, AUDIO or EMAIL (this client shows it and sends no mail)
  std::u16string Description;  // the alarm's own DESCRIPTION; empty without one
  std::u16string Summary;      // of the occurrence, or of the task
  bool AllDay = false;
};

// The reminders of one event occurrence due in [from, to): those of the
// component that overrides it when there is one, else of the main component.
// An absolute trigger is left to ComponentAbsoluteAlarms: it falls due once,
// not once per occurrence.
std::vector<TCDDueAlarm> OccurrenceAlarms(const TCDOccurrence& occurrence, TDateTime from,
                                          TDateTime to);
// The reminders of the event's components whose trigger names its moment, due
// in [from, to), each with the start of its own component.
std::vector<TCDDueAlarm> AbsoluteAlarms(TCDEvent& event, TDateTime from, TDateTime to);
// The reminders of a task due in [from, to): relative to its start, or to its
// due time with RELATED=END (each standing in for the other when missing). A
// completed or cancelled task has none.
std::vector<TCDDueAlarm> TaskAlarms(TCDTask& task, TDateTime from, TDateTime to);
// Every reminder of the calendar's events and tasks due in [from, to), sorted
// by moment. Events count by their occurrences.
std::vector<TCDDueAlarm> DueAlarms(const TCDCalendar& calendar, TDateTime from, TDateTime to);

}  // namespace CalDAV
