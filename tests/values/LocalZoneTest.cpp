#include "CalDAV.h"
#include "Dates.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

// The fields of a change rule that the zone arithmetic reads.
struct Change {
  int month, occurrence, weekday, hour, minute;
};

Change ChangeOf(const TSystemTime& date) {
  return {date.wMonth, date.wDay, date.wDayOfWeek, static_cast<int16_t>(date.wHour), date.wMinute};
}

bool operator==(const Change& a, const Change& b) {
  return std::tie(a.month, a.occurrence, a.weekday, a.hour, a.minute) ==
         std::tie(b.month, b.occurrence, b.weekday, b.hour, b.minute);
}

void PrintTo(const Change& c, std::ostream* os) {
  *os << "M" << c.month << "." << c.occurrence << "." << c.weekday << "/" << c.hour << ":"
      << c.minute;
}

struct RuleCase {
  std::string rule;
  int32_t bias, daylightBias;
  Change daylight, standard;
};

void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << c.rule;
}

class PosixRule : public testing::TestWithParam<RuleCase> {};

TEST_P(PosixRule, FillsTheZoneRecord) {
  const RuleCase& c = GetParam();
  TTimeZoneInformation zone;
  ASSERT_TRUE(ParsePosixTZ(c.rule, zone));
  EXPECT_EQ(zone.Bias, c.bias);
  EXPECT_EQ(zone.StandardBias, 0);
  EXPECT_EQ(zone.DaylightBias, c.daylightBias);
  EXPECT_EQ(ChangeOf(zone.DaylightDate), c.daylight);
  EXPECT_EQ(ChangeOf(zone.StandardDate), c.standard);
}

