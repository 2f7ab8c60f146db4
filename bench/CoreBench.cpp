// Speed of what a load does for every resource: unfolding and parsing the text,
// decoding values and converting date-times between UTC and local time, and
// reading a reply held in memory. A whole load from a server, beside its floor,
// is caldav-load-bench's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "CalDAV.h"
#include "CalendarGenerator.h"
#include "Multistatus.h"
#include "MultistatusReplies.h"
#include "ReplyItems.h"

using namespace CalDAV;

namespace {

// A meeting as servers commonly hold it: a time zone block, folded text, an alarm.
const std::string kMeeting =
    "BEGIN:VCALENDAR\r\n"
    "VERSION:2.0\r\n"
    "PRODID:-//Example//Calendar 1.0//EN\r\n" +
    std::string(CalDAVBench::BerlinTimeZone) +
    "BEGIN:VEVENT\r\n"
    "UID:20240115T093000Z-123456@example.org\r\n"
    "DTSTAMP:20240110T120000Z\r\n"
    "DTSTART;TZID=Europe/Berlin:20240115T100000\r\n"
    "DTEND;TZID=Europe/Berlin:20240115T110000\r\n"
    "RRULE:FREQ=WEEKLY;BYDAY=MO\r\n"
    "SUMMARY:Weekly planning\\, with coffee\r\n"
    "LOCATION:Room 4\\; second floor\r\n"
    "DESCRIPTION:Agenda:\\n1. Last week\\n2. This week\\n3. Anything else that \r\n"
    " needs the whole team\\, if time allows.\r\n"
    "ORGANIZER;CN=\"Doe, Jane\":mailto:jane@example.org\r\n"
    "ATTENDEE;CN=John;PARTSTAT=ACCEPTED:mailto:john@example.org\r\n"
    "SEQUENCE:3\r\n"
    "LAST-MODIFIED:20240110T120000Z\r\n"
    "BEGIN:VALARM\r\n"
    "ACTION:DISPLAY\r\n"
    "DESCRIPTION:Reminder\r\n"
    "TRIGGER;RELATED=START:-PT15M\r\n"
    "END:VALARM\r\n"
    "END:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// One resource of a load: the calendar makes the item without the template of
// a new event and parses the resource's text into it.
void ParseEvent(benchmark::State& state) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  for (auto _ : state) {
    TCDEvent event(nullptr, TCDItem::TEmpty{});
    event.Parse(kMeeting);
    benchmark::DoNotOptimize(event.FStart);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMeeting.size()));
}
BENCHMARK(ParseEvent);

// The same meeting in a zone that only its VTIMEZONE defines, as Outlook names them.
void ParseEventInResourceZone(benchmark::State& state) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  std::string meeting = kMeeting;
  for (size_t at = meeting.find("Europe/Berlin"); at != std::string::npos;
       at = meeting.find("Europe/Berlin", at))
    meeting.replace(at, 13, "W. Europe Standard Time");
  for (auto _ : state) {
    TCDEvent event(nullptr, TCDItem::TEmpty{});
    event.Parse(meeting);
    benchmark::DoNotOptimize(event.FStart);
  }
}
BENCHMARK(ParseEventInResourceZone);

// What Add makes: the template of a new event, its UID and its first hour.
void NewEventFromTemplate(benchmark::State& state) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  for (auto _ : state) {
    TCDEvent event(nullptr);
    benchmark::DoNotOptimize(event.FStart);
  }
}
BENCHMARK(NewEventFromTemplate);

// A large calendar: every UTC date-time of every resource goes through the zone.
void UTCToLocalFromZoneFile(benchmark::State& state) {
  setenv("TZ", ":Europe/Berlin", 1);
  TDateTime t = EncodeDate(2024, 1, 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(UTCToLocal(t));
    t += 0.37;
  }
}
BENCHMARK(UTCToLocalFromZoneFile);

