// iCalendar texts for tests, built line by line, and the lines of a parsed one.
#pragma once

#include <string>
#include <vector>

#include "CalDAV.h"

namespace CalDAVTest {

// The lines joined as a resource's text, each ended by CR LF (RFC 5545 3.1).
std::string Text(const std::vector<std::string>& lines);

// The lines of a calendar holding one component ("VEVENT", "VTODO") with `body`
// between its BEGIN and END lines: BEGIN:VCALENDAR, VERSION:2.0, BEGIN:<component>,
// the body, END:<component>, END:VCALENDAR.
std::vector<std::string> Wrapped(const std::string& component,
                                 const std::vector<std::string>& body);

// The lines of a line list, such as the lines of an item.
std::vector<std::string> Lines(const CalDAV::TLineList& list);

}  // namespace CalDAVTest
