// Expanding events into occurrences: the examples of RFC 5545 3.8.5.3, then
// the cases a client meets (zones with daylight saving time, all-day series,
// overrides, EXDATE, RANGE=THISANDFUTURE, COUNT, rules it cannot expand).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CalDAV.h"
#include "ICalendarText.h"
#include "RuleDates.h"
#include "ScopedEnv.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

// A local time as yyyymmddThhmm, short enough to list many in a table.
std::string Minute(TDateTime t) {
  return FormatWallClockValue(t + 0.5 / 86400).substr(0, 13);
}

TDateTime At(const std::string& value) {
  return WrittenDateTime(value);
}

struct ExpansionCase {
  std::string name;
  std::vector<std::string> lines;  // the resource, between BEGIN:VCALENDAR and END:VCALENDAR
  std::string from, to;            // the range, local time
  std::vector<std::string> starts;
};

void PrintTo(const ExpansionCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<std::string> Event(const std::string& start, const std::string& rule,
                               const std::vector<std::string>& more = {}) {
  std::vector<std::string> lines{"BEGIN:VEVENT", "UID:series", "SUMMARY:Series",
                                 "DTSTART;TZID=America/New_York:" + start, "DURATION:PT1H"};
  if (!rule.empty()) lines.push_back("RRULE:" + rule);
  lines.insert(lines.end(), more.begin(), more.end());
  lines.push_back("END:VEVENT");
  return lines;
}

std::vector<std::string> Joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

std::string Resource(const std::vector<std::string>& lines) {
  std::vector<std::string> all{"BEGIN:VCALENDAR", "VERSION:2.0"};
  all.insert(all.end(), lines.begin(), lines.end());
  all.push_back("END:VCALENDAR");
  return Text(all);
}

std::vector<TSeriesOccurrence> Expanded(const ExpansionCase& c, TCDEvent& event) {
  event.Parse(Resource(c.lines));
  return ExpandEvent(event, At(c.from), At(c.to));
}

// The examples of RFC 5545 3.8.5.3, all in America/New_York, read in that zone.
const ExpansionCase kRfcExamples[] = {
    {"DailyTenTimes",
     Event("19970902T090000", "FREQ=DAILY;COUNT=10"),
     "19970101",
     "19980101",
     {"19970902T0900", "19970903T0900", "19970904T0900", "19970905T0900", "19970906T0900",
      "19970907T0900", "19970908T0900", "19970909T0900", "19970910T0900", "19970911T0900"}},
    {"EveryTenDaysFiveTimes",
     Event("19970902T090000", "FREQ=DAILY;INTERVAL=10;COUNT=5"),
     "19970101",
     "19980101",
     {"19970902T0900", "19970912T0900", "19970922T0900", "19971002T0900", "19971012T0900"}},
    // Across the end of daylight saving time on 26 October 1997: still 09:00.
    {"WeeklyUntilAcrossDaylightSaving",
     Event("19971021T090000", "FREQ=WEEKLY;UNTIL=19971111T140000Z"),
     "19970101",
     "19980101",
     {"19971021T0900", "19971028T0900", "19971104T0900", "19971111T0900"}},
    {"TuesdayAndThursdayForFiveWeeks",
     Event("19970902T090000", "FREQ=WEEKLY;UNTIL=19971007T000000Z;WKST=SU;BYDAY=TU,TH"),
     "19970101",
     "19980101",
     {"19970902T0900", "19970904T0900", "19970909T0900", "19970911T0900", "19970916T0900",
      "19970918T0900", "19970923T0900", "19970925T0900", "19970930T0900", "19971002T0900"}},
    {"FirstFridayTenTimes",
     Event("19970905T090000", "FREQ=MONTHLY;COUNT=10;BYDAY=1FR"),
     "19970101",
     "19990101",
     {"19970905T0900", "19971003T0900", "19971107T0900", "19971205T0900", "19980102T0900",
      "19980206T0900", "19980306T0900", "19980403T0900", "19980501T0900", "19980605T0900"}},
    {"FridayTheThirteenth",
     Event("19970902T090000", "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13",
           {"EXDATE;TZID=America/New_York:19970902T090000"}),
     "19970101",
     "20001231",
     {"19980213T0900", "19980313T0900", "19981113T0900", "19990813T0900", "20001013T0900"}},
    // The RFC's list leaves out DTSTART, a Monday the rule does not give;
    // the recurrence set holds it (3.8.5.3), and so does the agenda.
    {"LastWeekdayOfTheMonth",
     Event("19970929T090000", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"),
     "19970101",
     "19980301",
     {"19970929T0900", "19970930T0900", "19971031T0900", "19971128T0900", "19971231T0900",
      "19980130T0900", "19980227T0900"}},
    {"InvalidDatesSkipped",
     Event("20070115T090000", "FREQ=MONTHLY;BYMONTHDAY=15,30;COUNT=5"),
     "20070101",
     "20080101",
     {"20070115T0900", "20070130T0900", "20070215T0900", "20070315T0900", "20070330T0900"}},
    {"PresidentialElectionDay",
     Event("19961105T090000",
           "FREQ=YEARLY;INTERVAL=4;BYMONTH=11;BYDAY=TU;BYMONTHDAY=2,3,4,5,6,7,8"),
     "19960101",
     "20050101",
     {"19961105T0900", "20001107T0900", "20041102T0900"}},
    {"WeekStartMonday",
     Event("19970805T090000", "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO"),
     "19970101",
     "19980101",
     {"19970805T0900", "19970810T0900", "19970819T0900", "19970824T0900"}},
    {"WeekStartSunday",
     Event("19970805T090000", "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU"),
     "19970101",
     "19980101",
     {"19970805T0900", "19970817T0900", "19970819T0900", "19970831T0900"}},
    {"RDateAndPeriod",
     Event("19970714T123000", "",
           {"RDATE;TZID=America/New_York:19970714T123000,19970715T083000",
            "RDATE;VALUE=PERIOD:19970716T160000Z/PT3H"}),
     "19970101",
     "19980101",
     {"19970714T1230", "19970715T0830", "19970716T1200"}},
};

// Cases of the client's own: ranges, overrides, forms of values and limits.
const ExpansionCase kOwnCases[] = {
    // An endless rule is bounded by the range, however far after its start.
    {"EndlessRuleBoundedByRange",
     Event("20000103T090000", "FREQ=DAILY;INTERVAL=2"),
     "20300101",
     "20300108",
     {"20300101T0900", "20300103T0900", "20300105T0900", "20300107T0900"}},
    // An occurrence that began before the range and lasts into it overlaps it.
    {"OccurrenceReachingIntoRange",
     Event("20260105T233000", "FREQ=DAILY;COUNT=3"),
     "20260107T000000",
     "20260108T000000",
     {"20260106T2330", "20260107T2330"}},
    // DTSTART counts as the first occurrence, and toward COUNT, though the rule skips it.
    {"StartOutsideRuleCountsFirst",
     Event("20260105T090000", "FREQ=WEEKLY;BYDAY=TU;COUNT=3"),
     "20260101",
     "20270101",
     {"20260105T0900", "20260106T0900", "20260113T0900"}},
    {"ExcludedInUTCAndByDate",
     Event("20260105T090000", "FREQ=DAILY;COUNT=5",
           {"EXDATE:20260106T140000Z", "EXDATE;VALUE=DATE:20260108"}),
     "20260101",
     "20270101",
     {"20260105T0900", "20260107T0900", "20260109T0900"}},
    // A moved occurrence replaces the one it overrides, also into the range.
    {"OverrideMovedIntoRange",
     Joined(Event("20260105T090000", "FREQ=WEEKLY;COUNT=4"),
            {"BEGIN:VEVENT", "UID:series", "RECURRENCE-ID;TZID=America/New_York:20260119T090000",
             "DTSTART;TZID=America/New_York:20260116T150000",
             "DTEND;TZID=America/New_York:20260116T160000", "SUMMARY:Moved", "END:VEVENT"}),
     "20260112",
     "20260117",
     {"20260112T0900", "20260116T1500"}},
    // From the third on, an hour later: each of the rest keeps its own date.
    {"ThisAndFuture",
     Joined(Event("20260105T090000", "FREQ=WEEKLY;COUNT=5"),
            {"BEGIN:VEVENT", "UID:series",
             "RECURRENCE-ID;RANGE=THISANDFUTURE;TZID=America/New_York:20260119T090000",
             "DTSTART;TZID=America/New_York:20260119T100000", "DURATION:PT1H", "END:VEVENT"}),
     "20260101",
     "20270101",
     {"20260105T0900", "20260112T0900", "20260119T1000", "20260126T1000", "20260202T1000"}},
    // Overrides written before the series: the series is still the main component.
    {"OverrideBeforeSeries",
     Joined({"BEGIN:VEVENT", "UID:series", "RECURRENCE-ID;TZID=America/New_York:20260106T090000",
             "DTSTART;TZID=America/New_York:20260106T100000", "END:VEVENT"},
            Event("20260105T090000", "FREQ=DAILY;COUNT=3")),
     "20260101",
     "20270101",
     {"20260105T0900", "20260106T1000", "20260107T0900"}},
    // Some clients name the occurrence of a timed series by its date alone.
    {"OverrideNamedByDate",
     Joined(Event("20260105T090000", "FREQ=DAILY;COUNT=3"),
            {"BEGIN:VEVENT", "UID:series", "RECURRENCE-ID;VALUE=DATE:20260106",
             "DTSTART;TZID=America/New_York:20260106T140000", "END:VEVENT"}),
     "20260101",
     "20270101",
     {"20260105T0900", "20260106T1400", "20260107T0900"}},
    // Another series' override in the same resource is no business of this one.
    {"OtherSeriesOverrideIgnored",
     Joined(Event("20260105T090000", "FREQ=DAILY;COUNT=2"),
            {"BEGIN:VEVENT", "UID:other", "RECURRENCE-ID;TZID=America/New_York:20260106T090000",
             "DTSTART;TZID=America/New_York:20260110T090000", "END:VEVENT"}),
     "20260101",
     "20270101",
     {"20260105T0900", "20260106T0900"}},
    // The same override written twice is one occurrence, as the later one has it.
    {"DuplicateOverrideCountsOnce",
     Joined(Joined(Event("20260105T090000", "FREQ=DAILY;COUNT=2"),
                   {"BEGIN:VEVENT", "UID:series",
                    "RECURRENCE-ID;TZID=America/New_York:20260106T090000",
                    "DTSTART;TZID=America/New_York:20260106T100000", "END:VEVENT"}),
            {"BEGIN:VEVENT", "UID:series", "RECURRENCE-ID;TZID=America/New_York:20260106T090000",
             "DTSTART;TZID=America/New_York:20260106T110000", "END:VEVENT"}),
     "20260101",
     "20270101",
     {"20260105T0900", "20260106T1100"}},
    // An override of an excluded occurrence stays deleted.
    {"ExcludedOverride",
     Joined(Event("20260105T090000", "FREQ=DAILY;COUNT=3",
                  {"EXDATE;TZID=America/New_York:20260106T090000"}),
            {"BEGIN:VEVENT", "UID:series", "RECURRENCE-ID;TZID=America/New_York:20260106T090000",
             "DTSTART;TZID=America/New_York:20260106T100000", "END:VEVENT"}),
     "20260101",
     "20270101",
     {"20260105T0900", "20260107T0900"}},
    {"UnreadableRuleFirstOnly",
     Event("20260105T090000", "FREQ=FORTNIGHTLY"),
     "20260101",
     "20270101",
     {"20260105T0900"}},
    {"RuleWithoutDatesFirstOnly",
     Event("20260105T090000", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30"),
     "20260101",
     "20270101",
     {"20260105T0900"}},
};

class RfcExamples : public testing::TestWithParam<ExpansionCase> {};
class OwnCases : public testing::TestWithParam<ExpansionCase> {};

void ExpectStarts(const ExpansionCase& c) {
  const ScopedTZ zone("America/New_York");
  RecheckLocalTimeZone();
  TCDEvent event(nullptr, TCDItem::TEmpty{});
  std::vector<std::string> starts;
  for (const TSeriesOccurrence& occurrence : Expanded(c, event))
    starts.push_back(Minute(occurrence.Start));
  EXPECT_EQ(starts, c.starts);
}

TEST_P(RfcExamples, GiveTheListedDates) {
  ExpectStarts(GetParam());
}

TEST_P(OwnCases, GiveTheListedDates) {
  ExpectStarts(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Expansion, RfcExamples, testing::ValuesIn(kRfcExamples),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Expansion, OwnCases, testing::ValuesIn(kOwnCases),
                         [](const auto& info) { return info.param.name; });

// A zone only the resource defines, with daylight saving time: the weekly
// 09:00 stays 09:00 on its wall clock, so in UTC it moves by the hour.
TEST(Expansion, WallClockOfOwnZoneAcrossDaylightSaving) {
  const ScopedTZ zone("UTC0");
  RecheckLocalTimeZone();
  TCDEvent event(nullptr, TCDItem::TEmpty{});
  event.Parse(Resource({"BEGIN:VTIMEZONE",
                        "TZID:Office",
                        "BEGIN:STANDARD",
                        "DTSTART:19701025T030000",
                        "TZOFFSETFROM:+0200",
                        "TZOFFSETTO:+0100",
                        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU",
                        "END:STANDARD",
                        "BEGIN:DAYLIGHT",
                        "DTSTART:19700329T020000",
                        "TZOFFSETFROM:+0100",
                        "TZOFFSETTO:+0200",
                        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
                        "END:DAYLIGHT",
                        "END:VTIMEZONE",
                        "BEGIN:VEVENT",
                        "UID:office",
                        "DTSTART;TZID=Office:20260323T090000",
                        "DTEND;TZID=Office:20260323T100000",
                        "RRULE:FREQ=WEEKLY;COUNT=2",
                        "END:VEVENT"}));
  const auto found = ExpandEvent(event, At("20260101"), At("20270101"));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(Minute(found[0].Start), "20260323T0800");
  EXPECT_EQ(Minute(found[1].Start), "20260330T0700");
  EXPECT_EQ(Minute(found[1].End), "20260330T0800");
  EXPECT_EQ(found[1].RecurrenceID, "20260330T090000");
}

// All-day series count dates in every zone, end a day later, and name
// their occurrences by date.
TEST(Expansion, AllDaySeriesByDate) {
  const ScopedTZ zone(kNorthern);
  RecheckLocalTimeZone();
  TCDEvent event(nullptr, TCDItem::TEmpty{});
  event.Parse(Resource({"BEGIN:VEVENT", "UID:day", "SUMMARY:Bins", "DTSTART;VALUE=DATE:20260326",
                        "DTEND;VALUE=DATE:20260327", "RRULE:FREQ=DAILY;UNTIL=20260330",
                        "EXDATE;VALUE=DATE:20260328", "END:VEVENT"}));
  std::vector<std::string> seen;
  for (const auto& occurrence : ExpandEvent(event, At("20260101"), At("20270101"))) {
    EXPECT_TRUE(occurrence.AllDay);
    EXPECT_DOUBLE_EQ(occurrence.End - occurrence.Start, 1);
    seen.push_back(occurrence.RecurrenceID);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"20260326", "20260327", "20260329", "20260330"}));
}

// A rule every second is walked no further than the cap: the call returns,
// with the start first.
TEST(Expansion, EndlessWalkIsCapped) {
  const ScopedTZ zone("UTC0");
  RecheckLocalTimeZone();
  TCDEvent event(nullptr, TCDItem::TEmpty{});
  event.Parse(Resource({"BEGIN:VEVENT", "UID:tick", "DTSTART:20260101T000000Z",
                        "RRULE:FREQ=SECONDLY", "END:VEVENT"}));
  const auto found = ExpandEvent(event, At("20260101"), At("20270101"));
  ASSERT_FALSE(found.empty());
  EXPECT_LE(found.size(), static_cast<size_t>(kRuleStepCap));
  EXPECT_EQ(Minute(found.front().Start), "20260101T0000");
}

// The calendar lists every event's occurrences together by start; an event
// that does not recur has no RECURRENCE-ID, an override says what it changed.
TEST(Expansion, CalendarOccurrencesSortedAcrossEvents) {
  const ScopedTZ zone("America/New_York");
  RecheckLocalTimeZone();
  TCDCalendar calendar;
  TCDEvent* series = calendar.AddEvent();
  series->Parse(Resource(
      Joined(Event("20260105T090000", "FREQ=DAILY;COUNT=3"),
             {"BEGIN:VEVENT", "UID:series", "RECURRENCE-ID;TZID=America/New_York:20260106T090000",
              "DTSTART;TZID=America/New_York:20260106T070000", "DURATION:PT1H", "SUMMARY:Early",
              "END:VEVENT"})));
  TCDEvent* single = calendar.AddEvent();
  single->Parse(
      Resource({"BEGIN:VEVENT", "UID:single", "SUMMARY:Lunch",
                "DTSTART;TZID=America/New_York:20260106T080000", "DURATION:PT1H", "END:VEVENT"}));
  const auto found = calendar.Occurrences(At("20260105"), At("20260108"));
  std::vector<std::string> seen;
  for (const auto& occurrence : found)
    seen.push_back(Minute(occurrence.Start) + " " + WideToUTF8(occurrence.Summary) + " " +
                   occurrence.RecurrenceID);
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "20260105T0900 Series 20260105T090000", "20260106T0700 Early 20260106T090000",
                      "20260106T0800 Lunch ", "20260107T0900 Series 20260107T090000"}));
  EXPECT_EQ(found[2].Event, single);
  EXPECT_EQ(found[1].Event, series);
}

}  // namespace
