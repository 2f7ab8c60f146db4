/*
 * Tests the date, time and duration conversions on the day-count TDateTime scale, where one unit
 * is one day and At builds a local date and time. ScopedTZ switches the local zone for a test's
 * scope, so values written with Z shift by that zone's offset. Parsing, the errors it raises,
 * formatting, round trips across zones and the calendar arithmetic beneath them each get their own
 * tests.
 */
#include "CalDAV.h"
#include "Dates.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

// One minute in days: 1440 minutes make a day.
constexpr double kMinute = 1.0 / 1440;
// Allows for floating-point error in day fractions; 1e-9 days is about 86 microseconds.
constexpr double kTolerance = 1e-9;

struct ParseCase {
  std::string text;
  TDateTime expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.text;
}

class ParseValue : public testing::TestWithParam<ParseCase> {};

// One hour east of UTC without daylight time, so that "Z" values move by one hour.
TEST_P(ParseValue, ReadsTheValue) {
  ScopedTZ tz(kOneHourEast);
  EXPECT_NEAR(ParseDateTimeValue(GetParam().text), GetParam().expected, kTolerance);
}

// Empty text gives 0. An eight-character date, with or without dashes, gives local midnight. A Z
// time is moved into local time, so 09:30Z becomes 10:30. A time part shorter than six digits is
// ignored, six characters alone are read as HHMMSS, and five characters give 0.
INSTANTIATE_TEST_SUITE_P(
    DatesAndTimes, ParseValue,
    testing::Values(ParseCase{"", 0}, ParseCase{"20240115", At(2024, 1, 15)},
                    ParseCase{"2024-01-15", At(2024, 1, 15)},
                    ParseCase{"20240115T093000", At(2024, 1, 15, 9, 30)},
                    ParseCase{"20240115T093000Z", At(2024, 1, 15, 10, 30)},
                    ParseCase{"2024-01-15T09:30:00Z", At(2024, 1, 15, 10, 30)},
                    ParseCase{"20240115T000000Z", At(2024, 1, 15, 1, 0)},
                    ParseCase{"20240115T0930", At(2024, 1, 15)},    // time part too short
                    ParseCase{"202401", EncodeTime(20, 24, 1, 0)},  // six characters: a TIME
                    ParseCase{"20240", 0}, ParseCase{"18000101T120000", At(1800, 1, 1, 12)}));

// Durations are day counts with an optional sign: P1W is 7, P1DT12H is 1.5 and PT30S is 30/86400.
// M counts as minutes even before T, Y is skipped, and a number without a unit adds nothing, so
// PT5 is 0.
INSTANTIATE_TEST_SUITE_P(Durations, ParseValue,
                         testing::Values(ParseCase{"-PT15M", -15 * kMinute},
                                         ParseCase{"PT15M", 15 * kMinute},
                                         ParseCase{"+PT15M", 15 * kMinute}, ParseCase{"P1W", 7},
                                         ParseCase{"P1DT12H", 1.5}, ParseCase{"P1M", kMinute},
                                         ParseCase{"P", 0}, ParseCase{"PT", 0},
                                         ParseCase{"-P2D", -2}, ParseCase{"PT30S", 30.0 / 86400},
                                         ParseCase{"P1Y2D", 2}, ParseCase{"PT5", 0}));

struct FailureCase {
  std::string text;
  std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.text;
}

class ParseFailure : public testing::TestWithParam<FailureCase> {};

// The test fails if no EConvertError is thrown. The message must match exactly, quoting the text
// that was not a number.
TEST_P(ParseFailure, RaisesAConversionError) {
  try {
    ParseDateTimeValue(GetParam().text);
    FAIL() << "no error for " << GetParam().text;
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), GetParam().message.c_str());
  }
}

// Numbers too large for an int, out-of-range months, days and times, and year 0 are rejected.
// 20230229 fails because 2023 is not a leap year. In a time, the seconds field is parsed first, so
// "y0" is the text named.
INSTANTIATE_TEST_SUITE_P(
    Values, ParseFailure,
    testing::Values(FailureCase{"PW", "'' is not a valid integer value"},
                    FailureCase{"P99999999999D", "'99999999999' is not a valid integer value"},
                    FailureCase{"20241315", "Invalid argument to date encode"},
                    FailureCase{"20230229", "Invalid argument to date encode"},
                    FailureCase{"00000101", "Invalid argument to date encode"},
                    FailureCase{"250000", "Invalid argument to time encode"},
                    FailureCase{"20240115T240000", "Invalid argument to time encode"},
                    FailureCase{"20240115T096000", "Invalid argument to time encode"},
                    FailureCase{"2024011A", "'1A' is not a valid integer value"},
                    FailureCase{"2024-01-xx", "'xx' is not a valid integer value"},
                    // Seconds are read before minutes.
                    FailureCase{"20240115T09x0y0", "'y0' is not a valid integer value"}));

