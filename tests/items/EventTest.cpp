// The event: template, parse with the all-day rule and the end from the text,
// and the start, end and all-day setters.
#include "ItemText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Dates.h"
#include "ScopedEnv.h"

using namespace CalDAV;
using testing::ElementsAre;

namespace {

// Wraps the body lines in a whole calendar text and parses it, so each case starts from exactly
// its lines and not from the constructor's template. The pointer is const but the event is not, so
// the setter tests can still call into it.
std::unique_ptr<TCDEvent> ParsedEvent(const std::vector<std::string>& body) {
  auto event = std::make_unique<TCDEvent>(nullptr);
  event->Parse(Text(Wrapped("VEVENT", body)));
  return event;
}

TEST(EventTemplate, StartsAtTheCurrentHourAndLastsOneHour) {
  ScopedTZ zone(kNorthern);
  const TDateTime before = Now();
  TCDEvent event(nullptr);
  const TDateTime after = Now();
  // Rounds the start to the nearest 1/24 of a day. Equality with the unrounded value proves the
  // start lies on a whole hour: 10:00 passes, 10:07 would not.
  const TDateTime hour = std::trunc(event.FStart * 24 + 0.5) / 24;
  EXPECT_DOUBLE_EQ(event.FStart, hour);
  // The start may not fall before the hour in which construction began (1e-9 absorbs division
  // error) nor after the moment it ended, which pins it to the current local hour.
  EXPECT_GE(event.FStart, std::floor(before * 24) / 24 - 1e-9);
  EXPECT_LE(event.FStart, after);
  // One hour is 1/24 of a day, computed the same way so the comparison can be exact.
  EXPECT_DOUBLE_EQ(event.FEnd, (event.FStart * 24 + 1) / 24);
  EXPECT_FALSE(event.FAllDay);
  // The template holds the calendar header and then the event: its dates written by the same
  // formatter the test uses, its UID and sequence zero.
  EXPECT_THAT(Lines(event.FLines),
              ElementsAre("BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//caldav-client//EN",
                          "CALSCALE:GREGORIAN", "BEGIN:VEVENT",
                          "DTSTART:" + FormatDateTimeValue(event.FStart),
                          "DTEND:" + FormatDateTimeValue(event.FEnd), "UID:" + event.FUID,
                          "SEQUENCE:0", "END:VEVENT", "END:VCALENDAR"));
  // Counting from zero, BEGIN:VEVENT is the fifth template line, so the component index points at
  // the component's begin line.
  EXPECT_EQ(event.FCompIndex, 4);
}

// The all-day rule and the end of the event, from the lines of the component.
struct DatesCase {
  std::string name;
  // The component's own lines, without the calendar wrapper.
  std::vector<std::string> body;
  bool allDay;
  TDateTime start, end;
};

void PrintTo(const DatesCase& c, std::ostream* os) {
  *os << c.name;
}

class EventDates : public testing::TestWithParam<DatesCase> {};

// The end is compared with a tolerance because it can come from a start plus a parsed duration, a
// sum of day fractions.
TEST_P(EventDates, ComeFromTheText) {
  // Expected times are local; in this zone 09:00Z reads as 10:00 in January, as the
  // TimedStartAlone case shows.
  ScopedTZ zone(kNorthern);
  const auto event = ParsedEvent(GetParam().body);
  EXPECT_EQ(event->FAllDay, GetParam().allDay);
  EXPECT_DOUBLE_EQ(event->FStart, GetParam().start);
  EXPECT_NEAR(event->FEnd, GetParam().end, 1e-9);
}

// The event is all-day only when DTSTART carries VALUE=DATE, in any letter case, and the end is
// not a timed value; bare date digits or a timed end keep it timed. A lone date start ends the
// next day and a lone timed start ends at itself. DURATION is added whether it comes before or
// after DTSTART, and dates inside a nested VALARM are skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventDates,
    testing::Values(DatesCase{"DateStartAndEnd",
                              {"DTSTART;VALUE=DATE:20240115", "DTEND;VALUE=DATE:20240116"},
                              true,
                              At(2024, 1, 15),
                              At(2024, 1, 16)},
                    DatesCase{"DateStartAlone",
                              {"DTSTART;VALUE=DATE:20240115"},
                              true,
                              At(2024, 1, 15),
                              At(2024, 1, 16)},
                    DatesCase{"DateStartWithDuration",
                              {"DURATION:P2D", "DTSTART;value=date:20240115"},
                              true,
                              At(2024, 1, 15),
                              At(2024, 1, 17)},
                    DatesCase{"DateStartTimedEnd",
                              {"DTSTART;VALUE=DATE:20240115", "DTEND:20240115T120000"},
                              false,
                              At(2024, 1, 15),
                              At(2024, 1, 15, 12)},
                    DatesCase{"TimedStartDateEnd",
                              {"DTSTART:20240115T100000", "DTEND;VALUE=DATE:20240116"},
                              false,
                              At(2024, 1, 15, 10),
                              At(2024, 1, 16)},
                    DatesCase{"DateDigitsWithoutValueDate",
                              {"DTSTART:20240115", "DTEND:20240116"},
                              false,
                              At(2024, 1, 15),
                              At(2024, 1, 16)},
                    DatesCase{"ValueDateTime",
                              {"DTSTART;VALUE=DATE-TIME:20240115T100000",
                               "DTEND;VALUE=DATE-TIME:20240115T110000"},
                              false,
                              At(2024, 1, 15, 10),
                              At(2024, 1, 15, 11)},
                    DatesCase{"TimedWithDuration",
                              {"DTSTART;TZID=Europe/Berlin:20240115T100000", "DURATION:PT1H30M"},
                              false,
                              At(2024, 1, 15, 10),
                              At(2024, 1, 15, 11, 30)},
                    DatesCase{"TimedStartAlone",
                              {"DTSTART:20240115T090000Z"},
                              false,
                              At(2024, 1, 15, 10),
                              At(2024, 1, 15, 10)},
                    DatesCase{"NoDates", {"SUMMARY:x"}, false, 0, 0},
                    DatesCase{
                        "DatesOfOtherComponentsIgnored",
                        {"DTSTART:20240115T100000", "BEGIN:VALARM", "DTSTART;VALUE=DATE:20240101",
                         "DTEND;VALUE=DATE:20240102", "END:VALARM"},
                        false,
                        At(2024, 1, 15, 10),
                        At(2024, 1, 15, 10)}),
    [](const auto& info) { return info.param.name; });