constexpr Change kNone{0, 0, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Rules, PosixRule,
    testing::Values(
        RuleCase{kNorthern, -60, -60, {3, 5, 0, 2, 0}, {10, 5, 0, 3, 0}},
        RuleCase{"CET-1CEST,M3.5.0,M10.5.0/3", -60, -60, {3, 5, 0, 2, 0}, {10, 5, 0, 3, 0}},
        RuleCase{kSouthern, -600, -60, {10, 1, 0, 2, 0}, {4, 1, 0, 3, 0}},
        RuleCase{"EST5EDT,M3.2.0,M11.1.0", 300, -60, {3, 2, 0, 2, 0}, {11, 1, 0, 2, 0}},
        // Without change rules the customary US rules apply.
        RuleCase{"EST5EDT", 300, -60, {3, 2, 0, 2, 0}, {11, 1, 0, 2, 0}},
        RuleCase{"<+0330>-3:30", -210, 0, kNone, kNone}, RuleCase{"UTC0", 0, 0, kNone, kNone},
        RuleCase{"<-0930>+9:30", 570, 0, kNone, kNone},
        // Change times outside 00:00 to 24:00.
        RuleCase{"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 120, -60, {3, 5, 0, -1, 0}, {10, 5, 0, 0, 0}},
        RuleCase{"IST-2IDT,M3.4.4/26,M10.5.0", -120, -60, {3, 4, 4, 26, 0}, {10, 5, 0, 2, 0}},
        RuleCase{
            "XST3XDT,M3.5.0/-1:30,M10.5.0/167", 180, -60, {3, 5, 0, -2, 30}, {10, 5, 0, 167, 0}},
        // Daylight time of half an hour, and negative daylight saving.
        RuleCase{
            "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", -630, -30, {10, 1, 0, 2, 0}, {4, 1, 0, 2, 0}},
        RuleCase{"IST-1GMT0,M10.5.0,M3.5.0/1", -60, 60, {10, 5, 0, 2, 0}, {3, 5, 0, 1, 0}},
        // Daylight time all year is a fixed offset.
        RuleCase{"EST5EDT,0/0,J365/25", 240, 0, kNone, kNone},
        // Days of the year have no weekday-of-month form: the Sunday of their week.
        RuleCase{"XST5XDT,J60,J300/1", 300, -60, {3, 1, 0, 2, 0}, {10, 4, 0, 1, 0}},
        RuleCase{"XST5XDT,59,299", 300, -60, {3, 1, 0, 2, 0}, {10, 4, 0, 2, 0}}));

TEST(PosixRule, RejectsWhatIsNoRule) {
  for (const char* rule :
       {"", "CET", "Europe/Berlin", "C-1", "CET-1CEST,M13.1.0,M10.5.0", "CET-1CEST,M3.0.0,M10.5.0",
        "CET-1CEST,M3.5.7,M10.5.0", "CET-1CEST,M3.5.0", "CET-1CEST,M3.5.0/168,M10.5.0", "CET-1x",
        "<+03", "<>-3", "CET-25", "CET-1CEST,J0,J365", "CET-1CEST,366,1"}) {
    TTimeZoneInformation zone;
    zone.Bias = 12345;
    EXPECT_FALSE(ParsePosixTZ(rule, zone)) << rule;
    EXPECT_EQ(zone.Bias, 12345) << rule;
  }
}

TEST(TransitionDate, FindsTheNthWeekdayOfTheMonth) {
  TTimeZoneInformation zone;
  ASSERT_TRUE(ParsePosixTZ(kNorthern, zone));
  EXPECT_EQ(TransitionDate(zone.DaylightDate, 2024), At(2024, 3, 31, 2));
  // October 2024 has only four Sundays.
  EXPECT_EQ(TransitionDate(zone.StandardDate, 2024), At(2024, 10, 27, 3));
  ASSERT_TRUE(ParsePosixTZ("<-02>2<-01>,M3.5.0/-1,M10.5.0/0", zone));
  EXPECT_EQ(TransitionDate(zone.DaylightDate, 2024), At(2024, 3, 30, 23));
  ASSERT_TRUE(ParsePosixTZ("IST-2IDT,M3.4.4/26,M10.5.0", zone));
  EXPECT_EQ(TransitionDate(zone.DaylightDate, 2024), At(2024, 3, 29, 2));
}

struct OffsetCase {
  const char* zone;
  TDateTime wallClock;
  int32_t minutes;
};

void PrintTo(const OffsetCase& c, std::ostream* os) {
  *os << c.zone << " @" << c.wallClock;
}

class OffsetAt : public testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetAt, FollowsTheZoneRules) {
  ScopedTZ tz(GetParam().zone);
  EXPECT_EQ(UTCOffsetMinutes(GetParam().wallClock), GetParam().minutes);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, OffsetAt,
    testing::Values(OffsetCase{kNorthern, At(2024, 3, 31, 1, 59), 60},
                    OffsetCase{kNorthern, At(2024, 3, 31, 2, 0), 120},
                    OffsetCase{kNorthern, At(2024, 10, 27, 2, 59), 120},
                    OffsetCase{kNorthern, At(2024, 10, 27, 3, 0), 60},
                    OffsetCase{kSouthern, At(2024, 4, 7, 2, 59), 660},
                    OffsetCase{kSouthern, At(2024, 4, 7, 3, 0), 600},
                    OffsetCase{kSouthern, At(2024, 10, 6, 1, 59), 600},
                    OffsetCase{kSouthern, At(2024, 10, 6, 2, 0), 660},
                    OffsetCase{"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", At(2024, 3, 30, 22, 59), -120},
                    OffsetCase{"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", At(2024, 3, 30, 23, 0), -60},
                    OffsetCase{"IST-1GMT0,M10.5.0,M3.5.0/1", At(2024, 1, 15), 0},
                    OffsetCase{"IST-1GMT0,M10.5.0,M3.5.0/1", At(2024, 7, 15), 60},
                    OffsetCase{"<+0330>-3:30", At(2024, 7, 15), 210},
                    OffsetCase{"", At(2024, 7, 15), 0}));

