// A recurring event stays whole when its start moves: its rule's days, its
// EXDATE values and the RECURRENCE-ID of its moved occurrences move with it,
// each in its form; a rule that cannot move refuses the move.
#include "ItemText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "ScopedEnv.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

// TDateTime values count days, so one hour is a twenty-fourth of a day; adding kHour to a start of
// 10:00 gives 11:00, as LaterInTheDay expects.
constexpr double kHour = 1.0 / 24;

// A zone defined only inside the resource, under a display name rather than an identifier like
// Europe/Berlin. It sits at -05:00 from the first Sunday of November and at -04:00 from the second
// Sunday of March. Only InTheResourcesZone puts it into the resource, ahead of the components.
const std::vector<std::string> kEasternZone{"BEGIN:VTIMEZONE",
                                            "TZID:(UTC-05:00) Eastern Time (US & Canada)",
                                            "BEGIN:STANDARD",
                                            "DTSTART:16010101T020000",
                                            "TZOFFSETFROM:-0400",
                                            "TZOFFSETTO:-0500",
                                            "RRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11",
                                            "END:STANDARD",
                                            "BEGIN:DAYLIGHT",
                                            "DTSTART:16010101T020000",
                                            "TZOFFSETFROM:-0500",
                                            "TZOFFSETTO:-0400",
                                            "RRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3",
                                            "END:DAYLIGHT",
                                            "END:VTIMEZONE"};
// The TZID parameter as property lines carry it. The name holds a colon, which iCalendar allows in
// a parameter value only inside quotes. The quotes are therefore part of every expected line that
// uses it.
const std::string kEastern = "TZID=\"(UTC-05:00) Eastern Time (US & Canada)\"";

