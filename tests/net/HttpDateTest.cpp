/*
 * Checks that HttpDateToDateTime reads the three HTTP date forms, with any case and surrounding
 * blanks, and keeps the clock time as written. Anything it cannot read whole comes back as 0. Each
 * TDateCase goes through the one parameterized test, which builds the expected value with At.
 */
#include "HttpDate.h"

#include <gtest/gtest.h>

#include "Dates.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

struct TDateCase {
  const char* text;
  int year, month, day, hour, minute, second;  // year 0: no date, the result is 0
};

// Lets gtest name a failing parameter by its text rather than by its raw bytes.
void PrintTo(const TDateCase& c, std::ostream* out) {
  *out << '"' << c.text << '"';
}

class HttpDate : public testing::TestWithParam<TDateCase> {};

TEST_P(HttpDate, ReadsTheTimeAsWritten) {
  const TDateCase& c = GetParam();
  // Year 0 compares against 0, so At is never called with month 0 for the NoDate cases.
  const TDateTime expected =
      c.year == 0 ? 0 : At(c.year, c.month, c.day, c.hour, c.minute, c.second);
  // EXPECT_DOUBLE_EQ allows a few units of rounding in the last place of the TDateTime.
  EXPECT_DOUBLE_EQ(HttpDateToDateTime(c.text), expected) << '"' << c.text << '"';
}

// The cases put the two-digit year cut between 79 and 80: "49" gives 2049, "79" gives 2079, and
// "80" gives 1980. They also show that an asctime form without a time reads as midnight.
INSTANTIATE_TEST_SUITE_P(
    ThreeForms, HttpDate,
    testing::Values(TDateCase{"Sun, 06 Nov 1994 08:49:37 GMT", 1994, 11, 6, 8, 49, 37},
                    TDateCase{"Sunday, 06-Nov-94 08:49:37 GMT", 1994, 11, 6, 8, 49, 37},
                    TDateCase{"Sun Nov  6 08:49:37 1994", 1994, 11, 6, 8, 49, 37},
                    TDateCase{"  sun, 06 NOV 1994 08:49:37 gmt \t", 1994, 11, 6, 8, 49, 37},
                    TDateCase{"SUNDAY, 06-nov-49 08:49:37 GMT", 2049, 11, 6, 8, 49, 37},
                    TDateCase{"Mon, 06-Nov-79 10:00:00 GMT", 2079, 11, 6, 10, 0, 0},
                    TDateCase{"Mon, 06-Nov-80 10:00:00 GMT", 1980, 11, 6, 10, 0, 0},
                    TDateCase{"Thu, 29 Feb 2024 23:59:59 GMT", 2024, 2, 29, 23, 59, 59},
                    TDateCase{"Thu Feb 29 2024", 2024, 2, 29, 0, 0, 0}));

// The zone is not applied: the value is the server's clock as written.
INSTANTIATE_TEST_SUITE_P(
    ZoneIgnored, HttpDate,
    testing::Values(TDateCase{"Sun, 06 Nov 1994 08:49:37 PST", 1994, 11, 6, 8, 49, 37},
                    TDateCase{"Sun, 06 Nov 1994 08:49:37 +0200", 1994, 11, 6, 8, 49, 37},
                    TDateCase{"Sun, 06 Nov 1994 08:49 -0500", 1994, 11, 6, 8, 49, 0},
                    TDateCase{"Sun, 06 Nov 1994", 1994, 11, 6, 0, 0, 0}));

// The refused cases include dates that parse but cannot exist, such as day 32, 29 Feb 2023, hour
// 25 and minute 60. Others have trailing text, a three-digit year, a missing year, or a month name
// where the weekday goes.
INSTANTIATE_TEST_SUITE_P(
    NoDate, HttpDate,
    testing::Values(TDateCase{"", 0, 0, 0, 0, 0, 0}, TDateCase{"   ", 0, 0, 0, 0, 0, 0},
                    TDateCase{"yesterday", 0, 0, 0, 0, 0, 0},
                    TDateCase{"1994-11-06T08:49:37Z", 0, 0, 0, 0, 0, 0},
                    TDateCase{"Sun, 06 Nox 1994 08:49:37 GMT", 0, 0, 0, 0, 0, 0},
                    TDateCase{"Sun, 32 Nov 1994 08:49:37 GMT", 0, 0, 0, 0, 0, 0},
                    TDateCase{"Thu, 29 Feb 2023 08:49:37 GMT", 0, 0, 0, 0, 0, 0},
                    TDateCase{"Sun, 06 Nov 1994 25:49:37 GMT", 0, 0, 0, 0, 0, 0},
                    TDateCase{"Sun, 06 Nov 1994 08:60:37 GMT", 0, 0, 0, 0, 0, 0},
                    TDateCase{"Sun, 06 Nov 1994 08:49:37 GMT extra", 0, 0, 0, 0, 0, 0},
                    TDateCase{"Sun, 06 Nov 994 08:49:37 GMT", 0, 0, 0, 0, 0, 0},
                    TDateCase{"Sun Nov 6 08:49:37", 0, 0, 0, 0, 0, 0},
                    TDateCase{"Nov, 06 Nov 1994 08:49:37 GMT", 0, 0, 0, 0, 0, 0}));

}  // namespace