TEST(UTCToLocal, TakesTheOffsetInForceAtTheUTCInstant) {
  ScopedTZ tz(kNorthern);
  // Daylight time begins at 01:00 UTC on 31 March 2024.
  EXPECT_DOUBLE_EQ(UTCToLocal(At(2024, 3, 31, 0, 59)), At(2024, 3, 31, 1, 59));
  EXPECT_DOUBLE_EQ(UTCToLocal(At(2024, 3, 31, 1, 30)), At(2024, 3, 31, 3, 30));
  // It ends at 01:00 UTC on 27 October 2024: the hour 02:00-03:00 comes twice.
  EXPECT_DOUBLE_EQ(UTCToLocal(At(2024, 10, 27, 0, 59)), At(2024, 10, 27, 2, 59));
  EXPECT_DOUBLE_EQ(UTCToLocal(At(2024, 10, 27, 1, 0)), At(2024, 10, 27, 2, 0));
  EXPECT_DOUBLE_EQ(UTCToLocal(At(2024, 7, 1, 10, 0)), At(2024, 7, 1, 12, 0));
}

TEST(UTCToLocal, WorksInTheSouth) {
  ScopedTZ tz(kSouthern);
  // Standard time begins at 03:00 daylight time, 16:00 UTC the day before.
  EXPECT_DOUBLE_EQ(UTCToLocal(At(2024, 4, 6, 15, 59)), At(2024, 4, 7, 2, 59));
  EXPECT_DOUBLE_EQ(UTCToLocal(At(2024, 4, 6, 16, 0)), At(2024, 4, 7, 2, 0));
  EXPECT_DOUBLE_EQ(UTCToLocal(At(2024, 10, 5, 16, 0)), At(2024, 10, 6, 3, 0));
}

TEST(LocalToUTC, TakesTheOffsetAtTheWallClockTime) {
  ScopedTZ tz(kNorthern);
  EXPECT_DOUBLE_EQ(LocalToUTC(At(2024, 3, 31, 1, 30)), At(2024, 3, 31, 0, 30));
  EXPECT_DOUBLE_EQ(LocalToUTC(At(2024, 7, 1, 12, 0)), At(2024, 7, 1, 10, 0));
  EXPECT_DOUBLE_EQ(LocalToUTC(At(2024, 12, 1, 12, 0)), At(2024, 12, 1, 11, 0));
}

// RFC 5545 3.3.5: a time that the change to daylight time skips is read with
// the offset before the change, so it lands as far after the change as it lay
// after the change's wall-clock moment; a time that comes twice is the first.
TEST(LocalToUTC, ReadsATimeInTheGapForward) {
  {
    ScopedTZ tz(kNorthern);
    EXPECT_DOUBLE_EQ(LocalToUTC(At(2024, 3, 31, 2, 0)), At(2024, 3, 31, 1, 0));
    EXPECT_DOUBLE_EQ(LocalToUTC(At(2024, 3, 31, 2, 30)), At(2024, 3, 31, 1, 30));
    EXPECT_DOUBLE_EQ(LocalToUTC(At(2024, 3, 31, 3, 0)), At(2024, 3, 31, 1, 0));
    EXPECT_DOUBLE_EQ(LocalToUTC(At(2024, 10, 27, 2, 30)), At(2024, 10, 27, 0, 30));
    EXPECT_DOUBLE_EQ(LocalToUTC(At(2024, 10, 27, 3, 0)), At(2024, 10, 27, 2, 0));
    EXPECT_EQ(FormatDateTimeValue(At(2024, 3, 31, 2, 30)), "20240331T013000Z");
  }
  ScopedTZ tz(kSouthern);
  EXPECT_DOUBLE_EQ(LocalToUTC(At(2024, 10, 6, 2, 30)), At(2024, 10, 5, 16, 30));
  EXPECT_DOUBLE_EQ(LocalToUTC(At(2024, 4, 7, 2, 30)), At(2024, 4, 6, 15, 30));
}