// One resource and one move of its start. Any line of the resource that is not a key of moved must
// come back unchanged, so a case lists every line it expects to change and nothing more.
struct SeriesCase {
  std::string name;
  std::vector<std::string> zone;             // the resource's VTIMEZONE, if any
  std::vector<std::string> master;           // the recurring component, between BEGIN and END
  std::vector<std::string> exception;        // a moved occurrence of it, between BEGIN and END
  double move;                               // days the start moves
  std::map<std::string, std::string> moved;  // lines and what they become
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter
// in failure output, so a failing case shows its name instead of a dump of its bytes.
void PrintTo(const SeriesCase& c, std::ostream* os) {
  *os << c.name;
}

// An empty body still yields a BEGIN and END pair, which is why Resource tests exception for
// emptiness before wrapping it.
std::vector<std::string> Component(const std::vector<std::string>& body) {
  std::vector<std::string> lines{"BEGIN:VEVENT"};
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back("END:VEVENT");
  return lines;
}

// The resource holds BEGIN:VCALENDAR and VERSION, then the zone lines, the master, the exception
// if one is given, an unrelated series' moved occurrence and END:VCALENDAR. For LaterInTheDay that
// is 2 + 7 + 5 + 5 + 1 = 20 lines.
std::vector<std::string> Resource(const SeriesCase& c) {
  std::vector<std::string> lines{"BEGIN:VCALENDAR", "VERSION:2.0"};
  // Both arms of the conditional yield a vector, so an empty exception stays empty and adds no
  // lines.
  for (const auto& part :
       {c.zone, Component(c.master), c.exception.empty() ? c.exception : Component(c.exception),
        // Another series' moved occurrence is not this series' business.
        Component({"UID:other@example.com", "RECURRENCE-ID;TZID=Europe/Berlin:20240129T100000",
                   "DTSTART:20240129T090000Z"})}) {
    lines.insert(lines.end(), part.begin(), part.end());
  }
  lines.push_back("END:VCALENDAR");
  return lines;
}

class SeriesStart : public testing::TestWithParam<SeriesCase> {};

// Only SetStart runs between parsing and the check. The whole resource is compared, VTIMEZONE and
// the other UID's component included, so a line changed wrongly fails just as a mapped line left
// unchanged does.
TEST_P(SeriesStart, TakesItsExceptionsAlong) {
  ScopedTZ tz(kNorthern);
  const SeriesCase& c = GetParam();
  const std::vector<std::string> before = Resource(c);
  TCDEvent event(nullptr);
  event.Parse(Text(before));
  // The move is in days: kHour / 2 in InUTC is thirty minutes, taking 09:00Z to 09:30Z.
  event.SetStart(event.FStart + c.move);
  std::vector<std::string> expected = before;
  // Every line of the resource is looked up, not just the master's. A key therefore also matches
  // an equal line in the exception or the other series' component, and expects that line changed
  // too.
  for (std::string& line : expected) {
    const auto moved = c.moved.find(line);
    if (moved != c.moved.end()) line = moved->second;
  }
  EXPECT_EQ(Lines(event.FLines), expected);
}

// A Monday series from 15 January 2024, 10:00 in Berlin, for 20 occurrences, with 29 January
// cancelled. AllDaySwitchMovesNoException looks up element 4, the EXDATE line, by index.
const std::vector<std::string> kBerlinWeekly{
    "UID:weekly@example.com", "DTSTART;TZID=Europe/Berlin:20240115T100000", "DURATION:PT1H",
    "RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=20", "EXDATE;TZID=Europe/Berlin:20240129T100000"};
// The occurrence of Monday 22 January, moved to Tuesday 23 January at 14:00. No case maps its
// DTSTART, so the moved occurrence keeps its own time while its RECURRENCE-ID follows the series.
// Element 1 is that RECURRENCE-ID.
const std::vector<std::string> kBerlinMoved{"UID:weekly@example.com",
                                            "RECURRENCE-ID;TZID=Europe/Berlin:20240122T100000",
                                            "DTSTART;TZID=Europe/Berlin:20240123T140000"};

// Each case's name becomes its test name, so names must be unique and valid GoogleTest names. In
// AllDayUntilTheLastDay three days turn BYDAY=MO into TH and UNTIL 20240226 into 20240229. In
// UTCUntil a day and an hour take UNTIL 20240325T090000Z to 20240326T100000Z. LaterInTheDay moves
// within the day and leaves the RRULE line alone. In SingleEvent the EXDATE and RECURRENCE-ID, and
// in UnreadableException the malformed EXDATE, are absent from the map and so expected unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeriesStart,
    testing::Values(
        SeriesCase{"LaterInTheDay",
                   {},
                   kBerlinWeekly,
                   kBerlinMoved,
                   kHour,
                   {{"DTSTART;TZID=Europe/Berlin:20240115T100000",
                     "DTSTART;TZID=Europe/Berlin:20240115T110000"},
                    {"EXDATE;TZID=Europe/Berlin:20240129T100000",
                     "EXDATE;TZID=Europe/Berlin:20240129T110000"},
                    {"RECURRENCE-ID;TZID=Europe/Berlin:20240122T100000",
                     "RECURRENCE-ID;TZID=Europe/Berlin:20240122T110000"}}},
        SeriesCase{"AWeekLater",
                   {},
                   kBerlinWeekly,
                   kBerlinMoved,
                   7,
                   {{"DTSTART;TZID=Europe/Berlin:20240115T100000",
                     "DTSTART;TZID=Europe/Berlin:20240122T100000"},
                    {"EXDATE;TZID=Europe/Berlin:20240129T100000",
                     "EXDATE;TZID=Europe/Berlin:20240205T100000"},
                    {"RECURRENCE-ID;TZID=Europe/Berlin:20240122T100000",
                     "RECURRENCE-ID;TZID=Europe/Berlin:20240129T100000"}}},
        // Mondays become Tuesdays, with the cancelled and the moved occurrence.
        SeriesCase{"OnMondaysMovedToTuesdays",
                   {},
                   kBerlinWeekly,
                   kBerlinMoved,
                   1,
                   {{"DTSTART;TZID=Europe/Berlin:20240115T100000",
                     "DTSTART;TZID=Europe/Berlin:20240116T100000"},
                    {"RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=20", "RRULE:FREQ=WEEKLY;BYDAY=TU;COUNT=20"},
                    {"EXDATE;TZID=Europe/Berlin:20240129T100000",
                     "EXDATE;TZID=Europe/Berlin:20240130T100000"},
                    {"RECURRENCE-ID;TZID=Europe/Berlin:20240122T100000",
                     "RECURRENCE-ID;TZID=Europe/Berlin:20240123T100000"}}},
        SeriesCase{"AllDayUntilTheLastDay",
                   {},
                   {"UID:weekly@example.com", "DTSTART;VALUE=DATE:20240115",
                    "RRULE:FREQ=WEEKLY;BYDAY=MO;UNTIL=20240226", "EXDATE;VALUE=DATE:20240129"},
                   {},
                   3,
                   {{"DTSTART;VALUE=DATE:20240115", "DTSTART;VALUE=DATE:20240118"},
                    {"RRULE:FREQ=WEEKLY;BYDAY=MO;UNTIL=20240226",
                     "RRULE:FREQ=WEEKLY;BYDAY=TH;UNTIL=20240229"},
                    {"EXDATE;VALUE=DATE:20240129", "EXDATE;VALUE=DATE:20240201"}}},
        // UNTIL is written in UTC; 10:00 in Berlin on 25 March is 09:00 UTC.
        SeriesCase{"UTCUntil",
                   {},
                   {"UID:weekly@example.com", "DTSTART;TZID=Europe/Berlin:20240115T100000",
                    "RRULE:FREQ=WEEKLY;UNTIL=20240325T090000Z;BYDAY=MO"},
                   {},
                   1 + kHour,
                   {{"DTSTART;TZID=Europe/Berlin:20240115T100000",
                     "DTSTART;TZID=Europe/Berlin:20240116T110000"},
                    {"RRULE:FREQ=WEEKLY;UNTIL=20240325T090000Z;BYDAY=MO",
                     "RRULE:FREQ=WEEKLY;UNTIL=20240326T100000Z;BYDAY=TU"}}},
        // The occurrence of 1 April lies in summer time: 10:00 there is 08:00 UTC.
        SeriesCase{"UTCExceptionAcrossTheChangeToSummerTime",
                   {},
                   {"UID:weekly@example.com", "DTSTART;TZID=Europe/Berlin:20240318T100000",
                    "RRULE:FREQ=WEEKLY", "EXDATE:20240401T080000Z"},
                   {"UID:weekly@example.com", "RECURRENCE-ID:20240408T080000Z",
                    "DTSTART:20240408T150000Z"},
                   kHour,
                   {{"DTSTART;TZID=Europe/Berlin:20240318T100000",
                     "DTSTART;TZID=Europe/Berlin:20240318T110000"},
                    {"EXDATE:20240401T080000Z", "EXDATE:20240401T090000Z"},
                    {"RECURRENCE-ID:20240408T080000Z", "RECURRENCE-ID:20240408T090000Z"}}},
        SeriesCase{"AllDay",
                   {},
                   {"UID:weekly@example.com", "DTSTART;VALUE=DATE:20240115", "DURATION:P1D",
                    "RRULE:FREQ=WEEKLY", "EXDATE;VALUE=DATE:20240129,20240205"},
                   {"UID:weekly@example.com", "RECURRENCE-ID;VALUE=DATE:20240122",
                    "DTSTART;VALUE=DATE:20240123"},
                   2,
                   {{"DTSTART;VALUE=DATE:20240115", "DTSTART;VALUE=DATE:20240117"},
                    {"EXDATE;VALUE=DATE:20240129,20240205", "EXDATE;VALUE=DATE:20240131,20240207"},
                    {"RECURRENCE-ID;VALUE=DATE:20240122", "RECURRENCE-ID;VALUE=DATE:20240124"}}},
        SeriesCase{"InUTC",
                   {},
                   {"UID:weekly@example.com", "DTSTART:20240115T090000Z", "RRULE:FREQ=WEEKLY",
                    "EXDATE:20240129T090000Z,20240205T090000Z", "EXDATE:20240212T090000Z"},
                   {},
                   kHour / 2,
                   {{"DTSTART:20240115T090000Z", "DTSTART:20240115T093000Z"},
                    {"EXDATE:20240129T090000Z,20240205T090000Z",
                     "EXDATE:20240129T093000Z,20240205T093000Z"},
                    {"EXDATE:20240212T090000Z", "EXDATE:20240212T093000Z"}}},
        // The zone of the resource's own VTIMEZONE; 11 March lies after the US change.
        SeriesCase{"InTheResourcesZone",
                   kEasternZone,
                   {"UID:weekly@example.com", "DTSTART;" + kEastern + ":20240304T100000",
                    "RRULE:FREQ=WEEKLY", "EXDATE;" + kEastern + ":20240311T100000"},
                   {},
                   1,
                   {{"DTSTART;" + kEastern + ":20240304T100000",
                     "DTSTART;" + kEastern + ":20240305T100000"},
                    {"EXDATE;" + kEastern + ":20240311T100000",
                     "EXDATE;" + kEastern + ":20240312T100000"}}},
        // The dates of the list move too, periods with their ends.
        SeriesCase{
            "OnADateList",
            {},
            {"UID:weekly@example.com", "DTSTART:20240115T090000Z",
             "RDATE:20240120T090000Z,20240127T090000Z", "EXDATE:20240120T090000Z",
             "RDATE;VALUE=PERIOD:20240201T090000Z/PT1H,20240202T090000Z/20240202T100000Z"},
            {"UID:weekly@example.com", "RECURRENCE-ID:20240127T090000Z"},
            1,
            {{"DTSTART:20240115T090000Z", "DTSTART:20240116T090000Z"},
             {"RDATE:20240120T090000Z,20240127T090000Z", "RDATE:20240121T090000Z,20240128T090000Z"},
             {"EXDATE:20240120T090000Z", "EXDATE:20240121T090000Z"},
             {"RDATE;VALUE=PERIOD:20240201T090000Z/PT1H,20240202T090000Z/20240202T100000Z",
              "RDATE;VALUE=PERIOD:20240202T090000Z/PT1H,20240203T090000Z/20240203T100000Z"},
             {"RECURRENCE-ID:20240127T090000Z", "RECURRENCE-ID:20240128T090000Z"}}},
        // Without RRULE or RDATE there is no series to keep together.
        SeriesCase{
            "SingleEvent",
            {},
            {"UID:weekly@example.com", "DTSTART:20240115T090000Z", "EXDATE:20240122T090000Z"},
            {"UID:weekly@example.com", "RECURRENCE-ID:20240122T090000Z"},
            1,
            {{"DTSTART:20240115T090000Z", "DTSTART:20240116T090000Z"}}},
        // A value that does not read is left as it is.
        SeriesCase{"UnreadableException",
                   {},
                   {"UID:weekly@example.com", "DTSTART:20240115T090000Z", "RRULE:FREQ=DAILY",
                    "EXDATE:2024XX20T090000Z", "EXDATE:20240120T090000Z"},
                   {},
                   1,
                   {{"DTSTART:20240115T090000Z", "DTSTART:20240116T090000Z"},
                    {"EXDATE:20240120T090000Z", "EXDATE:20240121T090000Z"}}}),
    [](const auto& info) { return info.param.name; });

