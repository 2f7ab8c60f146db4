// Reminders as other clients write them: read exactly, kept as they are, and
// changed only in the lines the change concerns, into valid VALARM blocks.
#include "ItemText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Dates.h"
#include "ScopedEnv.h"

using namespace CalDAV;

namespace {

// An event at 10:00 local time (09:00 UTC) with one VALARM block.
std::string EventWith(const std::vector<std::string>& alarm) {
  // Wraps the body as a VEVENT resource; the alarm lines go in exactly as given, and SUMMARY comes
  // after the block so the block is not the last thing in the component.
  std::vector<std::string> body{"UID:r", "DTSTART:20241216T090000Z", "DTEND:20241216T100000Z",
                                "BEGIN:VALARM"};
  body.insert(body.end(), alarm.begin(), alarm.end());
  body.push_back("END:VALARM");
  body.push_back("SUMMARY:Review");
  return Text(Wrapped("VEVENT", body));
}

// The lines of the event's first VALARM block between BEGIN and END.
std::vector<std::string> AlarmLines(const TCDEvent& event) {
  // Reads the stored lines rather than a fresh rendering, so the result shows exactly what
  // SetReminder left. The event must hold a VALARM block, since begin + 1 is only valid when
  // BEGIN:VALARM was found.
  const std::vector<std::string> lines = Lines(event.FLines);
  const auto begin = std::find(lines.begin(), lines.end(), "BEGIN:VALARM");
  // The search for END starts at the found BEGIN, so it finds the end of that same first block.
  const auto end = std::find(begin, lines.end(), "END:VALARM");
  // Only the lines strictly inside the block; BEGIN and END themselves are dropped.
  return {begin + 1, end};
}

// One alarm block and everything GetReminder should report for it: the editor's count, unit,
// method and relation, whether those fields state the trigger without loss, and the trigger as
// written.
struct ReadCase {
  std::string name;
  std::vector<std::string> alarm;
  int32_t count;
  // The unit codes in these cases are 0 minutes, 1 hours, 2 days and 3 weeks: -P1DT2H gives 26
  // with 1, and P1W gives 1 with 3.
  uint8_t period, method, relation;
  // False whenever count and unit cannot carry the block as written: an absolute time, seconds,
  // 1001 minutes, or ACTION:PROCEDURE.
  bool exact;
  TCDTrigger trigger;
};

// Makes gtest print only the case name when an assertion fails.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class ReminderReading : public testing::TestWithParam<ReadCase> {};

// The absolute case expects 09:45 local for 08:45Z, so the test needs a zone one hour ahead of UTC
// in December, as kNorthern is here.
TEST_P(ReminderReading, GivesTheNearestEditableReminderAndTheExactTrigger) {
  ScopedTZ zone(kNorthern);
  const ReadCase& c = GetParam();
  TCDEvent event(nullptr);
  event.Parse(EventWith(c.alarm));
  // Stops the test before GetReminder(0) could throw on an event that does not hold exactly one
  // block.
  ASSERT_EQ(event.ReminderCount(), 1);
  const TCDReminder r = event.GetReminder(0);
  EXPECT_EQ(r.Count, c.count);
  EXPECT_EQ(r.Period, c.period);
  EXPECT_EQ(r.Method, c.method);
  EXPECT_EQ(r.Relation, c.relation);
  EXPECT_EQ(r.Exact, c.exact);
  // Checked first so the dereference below never touches an empty optional.
  ASSERT_TRUE(r.Trigger.has_value());
  EXPECT_EQ(*r.Trigger, c.trigger);
}

// Sets only the duration parts; cases that mean after, or relative to the end, set those flags
// through Modified.
TCDTrigger Before(int32_t days, int32_t hours, int32_t minutes, int32_t seconds = 0) {
  TCDTrigger t;
  t.Days = days;
  t.Hours = hours;
  t.Minutes = minutes;
  t.Seconds = seconds;
  return t;
}

// The trigger is taken by value, so the lambda edits a copy, and a table entry can state its
// trigger in one expression.
TCDTrigger Modified(TCDTrigger t, const std::function<void(TCDTrigger&)>& change) {
  change(t);
  return t;
}

// The time is local; the case compares it with a DATE-TIME written in UTC.
TCDTrigger AbsoluteAt(TDateTime at) {
  TCDTrigger t;
  t.Absolute = true;
  t.At = at;
  return t;
}

// The last lambda turns each case name into the test name, so every name must be a unique
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ReminderReading,
    testing::Values(ReadCase{"AbsoluteSoundIsAQuarterBeforeTheStart",
                             {"ACTION:AUDIO", "TRIGGER;VALUE=DATE-TIME:20241216T084500Z"},
                             15,
                             0,
                             ReminderSound,
                             BeforeStart,
                             false,
                             AbsoluteAt(At(2024, 12, 16, 9, 45))},
                    ReadCase{"MixedUnitsReadAsHours",
                             {"ACTION:DISPLAY", "DESCRIPTION:d", "TRIGGER:-P1DT2H"},
                             26,
                             1,
                             ReminderDisplay,
                             BeforeStart,
                             true,
                             Before(1, 2, 0)},
                    ReadCase{"RelatedToTheEnd",
                             {"TRIGGER;RELATED=END:-PT15M", "ACTION:DISPLAY", "DESCRIPTION:d"},
                             15,
                             0,
                             ReminderDisplay,
                             BeforeEnd,
                             true,
                             Modified(Before(0, 0, 15), [](TCDTrigger& t) { t.FromEnd = true; })},
                    ReadCase{"AfterTheEnd",
                             {"TRIGGER;RELATED=end:+PT2H", "ACTION:DISPLAY", "DESCRIPTION:d"},
                             2,
                             1,
                             ReminderDisplay,
                             AfterEnd,
                             true,
                             Modified(Before(0, 2, 0),
                                      [](TCDTrigger& t) {
                                        // The block writes RELATED=end in lower case and a signed
                                        // +PT2H; both still read as two hours after the end.
                                        t.FromEnd = true;
                                        t.After = true;
                                      })},
                    ReadCase{"AfterTheStartInWeeks",
                             {"TRIGGER:P1W", "ACTION:EMAIL", "DESCRIPTION:d", "SUMMARY:s",
                              "ATTENDEE:mailto:a@example.com"},
                             1,
                             3,
                             ReminderEmail,
                             AfterStart,
                             true,
                             Modified({},
                                      [](TCDTrigger& t) {
                                        // P1W has no sign, so it is after the start: one week,
                                        // unit code 3.
                                        t.Weeks = 1;
                                        t.After = true;
                                      })},
                    ReadCase{"SecondsAreNotEditable",
                             {"ACTION:DISPLAY", "DESCRIPTION:d", "TRIGGER:-PT1M30S"},
                             1,
                             0,
                             ReminderDisplay,
                             BeforeStart,
                             false,
                             Before(0, 0, 1, 30)},
                    ReadCase{"MoreThanTheEditorsCount",
                             {"ACTION:DISPLAY", "DESCRIPTION:d", "TRIGGER:-PT1001M"},
                             1001,
                             0,
                             ReminderDisplay,
                             BeforeStart,
                             false,
                             Before(0, 0, 1001)},
                    ReadCase{"ProcedureIsNoMethodOfTheEditor",
                             {"ACTION:PROCEDURE", "TRIGGER:-PT5M", "ATTACH:ftp://example.com/run"},
                             5,
                             0,
                             ReminderDisplay,
                             BeforeStart,
                             false,
                             Before(0, 0, 5)}),
    [](const auto& info) { return info.param.name; });