// A setter call on a parsed event and the lines of the component afterwards.
struct SetterCase {
  std::string name;
  std::vector<std::string> body;
  // Runs the setters under test on the parsed event.
  std::function<void(TCDEvent&)> call;
  // The component's lines expected afterwards, in order.
  std::vector<std::string> after;
  bool allDay;
  TDateTime start, end;
};

void PrintTo(const SetterCase& c, std::ostream* os) {
  *os << c.name;
}

// Among the cases below: switching all-day on with no DTEND inserts one right after the begin
// line. A new end replaces DURATION with a UTC DTEND, while a new start keeps the TZID and the
// duration. An end set to its own value stays even when it lies before, or on the same day as, the
// start.
class EventSetters : public testing::TestWithParam<SetterCase> {};

// Lines and fields are both checked, so a setter that moves a field but writes a wrong line, or
// none, fails here.
TEST_P(EventSetters, WriteTheirLines) {
  ScopedTZ zone(kNorthern);
  const SetterCase& c = GetParam();
  const auto event = ParsedEvent(c.body);
  c.call(*event);
  EXPECT_EQ(Body(*event), c.after);
  EXPECT_EQ(event->FAllDay, c.allDay);
  EXPECT_NEAR(event->FStart, c.start, 1e-9);
  EXPECT_NEAR(event->FEnd, c.end, 1e-9);
}

// 09:00Z to 10:00Z, which is 10:00 to 11:00 local, with a trailing line the setters must leave in
// place.
const std::vector<std::string> Timed{"DTSTART:20240115T090000Z", "DTEND:20240115T100000Z",
                                     "SUMMARY:x"};
// The two whole days 15 and 16 January; the DTEND date is the exclusive day after.
const std::vector<std::string> AllDay{"DTSTART;VALUE=DATE:20240115", "DTEND;VALUE=DATE:20240117"};
// A start in a named zone whose end comes only from DURATION.
const std::vector<std::string> Zoned{"DTSTART;TZID=Europe/Berlin:20240115T100000", "DURATION:PT1H"};

