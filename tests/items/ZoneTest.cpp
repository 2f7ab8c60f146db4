// Date-times in the zone their TZID names: read from the system's zoneinfo zone
// or the resource's own VTIMEZONE, and written back in that zone when changed.
#include "ItemText.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ScopedEnv.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

constexpr double kTolerance = 1e-9;

TDateTime At(int year, int month, int day, int hour = 0, int minute = 0) {
  return EncodeDate(year, month, day) + EncodeTime(hour, minute, 0, 0);
}

bool HasZoneinfo(const std::string& name) {
  return std::filesystem::exists("/usr/share/zoneinfo/" + name);
}

// Outlook writes its own zone names, with daylight rules from 1601 on.
const std::string kOutlookName = "(UTC-05:00) Eastern Time (US & Canada)";
const std::vector<std::string> kOutlookZone{"BEGIN:VTIMEZONE",
                                            "TZID:" + kOutlookName,
                                            "BEGIN:STANDARD",
                                            "DTSTART:16010101T020000",
                                            "TZOFFSETFROM:-0400",
                                            "TZOFFSETTO:-0500",
                                            "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=1SU;BYMONTH=11",
                                            "END:STANDARD",
                                            "BEGIN:DAYLIGHT",
                                            "DTSTART:16010101T020000",
                                            "TZOFFSETFROM:-0500",
                                            "TZOFFSETTO:-0400",
                                            "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=2SU;BYMONTH=3",
                                            "END:DAYLIGHT",
                                            "END:VTIMEZONE"};

// A zone whose rules changed: war time from a date list, no daylight time
// from 1945 to 1987, the rules of 1987 to 2006 (first Sunday in April, last
// Sunday in October, ended by UNTIL) and those since 2007.
const std::vector<std::string> kHistoricZone{
    "BEGIN:VTIMEZONE",
    "TZID:Example Historic",
    "BEGIN:STANDARD",
    "DTSTART:19200101T000000",
    "TZOFFSETFROM:-0500",
    "TZOFFSETTO:-0500",
    "END:STANDARD",
    "BEGIN:DAYLIGHT",
    "DTSTART:19420209T020000",
    "RDATE:19420209T020000",
    "TZOFFSETFROM:-0500",
    "TZOFFSETTO:-0400",
    "END:DAYLIGHT",
    "BEGIN:STANDARD",
    "DTSTART:19450930T020000",
    "TZOFFSETFROM:-0400",
    "TZOFFSETTO:-0500",
    "END:STANDARD",
    "BEGIN:DAYLIGHT",
    "DTSTART:19870405T020000",
    "RRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU;UNTIL=20060402T070000Z",
    "TZOFFSETFROM:-0500",
    "TZOFFSETTO:-0400",
    "END:DAYLIGHT",
    "BEGIN:STANDARD",
    "DTSTART:19871025T020000",
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;UNTIL=20061029T060000Z",
    "TZOFFSETFROM:-0400",
    "TZOFFSETTO:-0500",
    "END:STANDARD",
    "BEGIN:DAYLIGHT",
    "DTSTART:20070311T020000",
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU",
    "TZOFFSETFROM:-0500",
    "TZOFFSETTO:-0400",
    "END:DAYLIGHT",
    "BEGIN:STANDARD",
    "DTSTART:20071104T020000",
    "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU",
    "TZOFFSETFROM:-0400",
    "TZOFFSETTO:-0500",
    "END:STANDARD",
    "END:VTIMEZONE"};

struct ZoneCase {
  std::string name;
  std::string tzid;               // the parameter as written, quotes included
  std::vector<std::string> zone;  // the resource's VTIMEZONE; none for zoneinfo zones
  std::string wallClock;          // the DTSTART value
  TDateTime utc;                  // the instant it names
  std::string written;            // the value written for that instant
  std::string zoneinfo = {};      // the zoneinfo file the case needs
};

void PrintTo(const ZoneCase& c, std::ostream* os) {
  *os << c.name;
}

std::string Resource(const ZoneCase& c, const std::string& wallClock) {
  std::vector<std::string> lines{"BEGIN:VCALENDAR", "VERSION:2.0"};
  lines.insert(lines.end(), c.zone.begin(), c.zone.end());
  for (const std::string& line :
       {std::string("BEGIN:VEVENT"), std::string("UID:zone-case@example.com"),
        "DTSTART;TZID=" + c.tzid + ":" + wallClock, std::string("SUMMARY:x"),
        std::string("END:VEVENT"), std::string("END:VCALENDAR")}) {
    lines.push_back(line);
  }
  return Text(lines);
}