// Switching all-day on or off changes the form of the start, not its place in
// the series: nothing else moves.
TEST(SeriesStart, AllDaySwitchMovesNoException) {
  ScopedTZ tz(kNorthern);
  // Only Resource(c) is used; the empty name, zero move and empty map go unread.
  const SeriesCase c{"", {}, kBerlinWeekly, kBerlinMoved, 0, {}};
  TCDEvent event(nullptr);
  event.Parse(Text(Resource(c)));
  // Switching to all-day rewrites the start's form. The checks below ask only that the series'
  // EXDATE and the exception's RECURRENCE-ID remain verbatim, not how DTSTART now reads.
  event.SetAllDay(true);
  const std::vector<std::string> lines = Lines(event.FLines);
  EXPECT_NE(std::find(lines.begin(), lines.end(), kBerlinWeekly[4]), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), kBerlinMoved[1]), lines.end());
}

// BYMONTHDAY=31 moved by a day would name other days: the setters refuse,
// changing nothing, with the sentence the editors show; a move within the day stands.
TEST(SeriesStart, RuleThatCannotMoveChangesNothing) {
  ScopedTZ tz(kNorthern);
  // A monthly rule on the 31st, starting 31 January 2024 at 09:00Z; a start one day later would
  // fall on 1 February.
  const std::vector<std::string> lines{"UID:m@example.com", "DTSTART:20240131T090000Z",
                                       "RRULE:FREQ=MONTHLY;BYMONTHDAY=31",
                                       "EXDATE:20240331T090000Z"};
  TCDEvent event(nullptr);
  event.Parse(Text(Wrapped("VEVENT", lines)));
  const std::string before = event.GetText();
  const TDateTime start = event.FStart, end = event.FEnd;
  // SeriesMoveProblem takes the prospective start and returns the refusal sentence, or an empty
  // string when the move can stand, as the one-hour check further down shows.
  const std::string problem = event.SeriesMoveProblem(start + 1);
  // rfind with position 0 can only match at the front, so this is a starts-with test; the text
  // after the fixed prefix is left open.
  EXPECT_EQ(problem.rfind("The series cannot move by 1 day: ", 0), 0u) << problem;
  // SetStart must throw ECalDAVSeriesMove carrying the same sentence. If it returns instead,
  // ADD_FAILURE records a failure and the test goes on to check that nothing changed.
  try {
    event.SetStart(start + 1);
    ADD_FAILURE() << "the move was made";
  } catch (const ECalDAVSeriesMove& e) {
    EXPECT_EQ(e.what(), problem);
  }
  // A refused move must leave the text, FStart and FEnd exactly as they were before the call.
  EXPECT_EQ(event.GetText(), before);
  EXPECT_EQ(event.FStart, start);
  EXPECT_EQ(event.FEnd, end);

  // One hour later still falls on the 31st, so the problem text is empty and the move is made:
  // 09:00Z becomes 10:00Z in the component's second line.
  EXPECT_EQ(event.SeriesMoveProblem(start + kHour), "");
  event.SetStart(start + kHour);
  EXPECT_EQ(Body(event)[1], "DTSTART:20240131T100000Z");

  // A task with the same lines is refused too: two days earlier is 29 January, which BYMONTHDAY=31
  // does not name. Its body must stay exactly as given.
  TCDTask task(nullptr);
  task.Parse(Text(Wrapped("VTODO", lines)));
  EXPECT_THROW(task.SetStart(task.FStart - 2), ECalDAVSeriesMove);
  EXPECT_EQ(Body(task), lines);
}

TEST(SeriesStart, TaskTakesItsExceptionsAlong) {
  ScopedTZ tz(kNorthern);
  TCDTask task(nullptr);
  task.Parse(Text(Wrapped("VTODO", {"UID:t@example.com", "DTSTART:20240115T090000Z",
                                    "RRULE:FREQ=DAILY", "EXDATE:20240117T090000Z"})));
  // As with events, an hour's move takes the task's EXDATE along: 17 January 09:00Z becomes
  // 10:00Z, and the DAILY rule stays as written.
  task.SetStart(task.FStart + kHour);
  EXPECT_EQ(Body(task), (std::vector<std::string>{"UID:t@example.com", "DTSTART:20240115T100000Z",
                                                  "RRULE:FREQ=DAILY", "EXDATE:20240117T100000Z"}));
}

}  // namespace
