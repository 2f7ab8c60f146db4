// An editor's OK with untouched fields: parse a folded resource, call every setter
// in the editor's order with the item's own values, and the text must be the
// unfolded resource line for line.
#include "ItemText.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../values/ScopedTZ.h"

using namespace CalDAV;

namespace {

// Folds every line longer than 40 bytes into pieces of 40, alternating a space and
// a tab as the continuation mark, as servers and mail clients write them.
std::string Folded(const std::vector<std::string>& lines) {
  std::string text;
  bool tab = false;
  for (const auto& line : lines) {
    text += line.substr(0, 40);
    for (size_t at = 40; at < line.size(); at += 39) {
      text += "\r\n";
      text += tab ? '\t' : ' ';
      text += line.substr(at, 39);
      tab = !tab;
    }
    text += "\r\n";
  }
  return text;
}

// A date as the editor's pickers give it back: date and time of day put together.
TDateTime Recomposed(TDateTime t) {
  if (t == 0) return 0;
  int year, month, day, hour, minute, second, msec;
  DecodeDate(t, year, month, day);
  DecodeTime(t, hour, minute, second, msec);
  return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, 0);
}

void PressOK(TCDEvent& event) {
  event.SetSummary(std::u16string(event.FSummary));
  event.SetAllDay(event.FAllDay);
  event.SetStart(Recomposed(event.FStart));
  event.SetEnd(Recomposed(event.EndTime()));
  event.SetLocation(std::u16string(event.FLocation));
  event.SetDescription(std::u16string(event.FDescription));
}

void PressOK(TCDTask& task) {
  task.SetSummary(std::u16string(task.FSummary));
  task.SetStart(Recomposed(task.FStart));
  task.SetDue(Recomposed(task.Due()));
  task.SetCompleted(task.FCompleted);
  task.SetLocation(std::u16string(task.FLocation));
  task.SetDescription(std::u16string(task.FDescription));
}

struct Resource {
  std::string name;
  std::vector<std::string> lines;
};

void PrintTo(const Resource& r, std::ostream* os) {
  *os << r.name;
}

const std::vector<std::string> BerlinZone{"BEGIN:VTIMEZONE",
                                          "TZID:Europe/Berlin",
                                          "BEGIN:DAYLIGHT",
                                          "TZOFFSETFROM:+0100",
                                          "TZOFFSETTO:+0200",
                                          "TZNAME:CEST",
                                          "DTSTART:19700329T020000",
                                          "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
                                          "END:DAYLIGHT",
                                          "BEGIN:STANDARD",
                                          "TZOFFSETFROM:+0200",
                                          "TZOFFSETTO:+0100",
                                          "TZNAME:CET",
                                          "DTSTART:19701025T030000",
                                          "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU",
                                          "END:STANDARD",
                                          "END:VTIMEZONE"};

std::vector<std::string> Calendar(std::vector<std::string> head,
                                  const std::vector<std::string>& rest) {
  head.insert(head.begin(), {"BEGIN:VCALENDAR", "VERSION:2.0",
                             "PRODID:-//Example Corp.//Groupware 4.2//EN", "CALSCALE:GREGORIAN"});
  head.insert(head.end(), rest.begin(), rest.end());
  head.push_back("END:VCALENDAR");
  return head;
}