// The main component's line of the property.
std::string LineOf(const TCDItem& item, const std::string& name) {
  const int32_t index = item.FindProp(name, {});
  return index >= 0 ? item.FLines[index] : std::string();
}

class ZonedStart : public testing::TestWithParam<ZoneCase> {
 protected:
  void SetUp() override {
    if (!GetParam().zoneinfo.empty() && !HasZoneinfo(GetParam().zoneinfo))
      GTEST_SKIP() << "no zoneinfo file " << GetParam().zoneinfo << " (package tzdata)";
  }
};

// In a local zone of UTC the start is the instant itself.
TEST_P(ZonedStart, ReadsTheInstantTheZoneGivesIt) {
  ScopedTZ tz("UTC0");
  TCDEvent event(nullptr);
  event.Parse(Resource(GetParam(), GetParam().wallClock));
  EXPECT_NEAR(event.FStart, GetParam().utc, kTolerance);
}

// Read, set, write, read: a start set to the instant is written as its
// wall-clock time in the zone, under the same TZID, and reads back the same.
TEST_P(ZonedStart, IsWrittenBackInItsZone) {
  const ZoneCase& c = GetParam();
  ScopedTZ tz("<+0545>-5:45");
  TCDEvent event(nullptr);
  event.Parse(Resource(c, "20200102T120000"));
  const TDateTime start = UTCToLocal(c.utc);
  event.SetStart(start);
  EXPECT_EQ(LineOf(event, "DTSTART"), "DTSTART;TZID=" + c.tzid + ":" + c.written);

  TCDEvent again(nullptr);
  again.Parse(event.GetText());
  EXPECT_NEAR(again.FStart, start, kTolerance);
  EXPECT_EQ(RawParamValue(LineOf(again, "DTSTART"), "TZID"), c.tzid);
}

std::vector<ZoneCase> SystemZoneCases() {
  const std::string berlin = "Europe/Berlin", york = "America/New_York",
                    sydney = "Australia/Sydney", kolkata = "Asia/Kolkata";
  return {
      {"BerlinWinter",
       berlin,
       {},
       "20240115T100000",
       At(2024, 1, 15, 9),
       "20240115T100000",
       berlin},
      {"BerlinSummer",
       berlin,
       {},
       "20240715T100000",
       At(2024, 7, 15, 8),
       "20240715T100000",
       berlin},
      // 02:00 to 03:00 does not exist on 31 March: 02:30 reads as 03:30.
      {"BerlinGap",
       berlin,
       {},
       "20240331T023000",
       At(2024, 3, 31, 1, 30),
       "20240331T033000",
       berlin},
      {"BerlinAfterSpring",
       berlin,
       {},
       "20240331T033000",
       At(2024, 3, 31, 1, 30),
       "20240331T033000",
       berlin},
      // 02:00 to 03:00 comes twice on 27 October: the first one counts.
      {"BerlinTwice",
       berlin,
       {},
       "20241027T023000",
       At(2024, 10, 27, 0, 30),
       "20241027T023000",
       berlin},
      {"BerlinAfterAutumn",
       berlin,
       {},
       "20241027T033000",
       At(2024, 10, 27, 2, 30),
       "20241027T033000",
       berlin},
      {"NewYorkWinter", york, {}, "20240115T100000", At(2024, 1, 15, 15), "20240115T100000", york},
      {"NewYorkSummer", york, {}, "20240715T100000", At(2024, 7, 15, 14), "20240715T100000", york},
      {"NewYorkAfterSpring",
       york,
       {},
       "20240310T033000",
       At(2024, 3, 10, 7, 30),
       "20240310T033000",
       york},
      {"NewYorkAfterAutumn",
       york,
       {},
       "20241103T023000",
       At(2024, 11, 3, 7, 30),
       "20241103T023000",
       york},
      // Before 2007 daylight time began in April: the zone's history, not today's rule.
      {"NewYork2006", york, {}, "20060320T100000", At(2006, 3, 20, 15), "20060320T100000", york},
      // In the south daylight time spans the turn of the year.
      {"SydneySummer",
       sydney,
       {},
       "20240115T100000",
       At(2024, 1, 14, 23),
       "20240115T100000",
       sydney},
      {"SydneyWinter",
       sydney,
       {},
       "20240715T100000",
       At(2024, 7, 15, 0),
       "20240715T100000",
       sydney},
      {"SydneyAfterAutumn",
       sydney,
       {},
       "20240407T033000",
       At(2024, 4, 6, 17, 30),
       "20240407T033000",
       sydney},
      {"SydneyAfterSpring",
       sydney,
       {},
       "20241006T033000",
       At(2024, 10, 5, 16, 30),
       "20241006T033000",
       sydney},
      // Half an hour off UTC, no daylight time; +06:30 in the war years.
      {"KolkataWinter",
       kolkata,
       {},
       "20240115T100000",
       At(2024, 1, 15, 4, 30),
       "20240115T100000",
       kolkata},
      {"KolkataSummer",
       kolkata,
       {},
       "20240715T100000",
       At(2024, 7, 15, 4, 30),
       "20240715T100000",
       kolkata},
      {"Kolkata1943",
       kolkata,
       {},
       "19430101T120000",
       At(1943, 1, 1, 5, 30),
       "19430101T120000",
       kolkata},
  };
}

