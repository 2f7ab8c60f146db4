/*
 * Builds calendars that are the same on every run: each resource index seeds its own splitmix
 * draws, so a resource's text, UID, ETag and modification time depend only on its index and on the
 * order of the draw calls. EventText chooses one of several event shapes from index modulo 20,
 * writes every content line through AddLine so long lines fold, and writes dates through
 * CivilFromDays. GenerateEvents pairs each text with an href, ETag and HTTP date and wraps all of
 * them in one multistatus body. TCalendars keeps one result per count.
 */
#include "CalendarGenerator.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "MultistatusReplies.h"

namespace CalDAVBench {

namespace {

// Draws from a fixed sequence per resource, so that a calendar never changes
// between runs (splitmix64).
class TDraw {
 public:
  explicit TDraw(uint64_t seed) : FState(seed) {}
  // Each call advances the state by a fixed step and mixes it. Adding, removing or reordering any
  // Next, Below or Pick call in a generator shifts every later value for that resource.
  uint64_t Next() {
    uint64_t z = (FState += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Returns 0 to n - 1 by modulo; n must be positive, since 0 would divide by zero.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // Picks one entry of a fixed array; with N = 16, Below(16) yields an index from 0 to 15.
  template <class T, size_t N>
  const T& Pick(const std::array<T, N>& choices) {
    return choices[static_cast<size_t>(Below(static_cast<int>(N)))];
  }

 private:
  uint64_t FState;
};

// Values as they stand in the text: commas, semicolons and backslashes
// escaped, line breaks written \n (RFC 5545 3.3.11).
const std::array<const char*, 16> kSummaries{
    "Weekly planning\\, with coffee",
    "Zahnarzt – Kontrolle",
    "Réunion d'équipe",
    "会議：四半期レビュー",
    "R&D review <draft>",
    "Birthday 🎂 Anna",
    "Stand-up\\; daily",
    "Путешествие в Санкт-Петербург",
    "Backup \\\\\\\\fileserver\\\\share",
    "Café Müller",
    "Quarterly numbers 📈",
    "Ώρα γυμναστικής",
    "Lunch with Jürgen",
    "Flight LH 400 FRA → JFK",
    "Parent-teacher evening",
    "Sprint review\\, demo and retro",
};
// About two in three events draw one of these, because LOCATION is added only when Below(3) is
// nonzero.
const std::array<const char*, 8> kLocations{
    "Room 4\\; second floor",
    "Hauptstraße 12\\, 10115 Berlin",
    "東京オフィス 3F",
    "Online",
    "Café de Flore\\, 172 Bd Saint-Germain\\, Paris",
    "https://meet.example.org/abc-defg-hij",
    "Gate B22",
    "Zürich HB\\, Treffpunkt",
};
// Description joins one to three of these with an escaped blank line between them.
const std::array<const char*, 8> kSentences{
    "Agenda:\\n1. Last week\\n2. This week\\n3. Anything else that needs the whole team\\, "
    "if time allows.",
    "Bitte die Unterlagen vorher lesen\\; die Präsentation folgt per E-Mail.",
    "Merci de confirmer votre présence avant vendredi.",
    "資料は共有フォルダにあります。事前に目を通してください。",
    "Dial-in: +1 555 0100\\, PIN 4711#",
    "Bring the signed forms\\, a pen and your ID card.",
    "Не забудьте паспорт и билеты.",
    "Notes from last time are in the wiki under Projects\\\\2024\\\\Planning.",
};
// Attendee and organizer values, written after a CN= parameter; a display name that holds a comma
// is quoted so the comma does not end the parameter.
const std::array<const char*, 6> kPeople{
    "\"Doe, Jane\":mailto:jane.doe@example.org", "Jürgen Weiß:mailto:juergen.weiss@example.de",
    "Émilie Dubois:mailto:emilie@example.fr",    "山田 太郎:mailto:yamada@example.jp",
    "Sam O'Neill:mailto:sam@example.com",        "Ana García:mailto:ana.garcia@example.es",
};
// Each resource draws one of these for its PRODID line.
const std::array<const char*, 4> kProducts{
    "-//Example Corp.//Calendar 2.4//EN",
    "-//Mozilla.org/NONSGML Mozilla Calendar V1.1//EN",
    "-//Apple Inc.//macOS 14.2//EN",
    "-//Google Inc//Google Calendar 70.9054//EN",
};

// Inserted only into resources of kind 13 and 14, whose times and weekly rule refer to it by TZID.
const char* const kNewYorkZone =
    "BEGIN:VTIMEZONE\r\n"
    "TZID:America/New_York\r\n"
    "BEGIN:DAYLIGHT\r\n"
    "TZOFFSETFROM:-0500\r\n"
    "TZOFFSETTO:-0400\r\n"
    "TZNAME:EDT\r\n"
    "DTSTART:19700308T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
    "END:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\n"
    "TZOFFSETFROM:-0400\r\n"
    "TZOFFSETTO:-0500\r\n"
    "TZNAME:EST\r\n"
    "DTSTART:19701101T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
    "END:STANDARD\r\n"
    "END:VTIMEZONE\r\n";

// Days since 1 January 2023, where the generated events begin.
constexpr int kFirstDay = 19358;  // days from 1970-01-01 to 2023-01-01
// The start day of each event is drawn from kFirstDay to kFirstDay + 1459.
constexpr int kSpanDays = 4 * 365;

struct TCivilDate {
  // Month runs 1 to 12 and Day runs 1 to 31.
  int Year, Month, Day;
};

// The date `days` after 1 January 1970 (the proleptic Gregorian calendar).
TCivilDate CivilFromDays(int days) {
  // Trace for kFirstDay: days 738826, era 5, dayOfEra 8341, yearOfEra 22, dayOfYear 306,
  // monthIndex 10, day 1, month 1, year 22 + 2000 + 1 = 2023.
  days += 719468;
  const int era = days / 146097;
  const int dayOfEra = days - era * 146097;
  const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int monthIndex = (5 * dayOfYear + 2) / 153;
  const int day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const int month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Eight digits, e.g. {2023, 1, 1} becomes "20230101".
std::string DateValue(int days) {
  const TCivilDate date = CivilFromDays(days);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", date.Year, date.Month, date.Day);
  return text;
}

// "YYYYMMDDTHHMMSS", local or floating time.
std::string DateTimeValue(int days, int minutes) {
  char text[16];
  // Seconds are always 00 and minutes must stay below 24 * 60, because no day carry is made; 615
  // minutes gives "T101500".
  std::snprintf(text, sizeof text, "T%02d%02d00", minutes / 60, minutes % 60);
  return DateValue(days) + text;
}

// An HTTP date (RFC 9110 5.6.7) for getlastmodified.
std::string HttpDate(int days, int minutes) {
  // Day 0 of the count was a Thursday, so days % 7 indexes from "Thu"; kFirstDay % 7 is 3, which
  // gives "Sun".
  static const char* const kWeekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const TCivilDate date = CivilFromDays(days);
  char text[40];
  // Seconds are always 17.
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:17 GMT", kWeekdays[days % 7],
                date.Day, kMonths[date.Month - 1], date.Year, minutes / 60, minutes % 60);
  return text;
}

// Adds one content line, folded after 75 octets without splitting a UTF-8
// sequence (RFC 5545 3.1).
void AddLine(std::string& text, const std::string& line) {
  // A line of 200 ASCII octets becomes 75 octets, then a space and 74, then a space and 51, each
  // piece ending in CR LF.
  constexpr size_t kMaxOctets = 75;
  size_t start = 0;
  size_t room = kMaxOctets;
  // Measures the line in octets, not characters, so multi-byte UTF-8 text folds sooner than ASCII.
  while (line.size() - start > room) {
    size_t end = start + room;
    while (end > start && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    text.append(line, start, end - start);
    text += "\r\n ";
    // The inner loop above backed end off over bytes of the form 10xxxxxx, so each break falls
    // before a UTF-8 lead byte and no sequence is cut.
    start = end;
    room = kMaxOctets - 1;  // the continuation's leading space counts
  }
  text.append(line, start, std::string::npos);
  text += "\r\n";
}

// Sentences stay escaped as in the text, so the joins are the two-character sequence backslash n
// and not real line breaks. The final "Ref." number makes each description unique.
std::string Description(TDraw& draw, int index) {
  std::string description = draw.Pick(kSentences);
  for (int more = draw.Below(3); more > 0; --more)
    description += std::string("\\n\\n") + draw.Pick(kSentences);
  return description + "\\nRef. " + std::to_string(index);
}

// Alarm lines are appended directly without AddLine; they are short enough that no folding is
// needed.
void AddAlarm(std::string& text, const std::string& trigger, const char* action = "DISPLAY") {
  text += "BEGIN:VALARM\r\nACTION:";
  text += action;
  text += "\r\nDESCRIPTION:Reminder\r\nTRIGGER:" + trigger + "\r\n";
  // An EMAIL alarm also carries SUMMARY and ATTENDEE, which RFC 5545 requires for that action.
  if (std::string(action) == "EMAIL")
    text += "SUMMARY:Reminder\r\nATTENDEE:mailto:anna@example.org\r\n";
  text += "END:VALARM\r\n";
}

// What every event carries, whatever its kind: its identity, its stamps and its texts.
void AddCommonLines(std::string& text, TDraw& draw, const std::string& uid, int index,
                    int stampDay) {
  // DTSTAMP and LAST-MODIFIED share stampDay at 09:00 UTC, and CREATED lies three days earlier at
  // 08:15.
  AddLine(text, "UID:" + uid);
  AddLine(text, "DTSTAMP:" + DateTimeValue(stampDay, 9 * 60) + "Z");
  AddLine(text, "CREATED:" + DateTimeValue(stampDay - 3, 8 * 60 + 15) + "Z");
  AddLine(text, "LAST-MODIFIED:" + DateTimeValue(stampDay, 9 * 60) + "Z");
  AddLine(text, "SEQUENCE:" + std::to_string(draw.Below(4)));
  AddLine(text, std::string("SUMMARY:") + draw.Pick(kSummaries));
  // The location is drawn only when the event has one, so events with and without a location
  // consume different numbers of draws afterwards.
  if (draw.Below(3) > 0) AddLine(text, std::string("LOCATION:") + draw.Pick(kLocations));
  AddLine(text, "DESCRIPTION:" + Description(draw, index));
  // About one event in four is private.
  AddLine(text, draw.Below(4) == 0 ? "CLASS:PRIVATE" : "CLASS:PUBLIC");
  AddLine(text, "TRANSP:OPAQUE");
}

void AddAttendees(std::string& text, TDraw& draw) {
  AddLine(text, std::string("ORGANIZER;CN=") + draw.Pick(kPeople));
  // Two to five attendees, each drawn independently, so the same person can appear twice or can
  // also be the organizer.
  for (int n = 2 + draw.Below(4); n > 0; --n)
    AddLine(text, std::string("ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=") +
                      (draw.Below(2) ? "ACCEPTED" : "NEEDS-ACTION") +
                      ";RSVP=TRUE;CN=" + draw.Pick(kPeople));
}

// The text of resource `index` with its UID.
std::string EventText(int index, const std::string& uid) {
  // A seed that differs from Uid's and GenerateEvents's, so the text draws do not repeat the UID
  // or ETag draws.
  TDraw draw(static_cast<uint64_t>(index) * 7919 + 17);
  const int day = kFirstDay + draw.Below(kSpanDays);
  // start + length is at most 18:45 + 180 minutes = 21:45, and the moved occurrence ends at most
  // an hour later, so times never pass midnight.
  const int start = 7 * 60 + 15 * draw.Below(48);  // 07:00 to 18:45
  const int length = 30 * (1 + draw.Below(6));
  const int stampDay = day - 1 - draw.Below(60);
  // Kinds 0 to 7, 18 and 19 use the Berlin zone, 13 and 14 are New York weekly series, 8, 9, 10
  // and 15 are in UTC, 11 and 12 are all-day, and 16 and 17 are floating with a DURATION.
  const int kind = index % 20;

  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
  AddLine(text, std::string("PRODID:") + draw.Pick(kProducts));
  text += "CALSCALE:GREGORIAN\r\n";
  const bool berlin = kind < 8 || kind >= 18;
  const bool newYork = kind == 13 || kind == 14;
  if (berlin) text += BerlinTimeZone;
  if (newYork) text += kNewYorkZone;
  // For kinds with neither block, this holds the New York prefix but is never written, because
  // only zoned times and the moved occurrence use it.
  const std::string zone = berlin ? ";TZID=Europe/Berlin:" : ";TZID=America/New_York:";

  text += "BEGIN:VEVENT\r\n";
  AddCommonLines(text, draw, uid, index, stampDay);
  if (kind < 8 || kind >= 18 || newYork) {
    // Wall-clock time in the zone of the VTIMEZONE (RFC 5545 3.3.5, form 3).
    AddLine(text, "DTSTART" + zone + DateTimeValue(day, start));
    AddLine(text, "DTEND" + zone + DateTimeValue(day, start + length));
  } else if (kind <= 10 || kind == 15) {
    AddLine(text, "DTSTART:" + DateTimeValue(day, start) + "Z");
    AddLine(text, "DTEND:" + DateTimeValue(day, start + length) + "Z");
  } else if (kind <= 12) {
    AddLine(text, "DTSTART;VALUE=DATE:" + DateValue(day));
    // The end date is exclusive, so all-day events last one to three days.
    AddLine(text, "DTEND;VALUE=DATE:" + DateValue(day + 1 + draw.Below(3)));
  } else {
    AddLine(text, "DTSTART:" + DateTimeValue(day, start));
    // Written without Z or TZID, so kinds 16 and 17 are floating local times.
    AddLine(text, "DURATION:PT" + std::to_string(length) + "M");
  }
  if (kind >= 18) {
    AddAttendees(text, draw);
    AddLine(text, "CATEGORIES:Work,Meetings,Q" + std::to_string(1 + draw.Below(4)));
    AddLine(text, "URL:https://intranet.example.org/meetings/" + std::to_string(index) +
                      "?view=details&lang=de");
  }
  if (newYork) AddLine(text, "RRULE:FREQ=WEEKLY;UNTIL=20271231T235959Z");
  if (kind == 15) {
    // Ten daily occurrences, of which the fourth, three days after the start, is left out by
    // EXDATE.
    AddLine(text, "RRULE:FREQ=DAILY;COUNT=10");
    AddLine(text, "EXDATE:" + DateTimeValue(day + 3, start) + "Z");
  }
  // Even kinds get a 15-minute display alarm; kind 16 is even and therefore ends up with three
  // alarms.
  if (kind % 2 == 0) AddAlarm(text, "-PT15M");
  if (kind == 11) AddAlarm(text, "-PT15H");
  if (kind >= 16 && kind < 18) {
    AddAlarm(text, "-PT10M");
    AddAlarm(text, "-P1D", "EMAIL");
  }
  text += "END:VEVENT\r\n";
  // The override shares the UID and the zone of the series. Its RECURRENCE-ID names the original
  // second start at day + 7, while its own DTSTART and DTEND are an hour later.
  if (newYork) {
    // The second occurrence, moved by an hour and renamed.
    text += "BEGIN:VEVENT\r\n";
    AddLine(text, "UID:" + uid);
    AddLine(text, "RECURRENCE-ID" + zone + DateTimeValue(day + 7, start));
    AddLine(text, "DTSTAMP:" + DateTimeValue(stampDay, 9 * 60) + "Z");
    AddLine(text, "DTSTART" + zone + DateTimeValue(day + 7, start + 60));
    AddLine(text, "DTEND" + zone + DateTimeValue(day + 7, start + 60 + length));
    AddLine(text, "SUMMARY:Moved: " + std::string(draw.Pick(kSummaries)));
    AddLine(text, "SEQUENCE:1");
    text += "END:VEVENT\r\n";
  }
  text += "END:VCALENDAR\r\n";
  return text;
}

// Formatted like a version-4 UUID, with a literal 4 at the start of the third group: 36 characters
// plus the 12-character suffix, well within the 64-byte buffer.
std::string Uid(int index) {
  TDraw draw(static_cast<uint64_t>(index));
  char text[64];
  std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%012llx@example.org",
                static_cast<unsigned>(draw.Next()), static_cast<unsigned>(draw.Below(0x10000)),
                static_cast<unsigned>(draw.Below(0x1000)),
                static_cast<unsigned>(draw.Below(0x10000)),
                static_cast<unsigned long long>(draw.Next() & 0xffffffffffffULL));
  return text;
}

}  // namespace

// Defined outside the unnamed namespace because the header declares it extern for other
// benchmarks. Resources of the Berlin kinds carry it.
const char* const BerlinTimeZone =
    "BEGIN:VTIMEZONE\r\n"
    "TZID:Europe/Berlin\r\n"
    "X-LIC-LOCATION:Europe/Berlin\r\n"
    "BEGIN:DAYLIGHT\r\n"
    "TZOFFSETFROM:+0100\r\n"
    "TZOFFSETTO:+0200\r\n"
    "TZNAME:CEST\r\n"
    "DTSTART:19700329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
    "END:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\n"
    "TZOFFSETFROM:+0200\r\n"
    "TZOFFSETTO:+0100\r\n"
    "TZNAME:CET\r\n"
    "DTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
    "END:STANDARD\r\n"
    "END:VTIMEZONE\r\n";

TGeneratedCalendar GenerateEvents(int count) {
  TGeneratedCalendar calendar;
  calendar.Texts.reserve(static_cast<size_t>(count));
  std::string responses;
  for (int index = 0; index < count; ++index) {
    const std::string uid = Uid(index);
    calendar.Texts.push_back(EventText(index, uid));
    // A third seed used only for ETag and LastModified, so these do not disturb the text draws
    // made by EventText.
    TDraw draw(static_cast<uint64_t>(index) * 31 + 5);
    CalDAVTest::TResource resource;
    // The href is the UID up to its '@', so each resource gets a distinct path ending in .ics.
    resource.Href = "/calendars/anna/home/" + uid.substr(0, uid.find('@')) + ".ics";
    resource.CalendarData = calendar.Texts.back();
    resource.ETag = "\"" + std::to_string(draw.Next() % 1000000007) + "\"";
    resource.LastModified = HttpDate(kFirstDay + draw.Below(kSpanDays), draw.Below(24 * 60));
    // Responses are concatenated in index order, so the reply lists resources in the same order as
    // Texts.
    responses += CalDAVTest::Response(resource);
  }
  calendar.Multistatus = CalDAVTest::Multistatus(responses);
  return calendar;
}

// The map keeps elements in place on insertion, so references returned earlier stay valid as new
// sizes are added.
const TGeneratedCalendar& TCalendars::Of(int count) {
  auto found = FMade.find(count);
  if (found == FMade.end()) found = FMade.emplace(count, GenerateEvents(count)).first;
  return found->second;
}

}  // namespace CalDAVBench