// A timed end before the start is raised to the start, and a start after the end drags the end to
// the same moment rather than keeping the length. Times are written in UTC, so the raised end
// reads 09:00Z. All-day values are cut to their day, and an end not after the start becomes the
// day after: moving a 15–17 event's start to 17 January 15:00 gives 17 to 18. Switching all-day
// off writes local midnights, here 23:00Z of the day before.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventSetters,
    testing::Values(
        SetterCase{"TimedEndBeforeStartTakesTheStart",
                   Timed,
                   [](TCDEvent& e) { e.SetEnd(At(2024, 1, 15, 8)); },
                   {"DTSTART:20240115T090000Z", "DTEND:20240115T090000Z", "SUMMARY:x"},
                   false,
                   At(2024, 1, 15, 10),
                   At(2024, 1, 15, 10)},
        SetterCase{"TimedStartAfterEndMovesTheEnd",
                   Timed,
                   [](TCDEvent& e) { e.SetStart(At(2024, 1, 16, 12)); },
                   {"DTSTART:20240116T110000Z", "DTEND:20240116T110000Z", "SUMMARY:x"},
                   false,
                   At(2024, 1, 16, 12),
                   At(2024, 1, 16, 12)},
        SetterCase{"TimedEndEqualToStartStands",
                   Timed,
                   [](TCDEvent& e) { e.SetEnd(e.FStart); },
                   {"DTSTART:20240115T090000Z", "DTEND:20240115T090000Z", "SUMMARY:x"},
                   false,
                   At(2024, 1, 15, 10),
                   At(2024, 1, 15, 10)},
        SetterCase{"AllDayEndOnTheStartsDayTakesTheDayAfter",
                   AllDay,
                   [](TCDEvent& e) { e.SetEnd(At(2024, 1, 15, 18)); },
                   {"DTSTART;VALUE=DATE:20240115", "DTEND;VALUE=DATE:20240116"},
                   true,
                   At(2024, 1, 15),
                   At(2024, 1, 16)},
        SetterCase{"AllDayStartDropsTheTimeAndPushesTheEnd",
                   AllDay,
                   [](TCDEvent& e) { e.SetStart(At(2024, 1, 17, 15)); },
                   {"DTSTART;VALUE=DATE:20240117", "DTEND;VALUE=DATE:20240118"},
                   true,
                   At(2024, 1, 17),
                   At(2024, 1, 18)},
        SetterCase{"SwitchedOnWithinADay",
                   Timed,
                   [](TCDEvent& e) { e.SetAllDay(true); },
                   {"DTSTART;VALUE=DATE:20240115", "DTEND;VALUE=DATE:20240116", "SUMMARY:x"},
                   true,
                   At(2024, 1, 15),
                   At(2024, 1, 16)},
        SetterCase{"SwitchedOnOverDays",
                   {"DTSTART:20240115T090000Z", "DTEND:20240117T080000Z"},
                   [](TCDEvent& e) { e.SetAllDay(true); },
                   {"DTSTART;VALUE=DATE:20240115", "DTEND;VALUE=DATE:20240117"},
                   true,
                   At(2024, 1, 15),
                   At(2024, 1, 17)},
        // Before 1899 the value of a time of day is negative; its day stays its day.
        SetterCase{"SwitchedOnBefore1899KeepsTheDays",
                   {"DTSTART:18500101T090000Z", "DTEND:18500102T080000Z"},
                   [](TCDEvent& e) { e.SetAllDay(true); },
                   {"DTSTART;VALUE=DATE:18500101", "DTEND;VALUE=DATE:18500102"},
                   true,
                   At(1850, 1, 1),
                   At(1850, 1, 2)},
        SetterCase{"AllDayStartBefore1899DropsTheTime",
                   {"DTSTART;VALUE=DATE:18500101", "DTEND;VALUE=DATE:18500103"},
                   [](TCDEvent& e) { e.SetStart(At(1850, 1, 2, 15)); },
                   {"DTSTART;VALUE=DATE:18500102", "DTEND;VALUE=DATE:18500103"},
                   true,
                   At(1850, 1, 2),
                   At(1850, 1, 3)},
        SetterCase{"SwitchedOff",
                   AllDay,
                   [](TCDEvent& e) { e.SetAllDay(false); },
                   {"DTSTART:20240114T230000Z", "DTEND:20240116T230000Z"},
                   false,
                   At(2024, 1, 15),
                   At(2024, 1, 17)},
        SetterCase{"SwitchedOnWithoutEndLineWritesOne",
                   {"DTSTART:20240115T090000Z"},
                   [](TCDEvent& e) { e.SetAllDay(true); },
                   {"DTEND;VALUE=DATE:20240116", "DTSTART;VALUE=DATE:20240115"},
                   true,
                   At(2024, 1, 15),
                   At(2024, 1, 16)},
        SetterCase{"SwitchToTheSameStateChangesNothing", AllDay,
                   [](TCDEvent& e) { e.SetAllDay(true); }, AllDay, true, At(2024, 1, 15),
                   At(2024, 1, 17)},
        SetterCase{"OwnDatesChangeNoLine", Zoned,
                   [](TCDEvent& e) {
                     // Handing each setter its own current value must leave every line as parsed,
                     // TZID parameter and DURATION line included.
                     e.SetAllDay(e.FAllDay);
                     e.SetStart(e.FStart);
                     e.SetEnd(e.FEnd);
                   },
                   Zoned, false, At(2024, 1, 15, 10), At(2024, 1, 15, 11)},
        SetterCase{"NewEndReplacesTheDuration",
                   Zoned,
                   [](TCDEvent& e) { e.SetEnd(At(2024, 1, 15, 12)); },
                   {"DTSTART;TZID=Europe/Berlin:20240115T100000", "DTEND:20240115T110000Z"},
                   false,
                   At(2024, 1, 15, 10),
                   At(2024, 1, 15, 12)},
        SetterCase{"NewStartKeepsTheDurationAndTheZone",
                   Zoned,
                   [](TCDEvent& e) { e.SetStart(At(2024, 1, 15, 14)); },
                   {"DTSTART;TZID=Europe/Berlin:20240115T140000", "DURATION:PT1H"},
                   false,
                   At(2024, 1, 15, 14),
                   At(2024, 1, 15, 15)},
        SetterCase{"NewStartWithoutEndLineMovesTheImpliedEnd",
                   {"DTSTART;VALUE=DATE:20240115"},
                   [](TCDEvent& e) { e.SetStart(At(2024, 1, 20)); },
                   {"DTSTART;VALUE=DATE:20240120"},
                   true,
                   At(2024, 1, 20),
                   At(2024, 1, 21)},
        SetterCase{"HeldEndBeforeTheStartStays",
                   {"DTSTART:20240115T090000Z", "DTEND;TZID=Europe/Berlin:20240115T080000"},
                   [](TCDEvent& e) { e.SetEnd(e.FEnd); },
                   {"DTSTART:20240115T090000Z", "DTEND;TZID=Europe/Berlin:20240115T080000"},
                   false,
                   At(2024, 1, 15, 10),
                   At(2024, 1, 15, 8)},
        SetterCase{"HeldAllDayEndOnTheStartsDayStays",
                   {"DTSTART;VALUE=DATE:20240115", "DTEND;VALUE=DATE:20240115"},
                   [](TCDEvent& e) { e.SetEnd(e.FEnd); },
                   {"DTSTART;VALUE=DATE:20240115", "DTEND;VALUE=DATE:20240115"},
                   true,
                   At(2024, 1, 15),
                   At(2024, 1, 15)},
        SetterCase{"HeldAllDayEndWithinTheDayStays",
                   {"DTSTART;VALUE=DATE:20240115", "DURATION:PT5H"},
                   [](TCDEvent& e) { e.SetEnd(e.FEnd); },
                   {"DTSTART;VALUE=DATE:20240115", "DURATION:PT5H"},
                   true,
                   At(2024, 1, 15),
                   At(2024, 1, 15, 5)},
        SetterCase{"EndAndDurationBothPresentKeepOnlyTheEnd",
                   {"DTSTART:20240115T090000Z", "DURATION:PT1H", "DTEND:20240115T100000Z"},
                   [](TCDEvent& e) { e.SetEnd(At(2024, 1, 15, 13)); },
                   {"DTSTART:20240115T090000Z", "DTEND:20240115T120000Z"},
                   false,
                   At(2024, 1, 15, 10),
                   At(2024, 1, 15, 13)}),
    [](const auto& info) { return info.param.name; });

