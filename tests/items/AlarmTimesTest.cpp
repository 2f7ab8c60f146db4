// When reminders fall due: triggers of every form against moments worked out
// by hand in the local zone, UTC+1 in winter and UTC+2 from 29 March 2026 02:00
// to 25 October 2026 03:00.
#include "ItemText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Dates.h"

using namespace CalDAV;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// One parameterised case. The test wraps and parses the component lines in `body`. `expected`
// lists the alarm moments earliest first, since SeveralSorted gives them out of input order. An
// empty list means no alarm is due in the range.
struct AlarmCase {
  const char* name;
  const char* component;  // VEVENT or VTODO
  std::vector<std::string> body;
  std::vector<TDateTime> expected;  // local time
};

// Lets gtest print a failing case by its name instead of by its fields.
void PrintTo(const AlarmCase& c, std::ostream* os) {
  *os << c.name;
}

// Puts one alarm's lines between its BEGIN and END lines; `lines` is taken by value so the copy
// can be edited in place.
std::vector<std::string> Alarm(std::vector<std::string> lines) {
  lines.insert(lines.begin(), "BEGIN:VALARM");
  lines.push_back("END:VALARM");
  return lines;
}

// Concatenates the parts in order, so alarms and extra properties can follow a component's own
// lines.
std::vector<std::string> Joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> lines;
  for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

// An event at 10:00 local on Monday 5 January 2026 lasting an hour, with `alarms` inside it.
std::vector<std::string> Monday(const std::vector<std::string>& alarms) {
  // 09:00Z is 10:00 local in winter, so a trigger of -PT15M lands at 09:45 local, as BeforeStart
  // expects.
  return Joined(
      {{"UID:a@example.com", "DTSTART:20260105T090000Z", "DTEND:20260105T100000Z"}, alarms});
}

// Collects the moment of every alarm found from 1 December 2025 to 1 January 2027, wide enough for
// every case, in the order Alarms gives them.
std::vector<TDateTime> Moments(const TCDCalendar& calendar) {
  std::vector<TDateTime> moments;
  for (const TCDAlarm& alarm : calendar.Alarms(At(2025, 12, 1), At(2027, 1, 1)))
    moments.push_back(alarm.At);
  return moments;
}

// Runs each Triggers case as its own test, named by the case.
class AlarmMoments : public testing::TestWithParam<AlarmCase> {};

TEST_P(AlarmMoments, AreThoseWorkedOutByHand) {
  // Sets the zone the expected moments were worked out in, and has the local zone checked again,
  // before any time is parsed or compared.
  ScopedTZ zone(kNorthern);
  RecheckLocalTimeZone();
  TCDCalendar calendar;
  const AlarmCase& c = GetParam();
  // A VTODO case is added as a task and any other as an event, so each component is read by its
  // own item type.
  TCDItem* item = std::string(c.component) == "VTODO" ? static_cast<TCDItem*>(calendar.AddTask())
                                                      : calendar.AddEvent();
  item->Parse(Text(Wrapped(c.component, c.body)));
  // ElementsAreArray compares in order, so the moments must be right and sorted. In
  // LastAckOfComponent, for instance, X-MOZ-LASTACK 08:50Z is 09:50 local: it drops the 09:45
  // alarm and keeps the one at 10:05.
  EXPECT_THAT(Moments(calendar), ElementsAreArray(c.expected));
}