TEST(LocalTimeZone, FollowsAChangeOfTZ) {
  {
    ScopedTZ tz("UTC0");
    EXPECT_EQ(UTCOffsetMinutes(At(2024, 7, 1)), 0);
  }
  {
    ScopedTZ tz(kNorthern);
    EXPECT_EQ(UTCOffsetMinutes(At(2024, 7, 1)), 120);
  }
  ScopedTZ tz(kSouthern);
  EXPECT_EQ(UTCOffsetMinutes(At(2024, 7, 1)), 600);
}

TEST(LocalTimeZone, ReadsANamedZoneinfoFile) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) {
    GTEST_SKIP() << "no zoneinfo files (package tzdata)";
  }
  for (const char* name : {":Europe/Berlin", "Europe/Berlin"}) {
    ScopedTZ tz(name);
    EXPECT_EQ(UTCOffsetMinutes(At(2024, 3, 31, 1, 59)), 60) << name;
    EXPECT_EQ(UTCOffsetMinutes(At(2024, 3, 31, 2, 0)), 120) << name;
    EXPECT_EQ(UTCOffsetMinutes(At(2024, 10, 27, 3, 0)), 60) << name;
  }
}

// A TZif file of version 2 with no transitions and the given footer rule.
std::string TZifWithRule(const std::string& rule) {
  auto header = [](char version) {
    std::string h = "TZif";
    h += version;
    h += std::string(15, '\0');
    const uint8_t counts[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 4};
    h.append(reinterpret_cast<const char*>(counts), sizeof counts);
    return h;
  };
  const std::string block = std::string(6, '\0') + "UTC" + '\0';  // one type, its name
  std::string data = header('2') + block + header('2') + block;
  return rule.empty() ? data : data + "\n" + rule + "\n";
}

struct TZifChange {
  int64_t at;      // seconds since 1970 UTC
  int32_t offset;  // seconds east of UTC from then on
};

void AppendBigEndian(std::string& data, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) data += static_cast<char>(value >> (8 * i) & 0xFF);
}

// A TZif file of version 2 with changes of offset and the given footer rule.
std::string TZifWithChanges(int32_t firstOffset, const std::vector<TZifChange>& changes,
                            const std::string& rule) {
  std::string data = TZifWithRule("");
  data.resize(data.size() / 2);  // the empty version 1 block
  data += "TZif2" + std::string(15, '\0');
  for (const uint64_t count : {0ul, 0ul, 0ul, changes.size(), changes.size() + 1, 4ul})
    AppendBigEndian(data, count, 4);
  for (const TZifChange& change : changes) AppendBigEndian(data, change.at, 8);
  for (size_t i = 0; i < changes.size(); ++i) data += static_cast<char>(i + 1);
  AppendBigEndian(data, static_cast<uint32_t>(firstOffset), 4);
  data += std::string(2, '\0');
  for (const TZifChange& change : changes) {
    AppendBigEndian(data, static_cast<uint32_t>(change.offset), 4);
    data += std::string(2, '\0');
  }
  return data + "UTC" + '\0' + "\n" + rule + "\n";
}

class ZoneFile : public testing::Test {
 protected:
  void SetUp() override {
    FDir = std::filesystem::temp_directory_path() / ("caldav-zone-" + std::to_string(::getpid()));
    std::filesystem::create_directories(FDir);
    // Zone files are looked at once a second; each test writes its own at the same paths.
    RecheckLocalTimeZone();
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }

  // Writes the file next to its place and renames it there, as tzdata updates do.
  std::string Write(const std::string& name, const std::string& content) {
    const auto path = FDir / name;
    const auto temporary = FDir / (name + ".new");
    std::ofstream(temporary, std::ios::binary) << content;
    std::filesystem::rename(temporary, path);
    return path.string();
  }

  std::filesystem::path FDir;
};

TEST_F(ZoneFile, ReadsTheRuleAtItsEnd) {
  ScopedTZ tz(":" + Write("zone", TZifWithRule(kSouthern)));
  EXPECT_EQ(UTCOffsetMinutes(At(2024, 1, 15)), 660);
  EXPECT_EQ(UTCOffsetMinutes(At(2024, 7, 15)), 600);
}