void DecodeTextValue(benchmark::State& state) {
  const std::string line =
      "DESCRIPTION:Agenda:\\n1. Last week\\n2. This week\\, caf\xc3\xa9\\; more \\\\ text";
  for (auto _ : state) benchmark::DoNotOptimize(PropValue(line));
}
BENCHMARK(DecodeTextValue);

void EditorOkOnParsedEvent(benchmark::State& state) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  TCDEvent event(nullptr);
  event.Parse(kMeeting);
  TEventFields fields = FieldsOf(event);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    fields.Summary = flip ? u"Weekly planning" : u"Weekly planning, with coffee";
    ApplyFields(event, fields);
  }
}
BENCHMARK(EditorOkOnParsedEvent);

// Words in an order of their own for each meeting, so that a reply
// compresses about as well as people's calendars do.
std::string Words(int64_t seed, int count) {
  static const char* const kWords[] = {
      "review",        "budget",  "team",     "weekly", "Anna",    "Bj\xc3\xb6rn",
      "plan",          "release", "design",   "call",   "project", "notes",
      "office",        "lunch",   "customer", "agenda", "follow",  "up",
      "report",        "draft",   "sprint",   "retro",  "q3",      "goals",
      "M\xc3\xbcller", "board",   "travel",   "sync",   "hiring",  "demo",
      "launch",        "partner"};
  uint64_t state = static_cast<uint64_t>(seed) * 6364136223846793005u + 1442695040888963407u;
  std::string text;
  for (int k = 0; k < count; ++k) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    text += (k ? " " : "") + std::string(kWords[(state >> 33) % std::size(kWords)]);
  }
  return text;
}

// The meeting numbered `i`: its own UID, a day, a summary and a description of
// its own, and text beyond ASCII.
std::string Meeting(int64_t i) {
  std::string text = kMeeting;
  const auto replace = [&text](const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
  };
  replace("123456@", std::to_string(i) + "@");
  char day[16];
  std::snprintf(day, sizeof day, "202401%02d", static_cast<int>(i % 28) + 1);
  replace(":20240115T10", ":" + std::string(day) + "T10");
  replace(":20240115T11", ":" + std::string(day) + "T11");
  replace("Room 4", "Caf\xc3\xa9 " + std::to_string(i % 50));
  replace("Weekly planning", Words(i, 3));
  replace("Anything else that", Words(i + 1, 12));
  return text;
}

// A calendar-query reply holding `count` meetings, their text in CDATA sections
// or escaped as XML character data.
std::string ReplyOfMeetings(int64_t count, bool cdata) {
  std::string reply =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<d:multistatus xmlns:d=\"DAV:\" "
      "xmlns:c=\"urn:ietf:params:xml:ns:caldav\">\n";
  for (int64_t i = 0; i < count; ++i)
    reply += "<d:response><d:href>/cal/" + std::to_string(i) +
             ".ics</d:href><d:propstat><d:prop><d:getetag>\"" + std::to_string(i) +
             "\"</d:getetag><d:getlastmodified>Mon, 15 Jan 2024 09:30:00 GMT"
             "</d:getlastmodified><c:calendar-data>" +
             (cdata ? "<![CDATA[" + Meeting(i) + "]]>" : CalDAVTest::XmlEscaped(Meeting(i))) +
             "</c:calendar-data></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
             "</d:propstat></d:response>\n";
  reply += "</d:multistatus>\n";
  return reply;
}

// What a load does with a reply: read the multistatus, then parse every resource.
void LoadReplyOfMeetings(benchmark::State& state) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  const std::string reply = ReplyOfMeetings(state.range(0), true);
  for (auto _ : state) {
    const auto read = ItemsOfReply<TCDEvent>(nullptr, "http://127.0.0.1/cal/", reply, u"VEVENT");
    benchmark::DoNotOptimize(read.Items.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(LoadReplyOfMeetings)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