// Parsing discards what the constructor set. The template's dates give way to the parsed start, a
// timed event with no end line ends at its start, and a reminder added beforehand is gone.
TEST(EventParse, ReplacesTheConstructorsDatesAndReminders) {
  ScopedTZ zone(kNorthern);
  TCDEvent event(nullptr);
  event.AddReminder({15, 0, 0});
  event.Parse(Text(Wrapped("VEVENT", {"DTSTART:20240115T100000"})));
  EXPECT_DOUBLE_EQ(event.FStart, At(2024, 1, 15, 10));
  EXPECT_DOUBLE_EQ(event.FEnd, At(2024, 1, 15, 10));
  EXPECT_EQ(event.ReminderCount(), 0);
}

// A text that stops at the component's begin line still parses, leaving the start zero. A setter
// then fails: the two-line list has no index 2, the place after the begin line, and raises its
// out-of-bounds error.
TEST(EventParse, ComponentCutOffAfterItsBeginLineParsesAndSettersFail) {
  TCDEvent event(nullptr);
  event.Parse("BEGIN:VCALENDAR\r\nBEGIN:VEVENT");
  EXPECT_EQ(event.FStart, 0);
  try {
    event.SetStart(At(2024, 1, 15));
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (2)");
  }
}

}  // namespace