// In SeveralSorted only the AUDIO, EMAIL and ACTION-less alarms give moments (4 January 10:00,
// 09:55, 09:57), while NONE and PROCEDURE give none. In DayBeforeAcrossDaylightChange, 10:00 on 29
// March is 08:00Z. So -PT24H gives 08:00Z on 28 March, 09:00 winter time, while -P1D keeps the
// wall clock at 10:00. In TaskWithoutStartCountsFromDue, the due 16:00Z is 17:00 local, and ten
// minutes before gives 16:50. In AcknowledgedBetweenRepetitions, the acknowledgement at 09:35
// local drops only the 09:30 moment.
INSTANTIATE_TEST_SUITE_P(
    Triggers, AlarmMoments,
    testing::Values(
        AlarmCase{"BeforeStart",
                  "VEVENT",
                  Monday(Alarm({"ACTION:DISPLAY", "TRIGGER:-PT15M"})),
                  {At(2026, 1, 5, 9, 45)}},
        AlarmCase{"AfterStart",
                  "VEVENT",
                  Monday(Alarm({"ACTION:DISPLAY", "TRIGGER;RELATED=START:PT10M"})),
                  {At(2026, 1, 5, 10, 10)}},
        AlarmCase{"BeforeEnd",
                  "VEVENT",
                  Monday(Alarm({"ACTION:DISPLAY", "TRIGGER;RELATED=END:-PT5M"})),
                  {At(2026, 1, 5, 10, 55)}},
        AlarmCase{"EndOfDuration",
                  "VEVENT",
                  {"UID:d@example.com", "DTSTART:20260105T090000Z", "DURATION:PT2H", "BEGIN:VALARM",
                   "ACTION:DISPLAY", "TRIGGER;RELATED=END:PT0S", "END:VALARM"},
                  {At(2026, 1, 5, 12, 0)}},
        AlarmCase{"Absolute",
                  "VEVENT",
                  Monday(Alarm({"ACTION:DISPLAY", "TRIGGER;VALUE=DATE-TIME:20260104T170000Z"})),
                  {At(2026, 1, 4, 18, 0)}},
        AlarmCase{"Repeated",
                  "VEVENT",
                  Monday(Alarm({"ACTION:DISPLAY", "TRIGGER:-PT30M", "REPEAT:2", "DURATION:PT10M"})),
                  {At(2026, 1, 5, 9, 30), At(2026, 1, 5, 9, 40), At(2026, 1, 5, 9, 50)}},
        AlarmCase{"RepeatWithoutDurationOnce",
                  "VEVENT",
                  Monday(Alarm({"ACTION:DISPLAY", "TRIGGER:-PT30M", "REPEAT:3"})),
                  {At(2026, 1, 5, 9, 30)}},
        AlarmCase{"SeveralSorted",
                  "VEVENT",
                  Monday(Joined({Alarm({"ACTION:AUDIO", "TRIGGER:-PT5M"}),
                                 Alarm({"ACTION:EMAIL", "TRIGGER:-P1D"}),
                                 Alarm({"ACTION:NONE", "TRIGGER:-PT1M"}),
                                 Alarm({"ACTION:PROCEDURE", "TRIGGER:-PT2M"}),
                                 Alarm({"TRIGGER:-PT3M"})})),
                  {At(2026, 1, 4, 10, 0), At(2026, 1, 5, 9, 55), At(2026, 1, 5, 9, 57)}},
        // Across the change to daylight time a day is 23 hours of exact time.
        AlarmCase{"DayBeforeAcrossDaylightChange",
                  "VEVENT",
                  {"UID:z@example.com", "DTSTART;TZID=Europe/Berlin:20260329T100000",
                   "DTEND;TZID=Europe/Berlin:20260329T110000", "BEGIN:VALARM", "ACTION:DISPLAY",
                   "TRIGGER:-P1D", "END:VALARM", "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT24H",
                   "END:VALARM"},
                  {At(2026, 3, 28, 9, 0), At(2026, 3, 28, 10, 0)}},
        // Midnight of 30 March is 22:00 UTC; 24 hours before is 23:00 in winter time.
        AlarmCase{"AllDayFromLocalMidnight",
                  "VEVENT",
                  {"UID:w@example.com", "DTSTART;VALUE=DATE:20260330", "DTEND;VALUE=DATE:20260331",
                   "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT24H", "END:VALARM", "BEGIN:VALARM",
                   "ACTION:DISPLAY", "TRIGGER:-P1D", "END:VALARM"},
                  {At(2026, 3, 28, 23, 0), At(2026, 3, 29, 0, 0)}},
        AlarmCase{"TaskDue",
                  "VTODO",
                  {"UID:t@example.com", "DUE:20260105T160000Z", "BEGIN:VALARM", "ACTION:DISPLAY",
                   "TRIGGER;RELATED=END:-PT1H", "END:VALARM"},
                  {At(2026, 1, 5, 16, 0)}},
        AlarmCase{"TaskStartAndDue",
                  "VTODO",
                  {"UID:t@example.com", "DTSTART:20260105T080000Z", "DUE:20260105T160000Z",
                   "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:PT0S", "END:VALARM", "BEGIN:VALARM",
                   "ACTION:DISPLAY", "TRIGGER;RELATED=END:PT0S", "END:VALARM"},
                  {At(2026, 1, 5, 9, 0), At(2026, 1, 5, 17, 0)}},
        AlarmCase{"TaskWithoutStartCountsFromDue",
                  "VTODO",
                  {"UID:t@example.com", "DUE:20260105T160000Z", "BEGIN:VALARM", "ACTION:DISPLAY",
                   "TRIGGER:-PT10M", "END:VALARM"},
                  {At(2026, 1, 5, 16, 50)}},
        AlarmCase{"TaskCompleted",
                  "VTODO",
                  {"UID:t@example.com", "DUE:20260105T160000Z", "STATUS:COMPLETED", "BEGIN:VALARM",
                   "ACTION:DISPLAY", "TRIGGER:-PT10M", "END:VALARM"},
                  {}},
        AlarmCase{
            "EventCancelled",
            "VEVENT",
            Joined({Monday(Alarm({"ACTION:DISPLAY", "TRIGGER:-PT15M"})), {"STATUS:CANCELLED"}}),
            {}},
        // RFC 9074: acknowledged at or after the alarm's moment, it is done.
        AlarmCase{
            "AcknowledgedAtItsMoment",
            "VEVENT",
            Monday(Alarm({"ACTION:DISPLAY", "TRIGGER:-PT15M", "ACKNOWLEDGED:20260105T084500Z"})),
            {}},
        AlarmCase{
            "AcknowledgedBeforeItsMoment",
            "VEVENT",
            Monday(Alarm({"ACTION:DISPLAY", "TRIGGER:-PT15M", "ACKNOWLEDGED:20260105T084400Z"})),
            {At(2026, 1, 5, 9, 45)}},
        AlarmCase{"AcknowledgedBetweenRepetitions",
                  "VEVENT",
                  Monday(Alarm({"ACTION:DISPLAY", "TRIGGER:-PT30M", "REPEAT:2", "DURATION:PT10M",
                                "ACKNOWLEDGED:20260105T083500Z"})),
                  {At(2026, 1, 5, 9, 40), At(2026, 1, 5, 9, 50)}},
        AlarmCase{"LastAckOfComponent",
                  "VEVENT",
                  Joined({Monday(Joined({Alarm({"ACTION:DISPLAY", "TRIGGER:-PT15M"}),
                                         Alarm({"ACTION:DISPLAY", "TRIGGER:PT5M"})})),
                          {"X-MOZ-LASTACK:20260105T085000Z"}}),
                  {At(2026, 1, 5, 10, 5)}},
        // A task, since the event's own reminder reading refuses such triggers at its parse.
        AlarmCase{"TriggerThatDoesNotRead",
                  "VTODO",
                  {"UID:t@example.com", "DUE:20260105T160000Z", "BEGIN:VALARM", "ACTION:DISPLAY",
                   "TRIGGER:-PTxM", "END:VALARM", "BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:soon",
                   "END:VALARM", "BEGIN:VALARM", "ACTION:DISPLAY", "END:VALARM"},
                  {}}),
    [](const testing::TestParamInfo<AlarmCase>& info) { return std::string(info.param.name); });