std::vector<ZoneCase> ResourceZoneCases() {
  // Quoted, since the name holds a colon.
  const std::string outlook = "\"" + kOutlookName + "\"";
  const std::string historic = "Example Historic";
  return {
      {"OutlookWinter", outlook, kOutlookZone, "20240115T100000", At(2024, 1, 15, 15),
       "20240115T100000"},
      {"OutlookSummer", outlook, kOutlookZone, "20240715T100000", At(2024, 7, 15, 14),
       "20240715T100000"},
      {"OutlookGap", outlook, kOutlookZone, "20240310T023000", At(2024, 3, 10, 7, 30),
       "20240310T033000"},
      {"OutlookAfterSpring", outlook, kOutlookZone, "20240310T033000", At(2024, 3, 10, 7, 30),
       "20240310T033000"},
      {"OutlookTwice", outlook, kOutlookZone, "20241103T013000", At(2024, 11, 3, 5, 30),
       "20241103T013000"},
      {"OutlookAfterAutumn", outlook, kOutlookZone, "20241103T023000", At(2024, 11, 3, 7, 30),
       "20241103T023000"},
      {"HistoricWarTime", historic, kHistoricZone, "19430601T120000", At(1943, 6, 1, 16),
       "19430601T120000"},
      {"HistoricPostWar", historic, kHistoricZone, "19500601T120000", At(1950, 6, 1, 17),
       "19500601T120000"},
      {"HistoricOldRulesWinter", historic, kHistoricZone, "20050320T100000", At(2005, 3, 20, 15),
       "20050320T100000"},
      {"HistoricOldRulesAfterSpring", historic, kHistoricZone, "20050403T033000",
       At(2005, 4, 3, 7, 30), "20050403T033000"},
      {"HistoricOldRulesTwice", historic, kHistoricZone, "20051030T013000", At(2005, 10, 30, 5, 30),
       "20051030T013000"},
      {"HistoricNewRulesAfterSpring", historic, kHistoricZone, "20240310T033000",
       At(2024, 3, 10, 7, 30), "20240310T033000"},
      {"HistoricNewRulesSummer", historic, kHistoricZone, "20240715T100000", At(2024, 7, 15, 14),
       "20240715T100000"},
      {"HistoricNewRulesAfterAutumn", historic, kHistoricZone, "20241103T023000",
       At(2024, 11, 3, 7, 30), "20241103T023000"},
  };
}

