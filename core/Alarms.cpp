// The reminders of the calendar's events and tasks that fall due in a range of time.
#include "Calendar.h"

namespace CalDAV {

std::vector<TCDAlarm> TCDCalendar::Alarms(TDateTime, TDateTime) const {
  return {};
}

}  // namespace CalDAV