// The changes of the file hold up to the last of them, its rule after it.
TEST_F(ZoneFile, ReadsItsChangesBeforeItsRule) {
  constexpr int64_t kYear2000 = 946684800, kYear2010 = 1262304000;
  // A first change long before the years of a TDateTime sets the first offset.
  ScopedTZ tz(
      ":" +
      Write("zone", TZifWithChanges(
                        0, {{-(int64_t{1} << 59), 3600}, {kYear2000, 3 * 3600}, {kYear2010, 3600}},
                        "CET-1CEST,M3.5.0,M10.5.0/3")));
  EXPECT_EQ(UTCOffsetMinutes(At(1800, 7, 1)), 60);
  EXPECT_EQ(UTCOffsetMinutes(At(1999, 7, 1)), 60);
  EXPECT_EQ(UTCOffsetMinutes(At(2005, 7, 1)), 180);
  EXPECT_EQ(UTCOffsetMinutes(At(2024, 1, 15)), 60);
  EXPECT_EQ(UTCOffsetMinutes(At(2024, 7, 15)), 120);
  EXPECT_DOUBLE_EQ(UTCToLocal(At(1999, 12, 31, 23, 59)), At(2000, 1, 1, 0, 59));
  EXPECT_DOUBLE_EQ(UTCToLocal(At(2000, 1, 1, 0, 0)), At(2000, 1, 1, 3, 0));
  // The change of 2000 skips 01:00 to 03:00 local time.
  EXPECT_DOUBLE_EQ(LocalToUTC(At(2000, 1, 1, 2, 0)), At(2000, 1, 1, 1, 0));
  EXPECT_DOUBLE_EQ(LocalToUTC(At(2000, 1, 1, 3, 0)), At(2000, 1, 1, 0, 0));
  // The change of 2010 repeats 01:00 to 03:00: the first time counts.
  EXPECT_DOUBLE_EQ(LocalToUTC(At(2010, 1, 1, 1, 30)), At(2009, 12, 31, 22, 30));
}

TEST_F(ZoneFile, FollowsAChangeOfTheFile) {
  const std::string path = Write("zone", TZifWithRule("<+03>-3"));
  ScopedTZ tz(":" + path);
  EXPECT_EQ(UTCOffsetMinutes(At(2024, 1, 15)), 180);
  Write("zone", TZifWithRule("<+04>-4"));
  // A load asks for a fresh look at the file, as here.
  RecheckLocalTimeZone();
  EXPECT_EQ(UTCOffsetMinutes(At(2024, 1, 15)), 240);
}

TEST_F(ZoneFile, FallsBackToUTCWhenThereIsNoRule) {
  const std::string version1 = [] {
    std::string data = TZifWithRule("<+03>-3");
    data[4] = '\0';
    return data;
  }();
  for (const std::string& content :
       {TZifWithRule(""), version1, std::string("not a zone file"), TZifWithRule("nonsense"),
        TZifWithRule(kNorthern).substr(0, 60)}) {
    ScopedTZ tz(":" + Write("zone", content));
    EXPECT_EQ(UTCOffsetMinutes(At(2024, 7, 15)), 0);
  }
  for (const char* name : {":/dev/zero", ":", "No/Such/Zone", ":/nonexistent/zone"}) {
    ScopedTZ tz(name);
    EXPECT_EQ(UTCOffsetMinutes(At(2024, 7, 15)), 0) << name;
  }
}

// TZID parameters name zones of the zoneinfo tree, here a tree of the test's own.
class ZonedDateTime : public ZoneFile {
 protected:
  void SetUp() override {
    ZoneFile::SetUp();
    std::filesystem::create_directories(FDir / "America");
    Write("America/New_York", TZifWithRule("EST5EDT,M3.2.0,M11.1.0"));
    Write("Not_A_Zone", "plain text");
  }
};

struct ZonedCase {
  std::string line;
  TDateTime local;
};

