// Recurrence rules: reading their parts, and the common ones in words.
#include "CalDAV.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

// Each case pairs a rule as written with the exact words expected for it.
struct WordsCase {
  std::string rule, words;
};

// Only the rule is printed, so a failing case is named by its rule text.
void PrintTo(const WordsCase& c, std::ostream* os) {
  *os << c.rule;
}

class RuleInWords : public testing::TestWithParam<WordsCase> {};

TEST_P(RuleInWords, ReadsAsWritten) {
  // The words depend on the local zone whenever UNTIL is a UTC time. Pinning kNorthern for the
  // test's scope makes 20260131T233000Z read as 1 Feb 2026.
  ScopedTZ tz(kNorthern);
  EXPECT_EQ(RecurrenceText(GetParam().rule), GetParam().words);
}

// Part names are read case-insensitively, and COUNT=1 reads as "once" rather than "1 times".
INSTANTIATE_TEST_SUITE_P(
    CommonForms, RuleInWords,
    testing::Values(
        WordsCase{"FREQ=DAILY", "Every day"},
        WordsCase{"FREQ=WEEKLY;BYDAY=MO", "Every week on Monday"},
        WordsCase{"freq=weekly;byday=mo,we;wkst=MO", "Every week on Monday and Wednesday"},
        WordsCase{"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR",
                  "Every 2 weeks on Monday, Wednesday and Friday"},
        WordsCase{"FREQ=DAILY;INTERVAL=2;COUNT=10", "Every 2 days, 10 times"},
        WordsCase{"FREQ=YEARLY;COUNT=1", "Every year, once"},
        WordsCase{"FREQ=MONTHLY;UNTIL=20261231", "Every month until 31 Dec 2026"},
        // A UTC end is shown on the local date: 23:30 UTC is past midnight in Berlin.
        WordsCase{"FREQ=MONTHLY;UNTIL=20260131T233000Z", "Every month until 1 Feb 2026"},
        WordsCase{"FREQ=MONTHLY;BYDAY=2TU", "Every month on the second Tuesday"},
        WordsCase{"FREQ=MONTHLY;INTERVAL=3;BYDAY=-1FR", "Every 3 months on the last Friday"}));

// What has no common form is shown as it is written.
INSTANTIATE_TEST_SUITE_P(
    OtherForms, RuleInWords,
    testing::Values(
        WordsCase{"FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU"},
        WordsCase{"FREQ=MONTHLY;BYMONTHDAY=15", "FREQ=MONTHLY;BYMONTHDAY=15"},
        WordsCase{"FREQ=MONTHLY;BYDAY=MO", "FREQ=MONTHLY;BYDAY=MO"},
        WordsCase{"FREQ=WEEKLY;BYDAY=1MO", "FREQ=WEEKLY;BYDAY=1MO"},
        WordsCase{"FREQ=HOURLY", "FREQ=HOURLY"},
        WordsCase{"FREQ=DAILY;BYHOUR=9,17", "FREQ=DAILY;BYHOUR=9,17"},
        WordsCase{"FREQ=DAILY;COUNT=3;UNTIL=20261231", "FREQ=DAILY;COUNT=3;UNTIL=20261231"},
        WordsCase{"FREQ=DAILY;UNTIL=2026", "FREQ=DAILY;UNTIL=2026"},
        WordsCase{"FREQ=DAILY;UNTIL=20261331", "FREQ=DAILY;UNTIL=20261331"},
        WordsCase{"FREQ=WEEKLY;BYDAY=XX", "FREQ=WEEKLY;BYDAY=XX"},
        WordsCase{"INTERVAL=2", "INTERVAL=2"}, WordsCase{"", ""}));

// Each BYDAY entry splits into Ordinal and Day. -1SU gives -1 and 0, and 2MO gives 2 and 1, so Day
// counts from Sunday as 0. BYSETPOS is not read and lands in OtherParts instead of failing the
// parse.
TEST(RecurrenceRule, ReadsTheParts) {
  TRecurrenceRule rule;
  ASSERT_TRUE(ParseRecurrenceRule(
      "FREQ=YEARLY;INTERVAL=1;BYMONTH=3,10;BYDAY=-1SU,2MO;BYMONTHDAY=8,-1;UNTIL=20061029T060000Z;"
      "BYSETPOS=1",
      rule));
  EXPECT_EQ(rule.Freq, "YEARLY");
  EXPECT_EQ(rule.Interval, 1);
  EXPECT_EQ(rule.ByMonth, (std::vector<int>{3, 10}));
  ASSERT_EQ(rule.ByDay.size(), 2u);
  EXPECT_EQ(rule.ByDay[0].Ordinal, -1);
  EXPECT_EQ(rule.ByDay[0].Day, 0);
  EXPECT_EQ(rule.ByDay[1].Ordinal, 2);
  EXPECT_EQ(rule.ByDay[1].Day, 1);
  EXPECT_EQ(rule.ByMonthDay, (std::vector<int>{8, -1}));
  EXPECT_EQ(rule.Until, "20061029T060000Z");
  EXPECT_EQ(rule.OtherParts, (std::vector<std::string>{"BYSETPOS"}));
  // Rejected forms: COUNT of zero, a non-numeric INTERVAL, month 13, month day 0, a part without
  // '=', ordinal 0 or a bare sign, and a rule without FREQ.
  for (const char* text : {"FREQ=DAILY;COUNT=0", "FREQ=DAILY;INTERVAL=x", "FREQ=YEARLY;BYMONTH=13",
                           "FREQ=YEARLY;BYMONTHDAY=0", "FREQ=DAILY;COUNT", "FREQ=WEEKLY;BYDAY=0MO",
                           "FREQ=WEEKLY;BYDAY=+MO", "COUNT=2"}) {
    // The same rule object is reused here, and only the false result is checked, not what the
    // failed parse leaves in it.
    EXPECT_FALSE(ParseRecurrenceRule(text, rule)) << text;
  }
}

}  // namespace
