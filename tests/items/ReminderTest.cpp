// Event reminders: trigger codes and the VALARM blocks of the main component.
#include "ItemText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "Dates.h"
#include "ScopedEnv.h"

using namespace CalDAV;
using testing::ElementsAre;

namespace {

// A TRIGGER line, with the count and unit code that DecodeTrigger should give for it.
struct TriggerCase {
  std::string line;
  int32_t count;
  uint8_t period;
};

void PrintTo(const TriggerCase& c, std::ostream* os) {
  *os << c.line;
}

class TriggerDecoding : public testing::TestWithParam<TriggerCase> {};

// The zone matters only for the absolute case: 23:00Z on 14 January is already the 15th one hour
// east, so the day number is that of the 15th.
TEST_P(TriggerDecoding, GivesCountAndLargestWholeUnit) {
  ScopedTZ zone(kOneHourEast);
  // The starting values are ones no case expects, so a decoder that leaves its outputs untouched
  // fails.
  int32_t count = -1;
  uint8_t period = 9;
  DecodeTrigger(GetParam().line, count, period);
  EXPECT_EQ(count, GetParam().count);
  EXPECT_EQ(period, GetParam().period);
}

// The rows pick the largest unit that divides the duration wholly: -PT120M gives 2 hours and -P14D
// gives 2 weeks, but -P10D stays 10 days and -PT999H stays 999 hours. The sign and RELATED do not
// change the result. Seconds are dropped, so -PT30S gives 0 and -PT59M59S gives 59 minutes.
INSTANTIATE_TEST_SUITE_P(
    Values, TriggerDecoding,
    testing::Values(TriggerCase{"TRIGGER:-PT15M", 15, 0}, TriggerCase{"TRIGGER:-PT90M", 90, 0},
                    TriggerCase{"TRIGGER:-PT1H", 1, 1}, TriggerCase{"TRIGGER:-PT24H", 1, 2},
                    TriggerCase{"TRIGGER:-P1D", 1, 2}, TriggerCase{"TRIGGER:-P7D", 1, 3},
                    TriggerCase{"TRIGGER:-P10D", 10, 2}, TriggerCase{"TRIGGER:-P14D", 2, 3},
                    TriggerCase{"TRIGGER:-P1W", 1, 3}, TriggerCase{"TRIGGER:-P1DT12H", 36, 1},
                    TriggerCase{"TRIGGER:-P1DT2H", 26, 1}, TriggerCase{"TRIGGER:-PT30S", 0, 0},
                    TriggerCase{"TRIGGER:PT15M", 15, 0},
                    TriggerCase{"TRIGGER;RELATED=END:-PT13M", 13, 0},
                    TriggerCase{"TRIGGER:-PT999M", 999, 0}, TriggerCase{"TRIGGER:-PT999H", 999, 1},
                    TriggerCase{"TRIGGER:-PT120M", 2, 1}, TriggerCase{"TRIGGER:-PT59M59S", 59, 0},
                    TriggerCase{"TRIGGER:", 0, 0},
                    // An absolute trigger reads as a day number (45306 is 15 January 2024).
                    TriggerCase{"TRIGGER;VALUE=DATE-TIME:20240114T230000Z", 45306, 2}));

// Every reminder written reads back as the same length of time, so that
// writing it again loses nothing.
TEST(TriggerCodes, EveryCountReadsBackAsTheSameTime) {
  // Minutes in each unit code, from 0 to 3: minute, hour, day, week.
  const int64_t unitMinutes[] = {1, 60, 1440, 10080};
  // Runs 4000 round trips, 0 to 999 in each unit, and compares them in minutes, because decoding
  // may choose a larger unit: 60 minutes reads back as 1 hour.
  for (int32_t count = 0; count <= 999; ++count) {
    for (uint8_t period = 0; period <= 3; ++period) {
      int32_t readCount = 0;
      uint8_t readPeriod = 0;
      DecodeTrigger("TRIGGER:" + EncodeTrigger(period, count), readCount, readPeriod);
      // Asserted before indexing unitMinutes, so a code above 3 cannot read past the array.
      ASSERT_LE(readPeriod, 3);
      EXPECT_EQ(readCount * unitMinutes[readPeriod], count * unitMinutes[period])
          << EncodeTrigger(period, count);
    }
  }
}

struct EncodeCase {
  uint8_t period;
  int32_t count;
  std::string value;
};

class TriggerEncoding : public testing::TestWithParam<EncodeCase> {};

// The unit code comes before the count. Weeks are written as days, so 2 weeks gives -P14D; zero
// gives -PT0M; and the unknown code 4 gives an empty string.
TEST_P(TriggerEncoding, WritesANegativeDuration) {
  EXPECT_EQ(EncodeTrigger(GetParam().period, GetParam().count), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Values, TriggerEncoding,
                         testing::Values(EncodeCase{0, 15, "-PT15M"}, EncodeCase{1, 2, "-PT2H"},
                                         EncodeCase{2, 3, "-P3D"}, EncodeCase{3, 2, "-P14D"},
                                         EncodeCase{0, 0, "-PT0M"}, EncodeCase{4, 5, ""}));

// A resource with a recurring event, two alarms of its own, and a moved occurrence
// with an alarm of its own after it.
std::string Recurring() {
  // The fixture tests index FLines by these positions. The main component's two alarms sit before
  // its END:VEVENT, the second with TRIGGER before ACTION. The override's alarm comes after that
  // END.
  return Text({"BEGIN:VCALENDAR",                 // 0
               "BEGIN:VEVENT",                    // 1
               "UID:weekly",                      // 2
               "DTSTART:20240115T090000Z",        // 3
               "RRULE:FREQ=WEEKLY",               // 4
               "BEGIN:VALARM",                    // 5
               "ACTION:AUDIO",                    // 6
               "TRIGGER;RELATED=END:-PT15M",      // 7
               "END:VALARM",                      // 8
               "BEGIN:VALARM",                    // 9
               "TRIGGER:-P1D",                    // 10
               "ACTION:EMAIL",                    // 11
               "DESCRIPTION:mail",                // 12
               "END:VALARM",                      // 13
               "END:VEVENT",                      // 14
               "BEGIN:VEVENT",                    // 15
               "UID:weekly",                      // 16
               "RECURRENCE-ID:20240122T090000Z",  // 17
               "DTSTART:20240123T090000Z",        // 18
               "BEGIN:VALARM",                    // 19
               "TRIGGER:-PT5M",                   // 20
               "ACTION:DISPLAY",                  // 21
               "END:VALARM",                      // 22
               "END:VEVENT",                      // 23
               "END:VCALENDAR"});
}

// Each test gets a fresh event parsed from Recurring; zone is declared before event, so it is set
// before the event is built.
class RecurringReminders : public testing::Test {
 protected:
  void SetUp() override { event.Parse(Recurring()); }
  ScopedTZ zone{kNorthern};
  TCDEvent event{nullptr};
};

// Only the main component's blocks count; the override's -PT5M alarm is not one of the two.
TEST_F(RecurringReminders, AreTheMainComponentsAlarms) {
  ASSERT_EQ(event.ReminderCount(), 2);
  const TCDReminder first = event.GetReminder(0), second = event.GetReminder(1);
  EXPECT_EQ(first.Count, 15);
  EXPECT_EQ(first.Period, 0);
  EXPECT_EQ(first.Method, ReminderSound);
  EXPECT_EQ(first.Relation, BeforeEnd);
  EXPECT_EQ(second.Count, 1);
  EXPECT_EQ(second.Period, 2);
  EXPECT_EQ(second.Method, 1);
  // 09:00Z reads as 10:00 local, since kNorthern is one hour ahead of UTC in January.
  EXPECT_DOUBLE_EQ(event.FStart, At(2024, 1, 15, 10));
  EXPECT_EQ(event.FSummary, u"");
}

TEST_F(RecurringReminders, UnchangedValuesLeaveTheBlock) {
  const std::string before = event.GetText();
  event.SetReminder(0, event.GetReminder(0));
  EXPECT_EQ(event.GetText(), before);
}

TEST_F(RecurringReminders, SetRewritesTriggerAndActionOfItsBlock) {
  // Fields are given in order: count, unit, method, then relation and address. TRIGGER and ACTION
  // change in place at FLines[10] and [11], the existing DESCRIPTION stays, and the override's
  // trigger keeps its index.
  event.SetReminder(1, {2, 3, 0});
  EXPECT_EQ(event.FLines[10], "TRIGGER;RELATED=START:-P14D");
  EXPECT_EQ(event.FLines[11], "ACTION:DISPLAY");
  EXPECT_EQ(event.FLines[12], "DESCRIPTION:mail");
  EXPECT_EQ(event.FLines[20], "TRIGGER:-PT5M");
  // Turning the audio block into e-mail adds DESCRIPTION, SUMMARY and ATTENDEE after its TRIGGER.
  // The block grows from four lines to seven, and BeforeStart replaces RELATED=END.
  event.SetReminder(0, {1, 1, 1, BeforeStart, "anna@example.com"});
  EXPECT_EQ(event.FLines[6], "ACTION:EMAIL");
  EXPECT_EQ(event.FLines[7], "TRIGGER;RELATED=START:-PT1H");
  EXPECT_EQ(event.FLines[8], "DESCRIPTION:This is an event reminder");
  EXPECT_EQ(event.FLines[9], "SUMMARY:Alarm notification");
  EXPECT_EQ(event.FLines[10], "ATTENDEE:mailto:anna@example.com");
  // After parsing again, -P14D reads back as 2 weeks, not 14 days.
  event.Parse(event.GetText());
  EXPECT_EQ(event.GetReminder(1).Period, 3);
  EXPECT_EQ(event.GetReminder(1).Count, 2);
}

TEST_F(RecurringReminders, DeleteRemovesExactlyItsBlock) {
  // Removes the four lines of the first block, so 25 lines become 21 and the e-mail block moves up
  // to FLines[5].
  event.DeleteReminder(0);
  ASSERT_EQ(event.ReminderCount(), 1);
  EXPECT_EQ(event.GetReminder(0).Method, 1);
  EXPECT_EQ(event.FLines.Count(), 21);
  EXPECT_EQ(event.FLines[5], "BEGIN:VALARM");
  EXPECT_EQ(event.FLines[6], "TRIGGER:-P1D");
  // Removing the five-line e-mail block too leaves the main END:VEVENT at FLines[5] and moves the
  // override's trigger from 20 to 11.
  event.DeleteReminder(0);
  EXPECT_EQ(event.FLines[5], "END:VEVENT");
  EXPECT_EQ(event.FLines[11], "TRIGGER:-PT5M");  // the moved occurrence keeps its alarm
}

TEST_F(RecurringReminders, AddGoesBeforeTheMainComponentsEnd) {
  // The new block goes just before the main END:VEVENT at FLines[14]. AfterEnd writes a positive
  // duration with RELATED=END, and 90 minutes stays in minutes because it is not a whole hour.
  event.AddReminder({90, 0, 1, AfterEnd, "anna@example.com"});
  ASSERT_EQ(event.ReminderCount(), 3);
  std::vector<std::string> lines = Lines(event.FLines);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 14, lines.begin() + 22),
            (std::vector<std::string>{
                "BEGIN:VALARM", "ACTION:EMAIL", "DESCRIPTION:This is an event reminder",
                "SUMMARY:Alarm notification", "TRIGGER;RELATED=END:PT90M",
                "ATTENDEE:mailto:anna@example.com", "END:VALARM", "END:VEVENT"}));
  event.Parse(event.GetText());
  EXPECT_EQ(event.GetReminder(2).Count, 90);
  EXPECT_EQ(event.GetReminder(2).Period, 0);
  EXPECT_EQ(event.GetReminder(2).Method, 1);
  EXPECT_EQ(event.GetReminder(2).Relation, AfterEnd);
  EXPECT_EQ(event.GetReminder(2).Address, "anna@example.com");
  // The alarm's SUMMARY line does not become the event's summary.
  EXPECT_EQ(event.FSummary, u"");
}