void PrintTo(const ZonedCase& c, std::ostream* os) {
  *os << c.line;
}

class ZonedDateTimeValue : public ZonedDateTime, public testing::WithParamInterface<ZonedCase> {};

TEST_P(ZonedDateTimeValue, ReadsAsLocalTime) {
  ScopedEnv dir("TZDIR", FDir.string());
  ScopedTZ tz(kNorthern);
  EXPECT_NEAR(PropDateTime(GetParam().line), GetParam().local, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ZonedDateTimeValue,
    testing::Values(
        // 10:00 in New York is 15:00 UTC in winter, 14:00 UTC in summer.
        ZonedCase{"DTSTART;TZID=America/New_York:20240115T100000", At(2024, 1, 15, 16)},
        ZonedCase{"DTSTART;TZID=America/New_York:20240715T100000", At(2024, 7, 15, 16)},
        // In the weeks when only New York has changed to daylight time.
        ZonedCase{"DTSTART;TZID=America/New_York:20240315T100000", At(2024, 3, 15, 15)},
        ZonedCase{"DTSTART;TZID=\"America/New_York\":2024-01-15T10:00:00", At(2024, 1, 15, 16)},
        ZonedCase{"DTSTART;TZID=/example.com/20240101_1/America/New_York:20240115T100000",
                  At(2024, 1, 15, 16)},
        // A UTC value, a date and a duration keep their own rules.
        ZonedCase{"DTSTART;TZID=America/New_York:20240115T100000Z", At(2024, 1, 15, 11)},
        ZonedCase{"DTSTART;TZID=America/New_York;VALUE=DATE:20240115", At(2024, 1, 15)},
        ZonedCase{"TRIGGER;TZID=America/New_York:-PT15M", -15.0 / 1440},
        // Names that are no zone leave the wall-clock time as it is.
        ZonedCase{"DTSTART;TZID=W. Europe Standard Time:20240115T100000", At(2024, 1, 15, 10)},
        ZonedCase{"DTSTART;TZID=Not_A_Zone:20240115T100000", At(2024, 1, 15, 10)},
        ZonedCase{"DTSTART;TZID=../America/New_York:20240115T100000", At(2024, 1, 15, 10)},
        ZonedCase{"DTSTART;TZID=America/./New_York:20240115T100000", At(2024, 1, 15, 10)},
        ZonedCase{"DTSTART;TZID=:20240115T100000", At(2024, 1, 15, 10)}));

TEST_F(ZonedDateTime, NamedZoneFollowsAChangeOfItsFile) {
  ScopedEnv dir("TZDIR", FDir.string());
  EXPECT_EQ(NamedTimeZone("America/New_York")->OffsetAtUTC(At(2024, 1, 15)), -300);
  Write("America/New_York", TZifWithRule("<-04>4"));
  // A load asks for a fresh look at the files, as here.
  RecheckLocalTimeZone();
  EXPECT_EQ(NamedTimeZone("America/New_York")->OffsetAtUTC(At(2024, 1, 15)), -240);
}

TEST_F(ZonedDateTime, NamedZoneIsFoundOnlyInsideTheZoneTree) {
  ScopedEnv dir("TZDIR", FDir.string());
  const TZonePtr zone = NamedTimeZone("America/New_York");
  ASSERT_TRUE(zone);
  EXPECT_EQ(zone->OffsetAtUTC(At(2024, 1, 15)), -300);
  for (const char* name : {"", "/", "America", "America/", "/America/Chicago", "../zone", ".hidden",
                           "America//New_York", "Not_A_Zone"}) {
    EXPECT_FALSE(NamedTimeZone(name)) << name;
  }
  // A path outside the tree is not followed.
  const auto outside =
      std::filesystem::temp_directory_path() / ("caldav-outside-" + std::to_string(::getpid()));
  std::ofstream(outside, std::ios::binary) << TZifWithRule(kSouthern);
  EXPECT_FALSE(NamedTimeZone(outside.string()));
  std::filesystem::remove(outside);
}

}  // namespace