// A change through the editor's fields, and the block afterwards.
struct EditCase {
  std::string name;
  std::vector<std::string> alarm;
  // Applied to the reminder that GetReminder returns; SetReminder then writes it back.
  std::function<void(TCDReminder&)> change;
  // The lines the block must hold after the edit, in this order.
  std::vector<std::string> after;
};

void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

// Each case runs in a fresh event, so no edit carries over into the next case.
class ReminderEditing : public testing::TestWithParam<EditCase> {};

TEST_P(ReminderEditing, RewritesOnlyWhatChangedAndLeavesAValidBlock) {
  ScopedTZ zone(kNorthern);
  const EditCase& c = GetParam();
  TCDEvent event(nullptr);
  event.Parse(EventWith(c.alarm));
  // Taken unchanged, the block stays byte for byte.
  const std::string before = event.GetText();
  event.SetReminder(0, event.GetReminder(0));
  EXPECT_EQ(event.GetText(), before);
  // Read again after the unchanged set, so the change starts from what the block now says.
  TCDReminder r = event.GetReminder(0);
  c.change(r);
  event.SetReminder(0, r);
  // Only the block's inner lines are compared here; the rest of the event is not checked.
  EXPECT_EQ(AlarmLines(event), c.after);
  // The record is what the block now says.
  const TCDReminder changed = event.GetReminder(0);
  // Parsing the written text again drops anything held only in memory, so equal fields show that
  // the block alone carries them.
  event.Parse(event.GetText());
  EXPECT_EQ(event.GetReminder(0).Count, changed.Count);
  EXPECT_EQ(event.GetReminder(0).Method, changed.Method);
  EXPECT_EQ(event.GetReminder(0).Trigger, changed.Trigger);
}