// Alarms takes a half-open range: an alarm at exactly its start is in, and one at exactly its end
// is out.
TEST(AlarmRange, TakesTheStartAndLeavesTheEnd) {
  ScopedTZ zone(kNorthern);
  RecheckLocalTimeZone();
  TCDCalendar calendar;
  calendar.AddEvent()->Parse(
      Text(Wrapped("VEVENT", Monday(Alarm({"ACTION:DISPLAY", "TRIGGER:-PT15M"})))));
  // The single alarm is due at 09:45, this range's first minute.
  EXPECT_EQ(calendar.Alarms(At(2026, 1, 5, 9, 45), At(2026, 1, 5, 9, 46)).size(), 1u);
  // Here 09:45 is the range's end, so nothing is found.
  EXPECT_TRUE(calendar.Alarms(At(2026, 1, 5, 9, 30), At(2026, 1, 5, 9, 45)).empty());
  // An alarm a week before an event far outside the range is still found.
  calendar.AddEvent()->Parse(Text(Wrapped(
      "VEVENT", Joined({{"UID:b@example.com", "DTSTART:20260301T090000Z", "DTEND:20260301T100000Z"},
                        Alarm({"ACTION:DISPLAY", "TRIGGER:-P1W"})}))));
  // The second event starts 1 March 09:00Z, 10:00 local. A week before is 22 February 10:00,
  // inside this one-day range although the event itself is not.
  const std::vector<TCDAlarm> week = calendar.Alarms(At(2026, 2, 22), At(2026, 2, 23));
  ASSERT_EQ(week.size(), 1u);
  // GetEvent(1) is the event added second; the found alarm names it as its item.
  EXPECT_EQ(week[0].Item, calendar.GetEvent(1));
  EXPECT_EQ(week[0].At, At(2026, 2, 22, 10, 0));
  // OccurrenceStart is the event's own start in local time, not the alarm's moment.
  EXPECT_EQ(week[0].OccurrenceStart, At(2026, 3, 1, 10, 0));
}