const Resource WeeklyMeeting{
    "WeeklyMeetingWithMovedOccurrence",
    Calendar(BerlinZone, {"BEGIN:VEVENT",
                          "UID:7f3c1e2a-weekly@example.com",
                          "DTSTAMP:20240110T080000Z",
                          "CREATED:20240110T080000Z",
                          "SEQUENCE:3",
                          "DTSTART;TZID=Europe/Berlin:20240115T100000",
                          "DTEND;TZID=Europe/Berlin:20240115T110000",
                          "RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=20",
                          "EXDATE;TZID=Europe/Berlin:20240129T100000",
                          "SUMMARY:Team sync\\, weekly",
                          "LOCATION:Room 4.12\\; second floor",
                          "DESCRIPTION:Agenda:\\n1. Status\\n2. Blockers \\\\ risks\\nDial-in: "
                          "https://meet.example.com/j/123?pwd=abc",
                          "ORGANIZER;CN=\"Doe, Jane\":mailto:jane@example.com",
                          "ATTENDEE;CN=\"Smith; Bob\";ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED;"
                          "X-NOTE=\"room: 4.12\":mailto:bob@example.com",
                          "X-MOZ-GENERATION:4",
                          "X-APPLE-TRAVEL-ADVISORY-BEHAVIOR:AUTOMATIC",
                          "BEGIN:VALARM",
                          "ACTION:DISPLAY",
                          "DESCRIPTION:Reminder",
                          "TRIGGER:-PT10M",
                          "X-WR-ALARMUID:1A2B",
                          "END:VALARM",
                          "END:VEVENT",
                          "BEGIN:VEVENT",
                          "UID:7f3c1e2a-weekly@example.com",
                          "RECURRENCE-ID;TZID=Europe/Berlin:20240122T100000",
                          "DTSTART;TZID=Europe/Berlin:20240123T140000",
                          "DTEND;TZID=Europe/Berlin:20240123T150000",
                          "SUMMARY:Team sync (moved)",
                          "BEGIN:VALARM",
                          "ACTION:DISPLAY",
                          "TRIGGER:-PT5M",
                          "END:VALARM",
                          "END:VEVENT"})};

const Resource Holiday{
    "AllDayHolidayWithAudioAlarm",
    Calendar({}, {"BEGIN:VEVENT", "UID:holiday-2024-08@example.com", "DTSTAMP:20240601T000000Z",
                  "DTSTART;VALUE=DATE:20240805", "DTEND;VALUE=DATE:20240817",
                  "SUMMARY:Summer holiday \xF0\x9F\x8F\x96",
                  "LOCATION:M\xC3\xBCnchen \xE2\x86\x92 Lissabon", "CATEGORIES:Vacation,Personal",
                  "TRANSP:TRANSPARENT", "X-MICROSOFT-CDO-ALLDAYEVENT:TRUE",
                  "X-MICROSOFT-CDO-BUSYSTATUS:OOF", "BEGIN:VALARM", "ACTION:AUDIO",
                  "TRIGGER;RELATED=END:-P1D",
                  "ATTACH;FMTTYPE=audio/basic:http://example.com/pub/audio-files/ssbanner.aud",
                  "END:VALARM", "END:VEVENT"})};

const Resource Dentist{
    "PrivateEventWithDuration",
    Calendar(BerlinZone, {"BEGIN:VEVENT", "UID:dentist-88@example.com", "DTSTAMP:20240301T090000Z",
                          "DTSTART;TZID=\"Europe/Berlin\":20240402T083000", "DURATION:PT45M",
                          "CLASS:PRIVATE", "SUMMARY:Dentist", "GEO:48.137154;11.576124",
                          "URL:https://example.com/booking?id=88&check=",
                          "ATTACH;ENCODING=BASE64;VALUE=BINARY;FMTTYPE=text/plain:SGVsbG8gd29ybGQ=",
                          "DESCRIPTION:", "X-EMPTY;X-P=1:", "END:VEVENT"})};

const Resource Call{
    "UTCEventAtOddMinutes",
    Calendar({},
             {"BEGIN:VEVENT", "UID:call@example.com", "DTSTART;VALUE=DATE-TIME:20240115T000200Z",
              "DTEND;VALUE=DATE-TIME:20240115T004700Z", "SUMMARY:Call with Tokyo",
              "CONFERENCE;VALUE=URI;FEATURE=AUDIO:tel:+81-3-1234-5678", "END:VEVENT"})};

const Resource DayWithoutEnd{
    "DateStartWithoutEnd",
    Calendar({}, {"BEGIN:VEVENT", "UID:birthday@example.com", "DTSTART;VALUE=DATE:20240229",
                  "RRULE:FREQ=YEARLY", "SUMMARY:Birthday", "END:VEVENT"})};