// Reads the value after the line's parameters. Blanks around the value are trimmed, an empty or
// blank value gives 0, and a duration such as a TRIGGER comes back as a day count.
TEST(PropDateTime, ReadsTheValueOfTheLine) {
  ScopedTZ tz(kOneHourEast);
  EXPECT_NEAR(PropDateTime("DTSTART;VALUE=DATE:20240115"), At(2024, 1, 15), kTolerance);
  EXPECT_NEAR(PropDateTime("DUE:20240115T093000Z"), At(2024, 1, 15, 10, 30), kTolerance);
  EXPECT_NEAR(PropDateTime("TRIGGER;RELATED=END:-PT15M"), -15 * kMinute, kTolerance);
  EXPECT_EQ(PropDateTime("DTEND:"), 0);
  EXPECT_EQ(PropDateTime("DTEND: "), 0);
  EXPECT_NEAR(PropDateTime("DTEND: 20240115T093000Z "), At(2024, 1, 15, 10, 30), kTolerance);
  // A quoted TZID holding ":" no longer cuts the value.
  EXPECT_NEAR(PropDateTime("DTSTART;TZID=\"(UTC+01:00) Amsterdam, Berlin\":20240115T093000"),
              At(2024, 1, 15, 9, 30), kTolerance);
}

struct DurationCase {
  double days;
  std::string text;
};

void PrintTo(const DurationCase& c, std::ostream* os) {
  *os << c.text;
}

class FormatDurationOf : public testing::TestWithParam<DurationCase> {};

TEST_P(FormatDurationOf, WritesTheDuration) {
  EXPECT_EQ(FormatDuration(GetParam().days), GetParam().text);
}

// Fields are written as weeks, days, then T with hours, minutes and seconds, and zero fields are
// left out: 8 days is P1W1D, 364 is P52W and 0 is just P. The sign is written once in front
// (-P1WT2M). Seconds are rounded, and 59.5 seconds is expected as PT60S, not carried into a
// minute.
INSTANTIATE_TEST_SUITE_P(Durations, FormatDurationOf,
                         testing::Values(DurationCase{1.5, "P1DT12H"},
                                         DurationCase{90 * kMinute, "PT1H30M"},
                                         DurationCase{-15 * kMinute, "-PT15M"},
                                         DurationCase{8, "P1W1D"}, DurationCase{364, "P52W"},
                                         DurationCase{0, "P"}, DurationCase{59.5 / 86400, "PT60S"},
                                         DurationCase{1.0 / 86400, "PT1S"},
                                         DurationCase{-7 - 2 * kMinute, "-P1WT2M"}));

TEST(FormatDateTimeValue, WritesUTCWithItsTimePart) {
  ScopedTZ tz(kOneHourEast);
  EXPECT_EQ(FormatDateTimeValue(At(2024, 1, 15, 10, 30)), "20240115T093000Z");
  // UTC midnight keeps its time part.
  EXPECT_EQ(FormatDateTimeValue(At(2024, 1, 15, 1, 0)), "20240115T000000Z");
  // In this zone, local 00:30 on 1 January falls in the previous year in UTC.
  EXPECT_EQ(FormatDateTimeValue(At(2024, 1, 1, 0, 30)), "20231231T233000Z");
  // Rounded to the millisecond, so 00:59:59.9997 is written as 01:00.
  EXPECT_EQ(FormatDateTimeValue(At(2024, 1, 15, 1, 0) - 0.3 / 86400000), "20240115T000000Z");
}

TEST(FormatDateTimeValue, ReadsBackAsTheSameLocalTime) {
  // "<-0930>9:30" is a POSIX zone nine and a half hours west of UTC, which checks an offset that
  // is not a whole number of hours.
  for (const char* zone : {kOneHourEast, kNorthern, kSouthern, "<-0930>9:30"}) {
    ScopedTZ tz(zone);
    // Times near midnight and near the year's ends make the UTC date differ from the local date in
    // one direction or the other.
    for (const TDateTime t :
         {At(2024, 1, 15, 1, 0), At(2024, 7, 1, 0, 0), At(2024, 12, 31, 23, 59, 59)}) {
      EXPECT_NEAR(ParseDateTimeValue(FormatDateTimeValue(t)), t, kTolerance) << zone;
    }
  }
}