// A hostile REPEAT costs no more than the range holds.
TEST(AlarmRange, StepsOverRepetitionsBeforeTheRange) {
  ScopedTZ zone(kNorthern);
  RecheckLocalTimeZone();
  TCDCalendar calendar;
  calendar.AddEvent()->Parse(Text(Wrapped(
      "VEVENT",
      Monday(Alarm({"ACTION:DISPLAY", "TRIGGER:-PT1H", "REPEAT:2000000000", "DURATION:PT1M"})))));
  // Repetitions fall a minute apart from 09:00 on 5 January. 1 February 12:00 is 39060 minutes
  // later, far below the REPEAT count. So 12:00, 12:01 and 12:02 are in range, and 12:03, the open
  // end, is not.
  const std::vector<TCDAlarm> alarms =
      calendar.Alarms(At(2026, 2, 1, 12, 0), At(2026, 2, 1, 12, 3));
  std::vector<TDateTime> moments;
  for (const TCDAlarm& alarm : alarms) moments.push_back(alarm.At);
  EXPECT_THAT(moments,
              ElementsAre(At(2026, 2, 1, 12, 0), At(2026, 2, 1, 12, 1), At(2026, 2, 1, 12, 2)));
}

// An override carries alarms of its own; the other occurrences keep the series'.
TEST(SeriesAlarms, OverrideHasItsOwn) {
  ScopedTZ zone(kNorthern);
  RecheckLocalTimeZone();
  TCDEvent event(nullptr, TCDItem::TEmpty{});
  event.Parse(Text({"BEGIN:VCALENDAR",
                    "VERSION:2.0",
                    "BEGIN:VEVENT",
                    "UID:s@example.com",
                    "DTSTART:20260105T090000Z",
                    "DTEND:20260105T100000Z",
                    "RRULE:FREQ=WEEKLY",
                    "BEGIN:VALARM",
                    "ACTION:DISPLAY",
                    "TRIGGER:-PT15M",
                    "END:VALARM",
                    "END:VEVENT",
                    "BEGIN:VEVENT",
                    "UID:s@example.com",
                    "RECURRENCE-ID:20260119T090000Z",
                    "DTSTART:20260119T130000Z",
                    "DTEND:20260119T140000Z",
                    "BEGIN:VALARM",
                    "ACTION:DISPLAY",
                    "TRIGGER:-PT1H",
                    "END:VALARM",
                    "END:VEVENT",
                    "END:VCALENDAR"}));
  // The event is parsed alone and each occurrence is built by hand here, so no recurrence
  // expansion takes part in these checks.
  const auto moments = [&](TDateTime start, const std::string& recurrenceID) {
    // The occurrence ends an hour, 1/24 of a day, after it starts; its recurrence ID decides
    // whether the series' alarms or the override's apply.
    TCDOccurrence occurrence{&event, start, start + 1.0 / 24, u"", recurrenceID, false};
    std::vector<TDateTime> result;
    for (const TCDDueAlarm& due : OccurrenceAlarms(occurrence, At(2026, 1, 1), At(2026, 2, 1)))
      result.push_back(due.Alarm.At);
    return result;
  };
  // 12 January is a plain occurrence at 10:00 local, so the series' -PT15M gives 09:45.
  EXPECT_THAT(moments(At(2026, 1, 12, 10, 0), "20260112T090000Z"),
              ElementsAre(At(2026, 1, 12, 9, 45)));
  // The 19 January override starts 13:00Z, 14:00 local, and its own -PT1H gives 13:00; the series'
  // alarm is not added.
  EXPECT_THAT(moments(At(2026, 1, 19, 14, 0), "20260119T090000Z"),
              ElementsAre(At(2026, 1, 19, 13, 0)));
  // The same occurrence named in another form, or only by the override's start.
  EXPECT_THAT(moments(At(2026, 1, 19, 14, 0), "20260119T100000"),
              ElementsAre(At(2026, 1, 19, 13, 0)));
}