const Resource TaxTask{
    "TaskInProgressWithAlarm",
    Calendar(
        BerlinZone,
        {"BEGIN:VTODO", "UID:tax-2024@example.com", "DTSTAMP:20240301T090000Z",
         "DTSTART;TZID=Europe/Berlin:20240301T090000", "DUE;TZID=Europe/Berlin:20240731T235900",
         "STATUS:IN-PROCESS", "PERCENT-COMPLETE:40", "PRIORITY:1", "SUMMARY:Tax return",
         "DESCRIPTION:Collect receipts\\, bank statements and the forms from the "
         "office.\\nAsk about the home office allowance.",
         "RELATED-TO;RELTYPE=PARENT:finances@example.com", "X-OC-HIDESUBTASKS:0", "BEGIN:VALARM",
         "ACTION:DISPLAY", "SUMMARY:alarm summary", "DESCRIPTION:Tax return due",
         "TRIGGER;RELATED=END:-P7D", "END:VALARM", "END:VTODO"})};

const Resource DoneTask{
    "CompletedDateTaskBeforeItsZone",
    Calendar({}, {"BEGIN:VTODO", "UID:done@example.com", "DTSTART;VALUE=DATE:20240105",
                  "DUE;VALUE=DATE:20240110", "COMPLETED:20240108T154500Z", "STATUS:COMPLETED",
                  "SUMMARY:Renew passport", "LOCATION:City hall", "END:VTODO"})};

const Resource OpenTask{"TaskWithoutDates",
                        Calendar({}, {"BEGIN:VTODO", "UID:open@example.com", "SUMMARY:Call mum",
                                      "END:VTODO", "BEGIN:VTODO", "UID:other@example.com",
                                      "DUE:20240101T000000Z", "STATUS:COMPLETED", "END:VTODO"})};

template <typename Item>
void ExpectUntouchedByOK(const Resource& resource) {
  ScopedTZ zone(kNorthern);
  Item item(nullptr);
  item.Parse(Folded(resource.lines));
  PressOK(item);
  EXPECT_EQ(Lines(item.FLines), resource.lines);
  EXPECT_EQ(item.GetText(), Text(resource.lines));
}

class EventRoundTrip : public testing::TestWithParam<Resource> {};
class TaskRoundTrip : public testing::TestWithParam<Resource> {};

TEST_P(EventRoundTrip, OKWithOwnValuesChangesNoLine) {
  ExpectUntouchedByOK<TCDEvent>(GetParam());
}
TEST_P(TaskRoundTrip, OKWithOwnValuesChangesNoLine) {
  ExpectUntouchedByOK<TCDTask>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Resources, EventRoundTrip,
                         testing::Values(WeeklyMeeting, Holiday, Dentist, Call, DayWithoutEnd),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Resources, TaskRoundTrip, testing::Values(TaxTask, DoneTask, OpenTask),
                         [](const auto& info) { return info.param.name; });

// The fields the round trips above rely on were read from the right lines.
TEST(RoundTripFields, WeeklyMeetingReadsTheMasterComponent) {
  ScopedTZ zone(kNorthern);
  TCDEvent event(nullptr);
  event.Parse(Folded(WeeklyMeeting.lines));
  EXPECT_EQ(event.FSummary, u"Team sync, weekly");
  EXPECT_EQ(event.FLocation, u"Room 4.12; second floor");
  EXPECT_EQ(event.FDescription,
            u"Agenda:\r\n1. Status\r\n2. Blockers \\ risks\r\nDial-in: "
            u"https://meet.example.com/j/123?pwd=abc");
  EXPECT_DOUBLE_EQ(event.FStart, EncodeDate(2024, 1, 15) + EncodeTime(10, 0, 0, 0));
  EXPECT_DOUBLE_EQ(event.FEnd, EncodeDate(2024, 1, 15) + EncodeTime(11, 0, 0, 0));
  EXPECT_EQ(event.FSequence, 3);
  EXPECT_EQ(event.FRRule, "FREQ=WEEKLY;BYDAY=MO;COUNT=20");
  EXPECT_EQ(event.ReminderCount(), 1);

  // An edit goes to the series, never to the moved occurrence.
  std::vector<std::string> edited = WeeklyMeeting.lines;
  std::replace(edited.begin(), edited.end(), std::string("SUMMARY:Team sync\\, weekly"),
               std::string("SUMMARY:Team sync"));
  event.SetSummary(u"Team sync");
  EXPECT_EQ(Lines(event.FLines), edited);
}

}  // namespace
