// .ics files in and out: a file holds many events and tasks in one VCALENDAR,
// a CalDAV resource holds the components of one UID (RFC 4791 4.1).
#pragma once

#include <string>
#include <vector>

namespace CalDAV {

class TCDItem;

// One resource text per UID of `text`, in the order the UIDs first appear:
// the calendar's VERSION, PRODID and CALSCALE, the time zones the components
// name, then every component of that UID (a series with its overrides). A
// component without a UID gets one made from its text, so that importing the
// same file twice names the same resources. METHOD is dropped, as a stored
// resource must not carry one. Throws EConvertError naming the line of text
// where the calendar's blocks do not nest.
std::vector<std::string> SplitICalendar(const std::string& text);

// One VCALENDAR holding the components of every item, each time zone once,
// lines folded at 75 octets (RFC 5545 3.1).
std::string JoinICalendar(const std::vector<const TCDItem*>& items);

}  // namespace CalDAV