// Each call must throw EListError naming its index. ADD_FAILURE runs only when no exception came.
// GetReminder(2) is out of range because the two reminders are 0 and 1.
TEST_F(RecurringReminders, IndexOutsideTheListFailsAndChangesNothing) {
  const std::string before = event.GetText();
  const std::pair<std::function<void()>, std::string> calls[] = {
      {[&] { event.GetReminder(2); }, "List index out of bounds (2)"},
      {[&] {
         event.SetReminder(-1, {1, 1, 1});
       },
       "List index out of bounds (-1)"},
      {[&] { event.DeleteReminder(5); }, "List index out of bounds (5)"}};
  for (const auto& [call, message] : calls) {
    try {
      call();
      ADD_FAILURE() << message;
    } catch (const EListError& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
  // None of the failed calls may leave a partial change behind.
  EXPECT_EQ(event.GetText(), before);
  EXPECT_EQ(event.ReminderCount(), 2);
}

// An event never parsed gets its blocks at the end of the main component, in the order added. The
// audio block has no DESCRIPTION or SUMMARY, and unit 3 writes 2 weeks as -P14D.
TEST(Reminders, NewEventGetsBlocksInOrder) {
  ScopedTZ zone(kNorthern);
  TCDEvent event(nullptr);
  event.AddReminder({15, 0, 0});
  event.AddReminder({2, 3, 1, BeforeStart, "anna@example.com"});
  event.AddReminder({1, 1, ReminderSound});
  const std::vector<std::string> lines = Lines(event.FLines);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 20, lines.end()),
            (std::vector<std::string>{"SEQUENCE:0",
                                      "BEGIN:VALARM",
                                      "ACTION:DISPLAY",
                                      "DESCRIPTION:This is an event reminder",
                                      "SUMMARY:Alarm notification",
                                      "TRIGGER;RELATED=START:-PT15M",
                                      "END:VALARM",
                                      "BEGIN:VALARM",
                                      "ACTION:EMAIL",
                                      "DESCRIPTION:This is an event reminder",
                                      "SUMMARY:Alarm notification",
                                      "TRIGGER;RELATED=START:-P14D",
                                      "ATTENDEE:mailto:anna@example.com",
                                      "END:VALARM",
                                      "BEGIN:VALARM",
                                      "ACTION:AUDIO",
                                      "TRIGGER;RELATED=START:-PT1H",
                                      "END:VALARM",
                                      "END:VEVENT",
                                      "END:VCALENDAR"}));
}

