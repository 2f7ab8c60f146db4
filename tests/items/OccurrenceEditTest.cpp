// Changing part of a series: one occurrence deleted or overridden, or the
// series split at an occurrence. Each change touches the lines it must and
// leaves the others as they were written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CalDAV.h"
#include "ICalendarText.h"
#include "ScopedEnv.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

TDateTime At(const std::string& value) {
  return WrittenDateTime(value);
}

std::string Minute(TDateTime t) {
  return FormatWallClockValue(t + 0.5 / 86400).substr(0, 13);
}

std::vector<std::string> WithCalendar(std::vector<std::string> lines) {
  lines.insert(lines.begin(), {"BEGIN:VCALENDAR", "VERSION:2.0"});
  lines.push_back("END:VCALENDAR");
  return lines;
}

// A weekly Monday meeting in Berlin, six times from 5 January 2026, with the
// fifth excluded and the third moved to 10:00.
const std::vector<std::string> kMeeting =
    WithCalendar({"BEGIN:VEVENT",
                  "UID:meeting",
                  "SUMMARY:Meeting",
                  "X-OWN:kept",
                  "DTSTART;TZID=Europe/Berlin:20260105T090000",
                  "DTEND;TZID=Europe/Berlin:20260105T100000",
                  "RRULE:FREQ=WEEKLY;COUNT=6;BYDAY=MO",
                  "EXDATE;TZID=Europe/Berlin:20260202T090000",
                  "BEGIN:VALARM",
                  "ACTION:DISPLAY",
                  "TRIGGER:-PT5M",
                  "END:VALARM",
                  "END:VEVENT",
                  "BEGIN:VEVENT",
                  "UID:meeting",
                  "RECURRENCE-ID;TZID=Europe/Berlin:20260119T090000",
                  "DTSTART;TZID=Europe/Berlin:20260119T100000",
                  "DTEND;TZID=Europe/Berlin:20260119T110000",
                  "SUMMARY:Meeting",
                  "END:VEVENT"});

std::vector<std::string> Starts(const TCDEvent& event) {
  std::vector<std::string> starts;
  for (const auto& occurrence : ExpandEvent(event, At("20250101"), At("20280101")))
    starts.push_back(Minute(occurrence.Start));
  return starts;
}

class OccurrenceEdit : public testing::Test {
 protected:
  void SetUp() override { RecheckLocalTimeZone(); }
  ScopedTZ FZone{"Europe/Berlin"};
  TCDCalendar FCalendar;
  TCDEvent& Meeting() {
    TCDEvent* event = FCalendar.AddEvent();
    event->Parse(Text(kMeeting));
    return *event;
  }
};

TEST_F(OccurrenceEdit, ExcludingAddsAnExdateInTheStartsFormAndDropsTheOverride) {
  TCDEvent& meeting = Meeting();
  meeting.ExcludeOccurrence(At("20260119T090000"));
  std::vector<std::string> expected = kMeeting;
  expected.erase(expected.begin() + 15, expected.begin() + 22);
  expected.insert(expected.begin() + 7, "EXDATE;TZID=Europe/Berlin:20260119T090000");
  EXPECT_EQ(Lines(meeting.FLines), expected);
  EXPECT_EQ(Starts(meeting), (std::vector<std::string>{"20260105T0900", "20260112T0900",
                                                       "20260126T0900", "20260209T0900"}));
}

TEST_F(OccurrenceEdit, ExcludingFromAnAllDaySeriesWritesADate) {
  TCDEvent* event = FCalendar.AddEvent();
  event->Parse(Text(WithCalendar({"BEGIN:VEVENT", "UID:bins", "DTSTART;VALUE=DATE:20260105",
                                  "RRULE:FREQ=DAILY;COUNT=3", "END:VEVENT"})));
  event->ExcludeOccurrence(At("20260106"));
  EXPECT_GE(event->FindProp("EXDATE", {}), 0);
  EXPECT_EQ(event->FLines[event->FindProp("EXDATE", {})], "EXDATE;VALUE=DATE:20260106");
}

TEST_F(OccurrenceEdit, AnEventThatDoesNotRecurHasNoOccurrenceToExclude) {
  TCDEvent* event = FCalendar.AddEvent();
  EXPECT_THROW(event->ExcludeOccurrence(event->FStart), ECalDAVError);
}