// The calendar's alarms of a series: every occurrence's, the override's own,
// none of the occurrence taken out, and the same wall-clock minute across the
// change to daylight time.
TEST(SeriesAlarms, EveryOccurrenceInTheCalendar) {
  ScopedTZ zone(kNorthern);
  RecheckLocalTimeZone();
  TCDCalendar calendar;
  calendar.AddEvent()->Parse(Text({"BEGIN:VCALENDAR",
                                   "VERSION:2.0",
                                   "BEGIN:VEVENT",
                                   "UID:s@example.com",
                                   "DTSTART;TZID=Europe/Berlin:20260309T100000",
                                   "DTEND;TZID=Europe/Berlin:20260309T110000",
                                   "RRULE:FREQ=WEEKLY;COUNT=5",
                                   "EXDATE;TZID=Europe/Berlin:20260316T100000",
                                   "BEGIN:VALARM",
                                   "ACTION:DISPLAY",
                                   "TRIGGER:-PT15M",
                                   "END:VALARM",
                                   "END:VEVENT",
                                   "BEGIN:VEVENT",
                                   "UID:s@example.com",
                                   "RECURRENCE-ID;TZID=Europe/Berlin:20260323T100000",
                                   "DTSTART;TZID=Europe/Berlin:20260323T140000",
                                   "DTEND;TZID=Europe/Berlin:20260323T150000",
                                   "BEGIN:VALARM",
                                   "ACTION:DISPLAY",
                                   "TRIGGER:-PT1H",
                                   "END:VALARM",
                                   "END:VEVENT",
                                   "END:VCALENDAR"}));
  std::vector<TDateTime> moments, starts;
  // March and April hold all five weekly dates; 16 March is excluded and 23 March is the override.
  for (const TCDAlarm& alarm : calendar.Alarms(At(2026, 3, 1), At(2026, 5, 1))) {
    moments.push_back(alarm.At);
    starts.push_back(alarm.OccurrenceStart);
  }
  // 9 March and 30 March both read 10:00 Berlin time on either side of the change, so both alarms
  // fall at 09:45 local. The override's alarm comes an hour before its 14:00 start.
  EXPECT_THAT(moments, ElementsAre(At(2026, 3, 9, 9, 45), At(2026, 3, 23, 13, 0),
                                   At(2026, 3, 30, 9, 45), At(2026, 4, 6, 9, 45)));
  // Each alarm carries the start of its occurrence, which for the override is its moved start.
  EXPECT_THAT(starts, ElementsAre(At(2026, 3, 9, 10, 0), At(2026, 3, 23, 14, 0),
                                  At(2026, 3, 30, 10, 0), At(2026, 4, 6, 10, 0)));
}

}  // namespace