// Shared by two cases: a new count turns the DATE-TIME trigger into -PT30M relative to the start,
// while a new method alone leaves it as written.
const std::vector<std::string> AbsoluteSound{"ACTION:AUDIO",
                                             "TRIGGER;VALUE=DATE-TIME:20241216T084500Z",
                                             "ATTACH;FMTTYPE=audio/basic:http://example.com/bell"};

// Untouched lines keep their place and order. A changed count or unit rewrites TRIGGER with
// RELATED=START, or keeps RELATED=END. An unchanged trigger stays byte for byte. DISPLAY gets a
// default DESCRIPTION appended when it has none. PROCEDURE turns into DISPLAY and keeps its
// ATTACH. A new address replaces the first ATTENDEE, dropping its CN, and leaves the others.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ReminderEditing,
    testing::Values(
        EditCase{"NewTimeKeepsTheSound",
                 AbsoluteSound,
                 [](TCDReminder& r) { r.Count = 30; },
                 {"ACTION:AUDIO", "TRIGGER;RELATED=START:-PT30M",
                  "ATTACH;FMTTYPE=audio/basic:http://example.com/bell"}},
        EditCase{"NewMethodKeepsTheTime",
                 AbsoluteSound,
                 [](TCDReminder& r) { r.Method = ReminderDisplay; },
                 {"ACTION:DISPLAY", "TRIGGER;VALUE=DATE-TIME:20241216T084500Z",
                  "ATTACH;FMTTYPE=audio/basic:http://example.com/bell",
                  "DESCRIPTION:This is an event reminder"}},
        EditCase{"RelationToTheEndStays",
                 {"ACTION:DISPLAY", "TRIGGER;RELATED=END:-PT15M", "DESCRIPTION:Soon"},
                 [](TCDReminder& r) { r.Count = 20; },
                 {"ACTION:DISPLAY", "TRIGGER;RELATED=END:-PT20M", "DESCRIPTION:Soon"}},
        EditCase{"DisplayWithoutDescriptionGetsOne",
                 {"ACTION:DISPLAY", "TRIGGER:-PT15M"},
                 [](TCDReminder& r) { r.Period = 1; },
                 {"ACTION:DISPLAY", "TRIGGER;RELATED=START:-PT15H",
                  "DESCRIPTION:This is an event reminder"}},
        EditCase{"DisplayBecomesEmail",
                 {"ACTION:DISPLAY", "TRIGGER:-PT15M", "DESCRIPTION:Soon"},
                 [](TCDReminder& r) {
                   // E-mail needs an address: ReminderTest shows SetReminder refusing
                   // ReminderEmail without one.
                   r.Method = ReminderEmail;
                   r.Address = "anna@example.com";
                 },
                 {"ACTION:EMAIL", "TRIGGER:-PT15M", "DESCRIPTION:Soon",
                  "SUMMARY:Alarm notification", "ATTENDEE:mailto:anna@example.com"}},
        EditCase{"NewAddressReplacesTheFirstAttendee",
                 {"ACTION:EMAIL", "TRIGGER:-P1D", "DESCRIPTION:d", "SUMMARY:s",
                  "ATTENDEE;CN=Anna:mailto:old@example.com", "ATTENDEE:mailto:b@example.com"},
                 [](TCDReminder& r) { r.Address = "new@example.com"; },
                 {"ACTION:EMAIL", "TRIGGER:-P1D", "DESCRIPTION:d", "SUMMARY:s",
                  "ATTENDEE:mailto:new@example.com", "ATTENDEE:mailto:b@example.com"}},
        EditCase{"ProcedureBecomesAPopUp",
                 {"ACTION:PROCEDURE", "TRIGGER:-PT5M", "ATTACH:ftp://example.com/run"},
                 [](TCDReminder& r) { r.Count = 10; },
                 {"ACTION:DISPLAY", "TRIGGER;RELATED=START:-PT10M", "ATTACH:ftp://example.com/run",
                  "DESCRIPTION:This is an event reminder"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