// Only this occurrence: a component of its own with RECURRENCE-ID in the
// form of DTSTART; a second change replaces it instead of adding another.
TEST_F(OccurrenceEdit, OverrideOfOneOccurrence) {
  TCDEvent& meeting = Meeting();
  // The second time, the occurrence is the override the first change made.
  for (const auto& [summary, shown] :
       {std::pair{"Moved", "20260112T0900"}, std::pair{"Moved again", "20260113T1400"}}) {
    auto occurrence = OccurrenceEvent(meeting, At("20260112T090000"));
    EXPECT_EQ(Minute(occurrence->FStart), shown);
    occurrence->SetSummary(UTF8ToWide(summary));
    occurrence->SetStart(At("20260113T140000"));
    occurrence->SetEnd(At("20260113T150000"));
    PutOccurrence(meeting, *occurrence);
  }
  const std::vector<std::string> lines = Lines(meeting.FLines);
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), "RECURRENCE-ID;TZID=Europe/Berlin:20260112T090000"),
      1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "RRULE:FREQ=WEEKLY;COUNT=6;BYDAY=MO"), 1);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 16),
            std::vector<std::string>(kMeeting.begin(), kMeeting.begin() + 16));
  std::vector<std::string> seen;
  for (const auto& occurrence : ExpandEvent(meeting, At("20260101"), At("20260120")))
    seen.push_back(Minute(occurrence.Start) + " " + WideToUTF8(occurrence.Summary));
  EXPECT_EQ(seen, (std::vector<std::string>{"20260105T0900 Meeting", "20260113T1400 Moved again",
                                            "20260119T1000 Meeting"}));
}

// This and all following: the old series ends just before the occurrence
// (UNTIL in UTC), the new one has a new UID, the rest of COUNT and the
// exceptions from the split on; together they hold the same occurrences.
TEST_F(OccurrenceEdit, SplitKeepsEveryOccurrenceOnOneSide) {
  TCDEvent& meeting = Meeting();
  const std::vector<std::string> before = Starts(meeting);
  TCDEvent* rest = FCalendar.SplitSeries(meeting, At("20260119T090000"));
  ASSERT_NE(rest, nullptr);
  EXPECT_NE(rest->FUID, meeting.FUID);
  EXPECT_TRUE(rest->FHref.empty());
  EXPECT_EQ(meeting.FLines[meeting.FindProp("RRULE", {})],
            "RRULE:FREQ=WEEKLY;BYDAY=MO;UNTIL=20260119T075959Z");
  EXPECT_EQ(meeting.FindProp("EXDATE", {}), -1);
  EXPECT_EQ(rest->FLines[rest->FindProp("RRULE", {})], "RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=4");
  EXPECT_EQ(rest->FLines[rest->FindProp("DTSTART", {})],
            "DTSTART;TZID=Europe/Berlin:20260119T090000");
  EXPECT_EQ(rest->FLines[rest->FindProp("DTEND", {})], "DTEND;TZID=Europe/Berlin:20260119T100000");
  EXPECT_GE(rest->FindProp("X-OWN", {}), 0);
  const std::vector<std::string> restLines = Lines(rest->FLines);
  EXPECT_EQ(std::count(restLines.begin(), restLines.end(), "UID:" + rest->FUID), 2);
  std::vector<std::string> after = Starts(meeting);
  EXPECT_EQ(after, (std::vector<std::string>{"20260105T0900", "20260112T0900"}));
  for (const std::string& start : Starts(*rest)) after.push_back(start);
  EXPECT_EQ(after, before);
}

// The rest of a split series moved from Monday to Tuesday: its rule and its
// exceptions move with the start, so it stays on Tuesdays; the occurrence moved
// by hand keeps the time it was given.
TEST_F(OccurrenceEdit, SplitOffSeriesMovedToAnotherWeekdayKeepsItsNewDay) {
  TCDEvent& meeting = Meeting();
  TCDEvent* rest = FCalendar.SplitSeries(meeting, At("20260119T090000"));
  rest->SetStart(At("20260120T090000"));
  EXPECT_EQ(rest->FLines[rest->FindProp("RRULE", {})], "RRULE:FREQ=WEEKLY;BYDAY=TU;COUNT=4");
  EXPECT_EQ(Starts(*rest),
            (std::vector<std::string>{"20260119T1000", "20260127T0900", "20260210T0900"}));
  EXPECT_EQ(Starts(meeting), (std::vector<std::string>{"20260105T0900", "20260112T0900"}));
}

TEST_F(OccurrenceEdit, SplitOfAnAllDaySeriesEndsTheDayBefore) {
  TCDEvent* event = FCalendar.AddEvent();
  event->Parse(Text(WithCalendar({"BEGIN:VEVENT", "UID:bins", "DTSTART;VALUE=DATE:20260105",
                                  "DTEND;VALUE=DATE:20260106", "RRULE:FREQ=DAILY", "END:VEVENT"})));
  TCDEvent* rest = FCalendar.SplitSeries(*event, At("20260110"));
  EXPECT_EQ(event->FLines[event->FindProp("RRULE", {})], "RRULE:FREQ=DAILY;UNTIL=20260109");
  EXPECT_EQ(rest->FLines[rest->FindProp("DTSTART", {})], "DTSTART;VALUE=DATE:20260110");
  EXPECT_EQ(rest->FLines[rest->FindProp("DTEND", {})], "DTEND;VALUE=DATE:20260111");
}

TEST_F(OccurrenceEdit, SplitAtTheFirstOccurrenceIsRefused) {
  TCDEvent& meeting = Meeting();
  EXPECT_THROW(FCalendar.SplitSeries(meeting, At("20260105T090000")), ECalDAVError);
  EXPECT_EQ(Lines(meeting.FLines), kMeeting);
}

}  // namespace
