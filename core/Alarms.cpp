// The reminders of the calendar's events and tasks that fall due in a range of time.
#include "AlarmTimes.h"
#include "Calendar.h"

namespace CalDAV {

std::vector<TCDAlarm> TCDCalendar::Alarms(TDateTime from, TDateTime to) const {
  std::vector<TCDAlarm> result;
  for (const TCDDueAlarm& due : DueAlarms(*this, from, to)) result.push_back(due.Alarm);
  return result;
}

}  // namespace CalDAV