INSTANTIATE_TEST_SUITE_P(Zoneinfo, ZonedStart, testing::ValuesIn(SystemZoneCases()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(VTimeZone, ZonedStart, testing::ValuesIn(ResourceZoneCases()),
                         [](const auto& info) { return info.param.name; });

std::unique_ptr<TCDEvent> ParsedEvent(const std::vector<std::string>& zone,
                                      const std::vector<std::string>& body) {
  std::vector<std::string> lines{"BEGIN:VCALENDAR", "VERSION:2.0"};
  lines.insert(lines.end(), zone.begin(), zone.end());
  lines.push_back("BEGIN:VEVENT");
  lines.insert(lines.end(), body.begin(), body.end());
  lines.insert(lines.end(), {"END:VEVENT", "END:VCALENDAR"});
  auto event = std::make_unique<TCDEvent>(nullptr);
  event->Parse(Text(lines));
  return event;
}

// A TZID that neither the system nor the resource knows names no zone: the
// value is local wall-clock time, and a changed value is written in UTC as a
// value without TZID is.
TEST(UnknownZone, ReadsAsLocalTimeAndIsWrittenInUTC) {
  ScopedTZ tz(kNorthern);
  const auto event =
      ParsedEvent({}, {"DTSTART;TZID=Nowhere Standard Time:20240115T100000",
                       "DTEND;TZID=\"Nowhere: Standard Time\":20240115T110000", "SUMMARY:x"});
  EXPECT_NEAR(event->FStart, At(2024, 1, 15, 10), kTolerance);
  EXPECT_NEAR(event->FEnd, At(2024, 1, 15, 11), kTolerance);
  EXPECT_FALSE(event->Zones().Find("Nowhere Standard Time"));
  event->SetEnd(At(2024, 1, 15, 12));
  event->SetStart(At(2024, 1, 15, 11));
  EXPECT_EQ(LineOf(*event, "DTSTART"), "DTSTART:20240115T100000Z");
  EXPECT_EQ(LineOf(*event, "DTEND"), "DTEND:20240115T110000Z");
}

// The system's zone of a name wins over the resource's block of that name.
TEST(ResourceZone, TheSystemsZoneOfTheNameWins) {
  if (!HasZoneinfo("America/New_York")) GTEST_SKIP() << "no zoneinfo files (package tzdata)";
  ScopedTZ tz("UTC0");
  std::vector<std::string> zone = kOutlookZone;
  zone[1] = "TZID:America/New_York";
  zone[5] = zone[11] = "TZOFFSETTO:+0300";
  const auto event = ParsedEvent(zone, {"DTSTART;TZID=America/New_York:20240115T100000"});
  EXPECT_NEAR(event->FStart, At(2024, 1, 15, 15), kTolerance);
}

// A block that does not read defines no zone; the item still parses.
TEST(ResourceZone, BlockThatDoesNotReadLeavesLocalTime) {
  ScopedTZ tz("UTC0");
  for (const auto& [index, line] :
       std::vector<std::pair<size_t, std::string>>{{3, "DTSTART:1601XX01T020000"},
                                                   {5, "TZOFFSETTO:-05"},
                                                   {3, "DTSTART:"},
                                                   {6, "RRULE:FREQ=YEARLY;UNTIL=2006XX02"}}) {
    std::vector<std::string> zone = kOutlookZone;
    zone[index] = line;
    if (line == "TZOFFSETTO:-05") zone[11] = line;
    const auto event = ParsedEvent(zone, {"DTSTART;TZID=\"" + kOutlookName + "\":20240115T100000"});
    EXPECT_NEAR(event->FStart, At(2024, 1, 15, 10), kTolerance) << line;
  }
}

// DTEND and a task's DUE follow their own TZID as DTSTART does.
TEST(ResourceZone, EndAndDueAreWrittenInTheirZone) {
  ScopedTZ tz(kNorthern);
  const std::string outlook = "TZID=\"" + kOutlookName + "\"";
  const auto event = ParsedEvent(kOutlookZone, {"DTSTART;TZID=Europe/Berlin:20240715T100000",
                                                "DTEND;" + outlook + ":20240715T050000"});
  EXPECT_NEAR(event->FEnd, At(2024, 7, 15, 11), kTolerance);
  event->SetEnd(At(2024, 7, 15, 12));
  EXPECT_EQ(LineOf(*event, "DTEND"), "DTEND;" + outlook + ":20240715T060000");

  std::vector<std::string> lines{"BEGIN:VCALENDAR"};
  lines.insert(lines.end(), kOutlookZone.begin(), kOutlookZone.end());
  lines.insert(lines.end(), {"BEGIN:VTODO", "DUE;VALUE=DATE-TIME;" + outlook + ":20240115T100000",
                             "END:VTODO", "END:VCALENDAR"});
  TCDTask task(nullptr);
  task.Parse(Text(lines));
  EXPECT_NEAR(task.Due(), At(2024, 1, 15, 16), kTolerance);
  task.SetDue(At(2024, 1, 16, 16));
  EXPECT_EQ(LineOf(task, "DUE"), "DUE;" + outlook + ":20240116T100000");
}

}  // namespace