// RFC 5545 3.6.6: an e-mail reminder names who it goes to.
TEST(Reminders, EmailWithoutAnAddressIsRefusedAndChangesNothing) {
  TCDEvent event(nullptr);
  event.Parse(Text(Wrapped("VEVENT", {"BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:d",
                                      "TRIGGER:-PT5M", "END:VALARM"})));
  const std::string before = event.GetText();
  // Four calls: e-mail without an address, once added and once set; an address holding CR LF,
  // which would start a new content line inside the block; and text with no @.
  const std::function<void()> calls[] = {
      [&] {
        event.AddReminder({5, 0, ReminderEmail});
      },
      [&] {
        event.SetReminder(0, {5, 0, ReminderEmail});
      },
      [&] {
        event.SetReminder(0, {5, 0, ReminderEmail, BeforeStart, "anna\r\nX:y@example.com"});
      },
      [&] {
        event.SetReminder(0, {5, 0, ReminderEmail, BeforeStart, "no address"});
      }};
  // Each refusal must leave the text, the count and the method as they were.
  for (const auto& call : calls) EXPECT_THROW(call(), ECalDAVError);
  EXPECT_EQ(event.GetText(), before);
  EXPECT_EQ(event.ReminderCount(), 1);
  EXPECT_EQ(event.GetReminder(0).Method, ReminderDisplay);
}

