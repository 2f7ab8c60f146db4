// The four ways of changing an occurrence of a series, each stored to Radicale
// and Xandikos and read back: the occurrences are exactly those intended, and
// the lines the change had no business with are as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include "CalDAV.h"
#include "ICalendarText.h"
#include "RealServerSuite.h"
#include "ScopedEnv.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

// Used both for date-times and for the bare dates that bound the occurrence window in
// OccurrenceLines.
TDateTime At(const std::string& value) {
  return WrittenDateTime(value);
}

// A weekly Monday meeting in Berlin, six times from 5 January 2026, with the
// fifth excluded and the third moved to 10:00.
std::string Meeting(const std::string& uid) {
  // COUNT=6 gives 5, 12, 19 and 26 January and 2 and 9 February; the EXDATE drops 2 February and
  // the second VEVENT moves 19 January to 10:00, leaving the five occurrences that each choice's
  // expected list starts from.
  return Text({"BEGIN:VCALENDAR",
               "VERSION:2.0",
               "PRODID:-//test//EN",
               "BEGIN:VEVENT",
               "UID:" + uid,
               "DTSTAMP:20251201T000000Z",
               "SUMMARY:Meeting",
               "X-OWN:kept",
               "DTSTART;TZID=Europe/Berlin:20260105T090000",
               "DTEND;TZID=Europe/Berlin:20260105T100000",
               "RRULE:FREQ=WEEKLY;COUNT=6;BYDAY=MO",
               "EXDATE;TZID=Europe/Berlin:20260202T090000",
               "BEGIN:VALARM",
               "ACTION:DISPLAY",
               "DESCRIPTION:Meeting",
               "TRIGGER:-PT5M",
               "END:VALARM",
               "END:VEVENT",
               "BEGIN:VEVENT",
               "UID:" + uid,
               "DTSTAMP:20251201T000000Z",
               "RECURRENCE-ID;TZID=Europe/Berlin:20260119T090000",
               "DTSTART;TZID=Europe/Berlin:20260119T100000",
               "DTEND;TZID=Europe/Berlin:20260119T110000",
               "SUMMARY:Meeting",
               "END:VEVENT",
               "END:VCALENDAR"});
}

// The name serves both in the test's name and in the meeting's UID, so each choice stores a UID of
// its own.
struct Choice {
  std::string name;
  // Changes the stored meeting; the items it adds to the calendar it stores too.
  std::function<void(TCDCalendar&, TCDEvent&)> change;
  std::vector<std::string> occurrences;  // local start and summary, after a reload
};

// Expected lists traced from the meeting: deleting 19 January removes its moved occurrence too;
// splitting at 19 January leaves that moved occurrence as Meeting at 10:00 and renames only 26
// January and 9 February; moving the start an hour earlier shifts every occurrence to 08:00 except
// the moved one, which keeps 10:00.
const Choice kChoices[] = {
    {"OnlyThisOne",
     [](TCDCalendar&, TCDEvent& meeting) {
       auto occurrence = OccurrenceEvent(meeting, At("20260112T090000"));
       occurrence->SetSummary(u"Moved");
       occurrence->SetStart(At("20260113T140000"));
       occurrence->SetEnd(At("20260113T150000"));
       // The occurrence is put into the meeting and then the meeting is saved, so the moved
       // occurrence is stored with its series.
       PutOccurrence(meeting, *occurrence);
       meeting.Save();
     },
     {"20260105T0900 Meeting", "20260113T1400 Moved", "20260119T1000 Meeting",
      "20260126T0900 Meeting", "20260209T0900 Meeting"}},
    {"DeleteOnlyThisOne",
     [](TCDCalendar&, TCDEvent& meeting) {
       meeting.ExcludeOccurrence(At("20260119T090000"));
       meeting.Save();
     },
     {"20260105T0900 Meeting", "20260112T0900 Meeting", "20260126T0900 Meeting",
      "20260209T0900 Meeting"}},
    {"ThisAndAllFollowing",
     [](TCDCalendar& calendar, TCDEvent& meeting) {
       // SplitSeries yields a new event for 19 January onward; both halves are saved, since the
       // change must store the items it adds.
       TCDEvent* rest = calendar.SplitSeries(meeting, At("20260119T090000"));
       rest->SetSummary(u"Renamed");
       meeting.Save();
       rest->Save();
     },
     {"20260105T0900 Meeting", "20260112T0900 Meeting", "20260119T1000 Meeting",
      "20260126T0900 Renamed", "20260209T0900 Renamed"}},
    {"AllOccurrences",
     [](TCDCalendar&, TCDEvent& meeting) {
       meeting.SetStart(At("20260105T080000"));
       meeting.SetEnd(At("20260105T090000"));
       meeting.Save();
     },
     {"20260105T0800 Meeting", "20260112T0800 Meeting", "20260119T1000 Meeting",
      "20260126T0800 Meeting", "20260209T0800 Meeting"}},
};

class RealServerOccurrence
    : public TRealServerSuite<RealServerOccurrence, std::tuple<TServerKind, Choice>> {
 protected:
  void SetUp() override {
    // FZone is a member, so Europe/Berlin is already set when SetUp runs and this recheck follows
    // it.
    RecheckLocalTimeZone();
    FServer = &ServerOf(std::get<0>(GetParam()));
    FCalendarURL = FServer->NewCalendar();
  }

  std::unique_ptr<TCDCalendar> Connect() {
    auto calendar = std::make_unique<TCDCalendar>();
    calendar->SetURL(FCalendarURL);
    calendar->SetUserName(FServer->UserName());
    calendar->SetPassword(FServer->Password());
    calendar->LoadEvents();
    return calendar;
  }

  // Held for the fixture's life, so the wall-clock times in the expected lists read as Berlin
  // times.
  ScopedTZ FZone{"Europe/Berlin"};
  TCalDAVServer* FServer = nullptr;
  std::string FCalendarURL;
};

std::vector<std::string> OccurrenceLines(const TCDCalendar& calendar) {
  std::vector<std::string> lines;
  for (const auto& occurrence : calendar.Occurrences(At("20250101"), At("20270101")))
    lines.push_back(FormatWallClockValue(occurrence.Start + 0.5 / 86400).substr(0, 13) + " " +
                    WideToUTF8(occurrence.Summary));
  return lines;
}

TEST_P(RealServerOccurrence, GivesTheIntendedOccurrencesAfterAReload) {
  const Choice& choice = std::get<1>(GetParam());
  {
    auto calendar = Connect();
    TCDEvent* meeting = calendar->AddEvent();
    meeting->Parse(Meeting("meeting-" + choice.name));
    meeting->Save();
    // The change starts from the meeting as saved, and the calendar is released before the reload.
    choice.change(*calendar, *meeting);
  }
  auto reloaded = Connect();
  EXPECT_EQ(OccurrenceLines(*reloaded), choice.occurrences);
  // At least one event is required; a split leaves two, and each must keep X-OWN and its single
  // reminder.
  ASSERT_GE(reloaded->EventCount(), 1);
  // The lines no choice touches: the own property and the reminder.
  for (int32_t i = 0; i < reloaded->EventCount(); ++i) {
    const TCDEvent& event = *reloaded->GetEvent(i);
    EXPECT_EQ(event.FLines[event.FindProp("X-OWN", {})], "X-OWN:kept");
    EXPECT_EQ(event.ReminderCount(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerOccurrence,
                         testing::Combine(EveryServerKind(), testing::ValuesIn(kChoices)),
                         [](const auto& info) {
                           // Each test is named by its server kind followed by the choice's name.
                           return ServerKindName(std::get<0>(info.param)) +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
