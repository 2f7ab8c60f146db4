// Calendars to measure with: any number of events of the kinds calendar
// programs write, and the calendar-query reply a server sends for them.
// The same count always gives the same calendar.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace CalDAVBench {

struct TGeneratedCalendar {
  // The iCalendar text of every resource, lines ended by CR LF (RFC 5545 3.1).
  std::vector<std::string> Texts;
  // The multistatus body of the calendar-query reply (RFC 4791 7.8) holding them.
  std::string Multistatus;
};

// `count` resources, mixed like a calendar in daily use: timed events in a
// zone that the resource's VTIMEZONE defines, in UTC and in floating time;
// all-day events; weekly series with one occurrence moved (RECURRENCE-ID);
// daily series with a date left out; reminders; meetings with attendees. The
// texts hold escaped commas, semicolons and line breaks, non-ASCII text in
// several scripts, and lines folded at 75 octets.
TGeneratedCalendar GenerateEvents(int count);

// The VTIMEZONE of Europe/Berlin (RFC 5545 3.6.5) as calendar programs write
// it, lines ended by CR LF.
extern const char* const BerlinTimeZone;

// The calendars of one run of the benchmarks, each made once when first asked for.
class TCalendars {
 public:
  const TGeneratedCalendar& Of(int count);

 private:
  std::map<int, TGeneratedCalendar> FMade;
};

}  // namespace CalDAVBench