TEST(Reminders, BlockWithoutTriggerReadsAsDefaults) {
  TCDEvent event(nullptr);
  // With no TRIGGER line, count and unit read as 0 and the reminder is not exact.
  event.Parse(Text(Wrapped("VEVENT", {"BEGIN:VALARM", "ACTION:email", "END:VALARM"})));
  ASSERT_EQ(event.ReminderCount(), 1);
  EXPECT_EQ(event.GetReminder(0).Count, 0);
  EXPECT_EQ(event.GetReminder(0).Period, 0);
  EXPECT_EQ(event.GetReminder(0).Method, ReminderEmail);  // values are case-insensitive
  EXPECT_FALSE(event.GetReminder(0).Exact);
}

TEST(Reminders, AddWithoutAnEndLineFailsAndChangesNothing) {
  TCDEvent event(nullptr);
  // The text has no END:VEVENT, so the event holds just these two lines.
  event.Parse("BEGIN:VEVENT\r\nSUMMARY:cut off\r\n");
  try {
    // AddReminder finds no end line to insert before and fails with index 2, the line count,
    // adding nothing.
    event.AddReminder({});
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (2)");
  }
  EXPECT_EQ(event.ReminderCount(), 0);
  EXPECT_EQ(event.FLines.Count(), 2);
}

}  // namespace
