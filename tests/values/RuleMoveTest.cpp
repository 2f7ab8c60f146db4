// Moving a recurrence rule with its series' start: the day parts that follow
// the days exactly, and the rules that cannot move, with the reason.
#include "CalDAV.h"

#include <gtest/gtest.h>

using namespace CalDAV;

namespace {

struct MoveCase {
  std::string name;
  std::string rule;
  int year, month, day;  // the start's date
  int32_t days;
  bool timeMoves;
  std::string moved;    // the rule after the move; empty when it cannot move
  std::string problem;  // a word of the reason, for a rule that cannot move
};

void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.rule << " by " << c.days;
}

class RuleMove : public testing::TestWithParam<MoveCase> {};

TEST_P(RuleMove, FollowsTheDaysOrSaysWhyNot) {
  const MoveCase& c = GetParam();
  const TRuleMove move =
      MoveRecurrenceRule(c.rule, EncodeDate(c.year, c.month, c.day) + 9.0 / 24, c.days, c.timeMoves,
                         [](const std::string& until) { return "moved-" + until; });
  if (c.moved.empty()) {
    EXPECT_FALSE(move.Moved());
    EXPECT_EQ(move.Rule, c.rule);
    EXPECT_NE(move.Problem.find(c.problem), std::string::npos) << move.Problem;
  } else {
    EXPECT_TRUE(move.Moved()) << move.Problem;
    EXPECT_EQ(move.Rule, c.moved);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RuleMove,
    testing::Values(
        // Weekdays move by the days, other parts stay as written.
        MoveCase{"MondayToTuesday", "FREQ=WEEKLY;BYDAY=MO", 2024, 1, 15, 1, false,
                 "FREQ=WEEKLY;BYDAY=TU", ""},
        MoveCase{"AcrossTheWeekend", "freq=weekly;byday=mo,fr;count=5", 2024, 1, 15, 3, false,
                 "freq=weekly;byday=TH,MO;count=5", ""},
        MoveCase{"Backwards", "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", 2024, 1, 15, -1, false,
                 "FREQ=DAILY;BYDAY=SU,MO,TU,WE,TH", ""},
        MoveCase{"AWeek", "FREQ=WEEKLY;BYDAY=MO", 2024, 1, 15, 7, false, "FREQ=WEEKLY;BYDAY=MO",
                 ""},
        // Every other week on two days: the weeks begin later too.
        MoveCase{"EveryOtherWeek", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR", 2024, 1, 15, 3, false,
                 "FREQ=WEEKLY;INTERVAL=2;BYDAY=TH,MO;WKST=TH", ""},
        MoveCase{"EveryOtherWeekFromSunday", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR;WKST=SU", 2024, 1,
                 15, 1, false, "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,SA;WKST=MO", ""},
        MoveCase{"UntilMovesToo", "FREQ=WEEKLY;UNTIL=20240301T090000Z;BYDAY=MO", 2024, 1, 15, 1,
                 false, "FREQ=WEEKLY;UNTIL=moved-20240301T090000Z;BYDAY=TU", ""},
        // Days of the month within 1 to 28 are in every month, and stay in it.
        MoveCase{"DayOfTheMonth", "FREQ=MONTHLY;BYMONTHDAY=15", 2024, 1, 15, 3, false,
                 "FREQ=MONTHLY;BYMONTHDAY=18", ""},
        MoveCase{"LastDaysOfTheMonth", "FREQ=MONTHLY;BYMONTHDAY=-1,-3", 2024, 1, 31, -1, false,
                 "FREQ=MONTHLY;BYMONTHDAY=-2,-4", ""},
        MoveCase{"FridayThe13th", "FREQ=MONTHLY;BYMONTHDAY=13;BYDAY=FR", 2024, 9, 13, 1, false,
                 "FREQ=MONTHLY;BYMONTHDAY=14;BYDAY=SA", ""},
        MoveCase{"StartsOwnDay", "FREQ=MONTHLY;INTERVAL=3", 2024, 1, 10, 3, false,
                 "FREQ=MONTHLY;INTERVAL=3", ""},
        MoveCase{"EveryWeekdayOfEveryMonth", "FREQ=MONTHLY;BYDAY=MO,TU", 2024, 1, 15, 1, false,
                 "FREQ=MONTHLY;BYDAY=TU,WE", ""},
        MoveCase{"DayOfTheYear", "FREQ=YEARLY;BYYEARDAY=100", 2024, 4, 9, 3, false,
                 "FREQ=YEARLY;BYYEARDAY=103", ""},
        // A yearly date may move into the next month, or year, when it lands
        // on the same date in common and leap years.
        MoveCase{"IntoTheNextMonth", "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=31", 2024, 3, 31, 1, false,
                 "FREQ=YEARLY;BYMONTH=4;BYMONTHDAY=1", ""},
        MoveCase{"IntoTheNextYear", "FREQ=YEARLY", 2024, 12, 31, 1, false, "FREQ=YEARLY", ""},
        MoveCase{"MonthOfItsOwnDay", "FREQ=YEARLY;BYMONTH=6", 2024, 6, 30, 2, false,
                 "FREQ=YEARLY;BYMONTH=7", ""},
        // Hours the rule sets itself stay when only the day moves.
        MoveCase{"HoursOnAnotherDay", "FREQ=DAILY;BYHOUR=9,17", 2024, 1, 15, 1, false,
                 "FREQ=DAILY;BYHOUR=9,17", ""},

        MoveCase{"DayNotInEveryMonth", "FREQ=MONTHLY;BYMONTHDAY=31", 2024, 1, 31, 1, false, "",
                 "day of the month"},
        MoveCase{"DayMovedOutOfFebruary", "FREQ=MONTHLY;BYMONTHDAY=28", 2024, 1, 28, 1, false, "",
                 "day of the month"},
        MoveCase{"OwnDayNotInEveryMonth", "FREQ=MONTHLY", 2024, 1, 30, -1, false, "",
                 "day of the month"},
        MoveCase{"NumberedWeekday", "FREQ=MONTHLY;BYDAY=2TU", 2024, 1, 9, 1, false, "",
                 "numbered weekday"},
        MoveCase{"WeekdayOfEveryOtherMonth", "FREQ=MONTHLY;INTERVAL=2;BYDAY=MO", 2024, 1, 15, 1,
                 false, "", "every few months"},
        MoveCase{"ByPosition", "FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=1", 2024, 1, 1, 1, false, "",
                 "BYSETPOS"},
        MoveCase{"WeekNumber", "FREQ=YEARLY;BYWEEKNO=20", 2024, 5, 13, 1, false, "", "BYWEEKNO"},
        MoveCase{"LeapDay", "FREQ=YEARLY", 2024, 2, 28, 1, false, "", "day of the month"},
        MoveCase{"LastDayOfTheYear", "FREQ=YEARLY;BYYEARDAY=365", 2023, 12, 31, 1, false, "",
                 "day of the year"},
        MoveCase{"DailyInSomeMonths", "FREQ=DAILY;BYMONTH=1", 2024, 1, 15, 1, false, "",
                 "some months"},
        MoveCase{"HoursTheRuleSets", "FREQ=DAILY;BYHOUR=9,17", 2024, 1, 15, 0, true, "", "BYHOUR"},
        MoveCase{"Unreadable", "FREQ=WEEKLY;BYDAY=XY", 2024, 1, 15, 1, false, "", "not read"}),
    [](const auto& info) { return info.param.name; });

TEST(RuleMove, SentenceNamesTheMove) {
  EXPECT_EQ(SeriesMoveText({"", "it repeats on day 31"}, 1),
            "The series cannot move by 1 day: it repeats on day 31. Keep the start on its day, "
            "or change the series' rule first.");
  EXPECT_EQ(SeriesMoveText({"", "x"}, -3).substr(0, 34), "The series cannot move by 3 days: ");
  EXPECT_EQ(SeriesMoveText({"", "x"}, 0).substr(0, 40), "The series cannot move to another time: ");
}

}  // namespace