// Values below a year (365 days) in size are written as durations, so 364.5 becomes P52WT12H. From
// 365 on they are dates. 365 is local 1900-12-30 00:00, because 1900 has no 29 February, and that
// is 1900-12-29 23:00Z in this zone.
TEST(FormatDateTimeValue, WritesValuesBelowAYearAsDurations) {
  ScopedTZ tz(kOneHourEast);
  EXPECT_EQ(FormatDateTimeValue(0), "P");
  EXPECT_EQ(FormatDateTimeValue(-15 * kMinute), "-PT15M");
  EXPECT_EQ(FormatDateTimeValue(364.5), "P52WT12H");
  EXPECT_EQ(FormatDateTimeValue(365), "19001229T230000Z");
  EXPECT_EQ(FormatDateTimeValue(-365), "18981229T230000Z");
}

TEST(FormatDateValue, WritesTheLocalDateInEveryZone) {
  // The zones run from twelve hours west to fourteen hours east, so the local date written must
  // not follow the UTC date when the two differ.
  for (const char* zone : {"UTC0", kOneHourEast, kSouthern, "<-12>12", "<+14>-14"}) {
    ScopedTZ tz(zone);
    EXPECT_EQ(FormatDateValue(At(2024, 1, 15, 23, 59)), "20240115") << zone;
    EXPECT_EQ(FormatDateValue(At(2024, 1, 15)), "20240115") << zone;
  }
}

TEST(CalendarArithmetic, EncodesTheGregorianRange) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(2024, 1, 15), 45306);
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
  EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
  EXPECT_EQ(EncodeDate(2000, 2, 29), 36585);
  EXPECT_DOUBLE_EQ(EncodeTime(23, 59, 59, 999), 86399999.0 / 86400000);
}

// 1900 is not a leap year even though it is divisible by 4, and years must lie in 1..9999. Each
// time field must be non-negative and below its limit of 24, 60, 60 or 1000.
TEST(CalendarArithmetic, RejectsInvalidDatesAndTimes) {
  for (const auto& [y, m, d] : {std::tuple{2023, 2, 29},
                                {1900, 2, 29},
                                {0, 1, 1},
                                {10000, 1, 1},
                                {2024, 0, 1},
                                {2024, 13, 1},
                                {2024, 4, 31},
                                {2024, 1, 0}}) {
    EXPECT_THROW(EncodeDate(y, m, d), EConvertError) << y << "-" << m << "-" << d;
  }
  for (const auto& [h, m, s, ms] :
       {std::tuple{24, 0, 0, 0}, {-1, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}}) {
    EXPECT_THROW(EncodeTime(h, m, s, ms), EConvertError);
  }
}

TEST(CalendarArithmetic, DecodesWhatItEncodes) {
  // Dates before day 0 and at both ends of the range must decode to the same fields with 0
  // milliseconds, showing that no rounding error creeps in.
  for (const auto& [y, mo, d, h, mi, s] : {std::tuple{2024, 2, 29, 13, 45, 10},
                                           {1899, 12, 29, 6, 0, 0},
                                           {1800, 3, 1, 12, 0, 0},
                                           {1, 1, 1, 0, 0, 0},
                                           {9999, 12, 31, 23, 59, 59}}) {
    int year, month, day, hour, minute, second, msec;
    const TDateTime t = At(y, mo, d, h, mi, s);
    DecodeDate(t, year, month, day);
    DecodeTime(t, hour, minute, second, msec);
    EXPECT_EQ(std::tuple(year, month, day, hour, minute, second, msec),
              std::tuple(y, mo, d, h, mi, s, 0));
  }
  // DayOfWeek numbers Sunday as 1 up to Saturday as 7, also for day numbers below zero.
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 14)), 1);  // Sunday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 15)), 2);
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);  // Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1);
}

TEST(CalendarArithmetic, NowIsTheLocalClock) {
  ScopedTZ tz(kOneHourEast);
  // In a zone one hour east, Now runs one hour ahead of NowUTC; one second is allowed for the time
  // between the two calls.
  EXPECT_NEAR(Now() - NowUTC(), 60 * kMinute, 1.0 / 86400);
  EXPECT_GT(NowUTC(), EncodeDate(2024, 1, 1));
}

}  // namespace
