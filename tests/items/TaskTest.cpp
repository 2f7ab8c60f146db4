// The task: optional start and due time kept in order, and the completed flag.
#include "ItemText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "Dates.h"
#include "ScopedEnv.h"

using namespace CalDAV;
using testing::ElementsAre;

namespace {

// Wraps the body in BEGIN:VTODO and END:VTODO and parses it into a task held by the returned
// pointer.
std::unique_ptr<TCDTask> ParsedTask(const std::vector<std::string>& body) {
  auto task = std::make_unique<TCDTask>(nullptr);
  task->Parse(Text(Wrapped("VTODO", body)));
  return task;
}

// A task that was never parsed: zero as a date and false as the flag stand for none, so setting
// them must add no lines.
TEST(TaskTemplate, HasNoDatesAndNoStatus) {
  TCDTask task(nullptr);
  const std::string before = task.GetText();
  task.SetStart(0);
  task.SetDue(0);
  task.SetCompleted(false);
  EXPECT_EQ(task.GetText(), before);
  EXPECT_EQ(task.FStart, 0);
  EXPECT_EQ(task.Due(), 0);
  EXPECT_FALSE(task.FCompleted);
}

// A setter call on a parsed task and the lines of the component afterwards.
struct TaskCase {
  std::string name;
  std::vector<std::string> body;
  // The setter call under test, run on the parsed task.
  std::function<void(TCDTask&)> call;
  // The component's lines afterwards, in order, so they also show where a setter inserts a new
  // line.
  std::vector<std::string> after;
  // Expected FStart and Due() after the call, in local time; 0 means the task has none.
  TDateTime start, due;
  bool completed;
};

void PrintTo(const TaskCase& c, std::ostream* os) {
  *os << c.name;
}

class TaskSetters : public testing::TestWithParam<TaskCase> {};

// Due() is compared rather than a stored line, so a due that comes from DURATION counts.
// EXPECT_DOUBLE_EQ allows a few units in the last place, absorbing rounding between text and
// TDateTime.
TEST_P(TaskSetters, WriteTheirLines) {
  ScopedTZ zone(kNorthern);
  const TaskCase& c = GetParam();
  const auto task = ParsedTask(c.body);
  c.call(*task);
  EXPECT_EQ(Body(*task), c.after);
  EXPECT_DOUBLE_EQ(task->FStart, c.start);
  EXPECT_DOUBLE_EQ(task->Due(), c.due);
  EXPECT_EQ(task->FCompleted, c.completed);
}

// At takes local time, and in January the lines hold UTC one hour earlier: At(2024, 1, 12, 12) is
// written 20240112T110000Z.
const std::vector<std::string> Due10th{"SUMMARY:t", "DUE:20240110T110000Z"};
const std::vector<std::string> Start12th{"SUMMARY:t", "DTSTART:20240112T110000Z"};

// A setter that adds a line puts it before the existing ones, as DTSTART ahead of SUMMARY shows.
// When the start passes the due, or the due precedes the start, the other date is removed; equal
// dates both stay. A changed all-day date is written in UTC, so local midnight of 13 January
// becomes 20240112T230000Z.
INSTANTIATE_TEST_SUITE_P(
    Dates, TaskSetters,
    testing::Values(TaskCase{"StartAfterDueClearsTheDue",
                             Due10th,
                             [](TCDTask& t) { t.SetStart(At(2024, 1, 12, 12)); },
                             {"DTSTART:20240112T110000Z", "SUMMARY:t"},
                             At(2024, 1, 12, 12),
                             0,
                             false},
                    TaskCase{"DueBeforeStartClearsTheStart",
                             Start12th,
                             [](TCDTask& t) { t.SetDue(At(2024, 1, 10, 12)); },
                             {"DUE:20240110T110000Z", "SUMMARY:t"},
                             0,
                             At(2024, 1, 10, 12),
                             false},
                    TaskCase{"DueEqualToStartKeepsBoth",
                             Start12th,
                             [](TCDTask& t) { t.SetDue(t.FStart); },
                             {"DUE:20240112T110000Z", "SUMMARY:t", "DTSTART:20240112T110000Z"},
                             At(2024, 1, 12, 12),
                             At(2024, 1, 12, 12),
                             false},
                    TaskCase{"ZeroRemovesTheLine",
                             Start12th,
                             [](TCDTask& t) { t.SetStart(0); },
                             {"SUMMARY:t"},
                             0,
                             0,
                             false},
                    TaskCase{
                        "OwnDatesChangeNoLine",
                        {"DTSTART;TZID=Europe/Berlin:20240110T090000", "DUE;VALUE=DATE:20240112"},
                        [](TCDTask& t) {
                          // Handing back the values just read must leave the Berlin TZID and
                          // VALUE=DATE forms as written, not rewrite them in UTC.
                          t.SetStart(t.FStart);
                          t.SetDue(t.Due());
                        },
                        {"DTSTART;TZID=Europe/Berlin:20240110T090000", "DUE;VALUE=DATE:20240112"},
                        At(2024, 1, 10, 9),
                        At(2024, 1, 12),
                        false},
                    TaskCase{"ChangedDateIsWrittenInUTC",
                             {"DUE;VALUE=DATE:20240112"},
                             [](TCDTask& t) { t.SetDue(At(2024, 1, 13)); },
                             {"DUE:20240112T230000Z"},
                             0,
                             At(2024, 1, 13),
                             false}),
    [](const auto& info) { return info.param.name; });

// 08:00Z is 09:00 local, and the two-hour duration gives a due of 11:00 local.
const std::vector<std::string> TwoHours{"DTSTART:20240110T080000Z", "DURATION:PT2H"};

// A new start keeps the duration, so the due follows it. A new due replaces DURATION with a DUE
// line in the same place. Dropping the start writes the due the duration gave, 10:00Z, as its own
// DUE line. Dropping the due drops DURATION.
INSTANTIATE_TEST_SUITE_P(
    Duration, TaskSetters,
    testing::Values(TaskCase{"OwnDatesChangeNoLine", TwoHours,
                             [](TCDTask& t) {
                               t.SetStart(t.FStart);
                               t.SetDue(t.Due());
                             },
                             TwoHours, At(2024, 1, 10, 9), At(2024, 1, 10, 11), false},
                    TaskCase{"NewDueReplacesTheDuration",
                             TwoHours,
                             [](TCDTask& t) { t.SetDue(At(2024, 1, 12, 9)); },
                             {"DTSTART:20240110T080000Z", "DUE:20240112T080000Z"},
                             At(2024, 1, 10, 9),
                             At(2024, 1, 12, 9),
                             false},
                    TaskCase{"NewStartMovesTheDue",
                             TwoHours,
                             [](TCDTask& t) { t.SetStart(At(2024, 1, 11, 9)); },
                             {"DTSTART:20240111T080000Z", "DURATION:PT2H"},
                             At(2024, 1, 11, 9),
                             At(2024, 1, 11, 11),
                             false},
                    TaskCase{"StartSwitchedOffKeepsTheDue",
                             TwoHours,
                             [](TCDTask& t) { t.SetStart(0); },
                             {"DUE:20240110T100000Z"},
                             0,
                             At(2024, 1, 10, 11),
                             false},
                    TaskCase{"DueSwitchedOffRemovesTheDuration",
                             TwoHours,
                             [](TCDTask& t) { t.SetDue(0); },
                             {"DTSTART:20240110T080000Z"},
                             At(2024, 1, 10, 9),
                             0,
                             false}),
    [](const auto& info) { return info.param.name; });

// Completion at 11:15:30 local time (CET), 10:15:30 UTC.
void Complete(TCDTask& task) {
  // With this time the COMPLETED value is fixed: 11:15:30 local on 15 December 2026 is written
  // 20261215T101530Z.
  task.SetCompleted(true, At(2026, 12, 15, 11, 15, 30));
}

void Reopen(TCDTask& task) {
  // Reopening takes the same time, but the Status cases expect no COMPLETED line afterwards.
  task.SetCompleted(false, At(2026, 12, 15, 11, 15, 30));
}

// Completing writes STATUS:COMPLETED and a COMPLETED time, in place if the lines exist, otherwise
// inserted ahead. PERCENT-COMPLETE becomes 100, or 0 on reopening, only where it already exists. A
// property name matches in any case, so status:COMPLETED counts as done and is left alone. A value
// matches only in upper case, so STATUS:completed counts as not done and is rewritten. CANCELLED
// is not done either.
INSTANTIATE_TEST_SUITE_P(
    Status, TaskSetters,
    testing::Values(
        TaskCase{"CompletingInsertsStatusAndTime",
                 {"SUMMARY:t"},
                 Complete,
                 {"COMPLETED:20261215T101530Z", "STATUS:COMPLETED", "SUMMARY:t"},
                 0,
                 0,
                 true},
        TaskCase{"CompletingSetsAPercentageThatIsThere",
                 {"STATUS:IN-PROCESS", "PERCENT-COMPLETE:60", "COMPLETED:20240101T000000Z"},
                 Complete,
                 {"STATUS:COMPLETED", "PERCENT-COMPLETE:100", "COMPLETED:20261215T101530Z"},
                 0,
                 0,
                 true},
        TaskCase{"ReopeningWritesNeedsActionAndDropsTheTime",
                 {"STATUS:COMPLETED", "COMPLETED:20240101T000000Z", "PERCENT-COMPLETE:100"},
                 Reopen,
                 {"STATUS:NEEDS-ACTION", "PERCENT-COMPLETE:0"},
                 0,
                 0,
                 false},
        TaskCase{"ReopeningAddsNoPercentage",
                 {"STATUS:COMPLETED"},
                 Reopen,
                 {"STATUS:NEEDS-ACTION"},
                 0,
                 0,
                 false},
        TaskCase{"UnchangedFlagKeepsInProcess",
                 {"STATUS:IN-PROCESS", "PERCENT-COMPLETE:60"},
                 Reopen,
                 {"STATUS:IN-PROCESS", "PERCENT-COMPLETE:60"},
                 0,
                 0,
                 false},
        TaskCase{"UnchangedFlagKeepsCompleted",
                 {"status:COMPLETED", "COMPLETED:20240101T000000Z"},
                 Complete,
                 {"status:COMPLETED", "COMPLETED:20240101T000000Z"},
                 0,
                 0,
                 true},
        TaskCase{"LowerCaseValueIsNotCompleted",
                 {"STATUS:completed"},
                 Complete,
                 {"COMPLETED:20261215T101530Z", "STATUS:COMPLETED"},
                 0,
                 0,
                 true},
        TaskCase{"CancelledCompleted",
                 {"STATUS:CANCELLED"},
                 Complete,
                 {"COMPLETED:20261215T101530Z", "STATUS:COMPLETED"},
                 0,
                 0,
                 true}),
    [](const auto& info) { return info.param.name; });

// Without a time of its own, completing stamps the current time.
TEST(TaskStatus, CompletingNowStampsTheCurrentTime) {
  TCDTask task(nullptr);
  const TDateTime before = NowUTC();
  task.SetCompleted(true);
  const TDateTime after = NowUTC();
  // A negative index would mean no COMPLETED line was written; the assertion stops the test before
  // FLines is indexed with it.
  const int32_t line = task.FindProp("COMPLETED", {});
  ASSERT_GE(line, 0);
  const std::string value = task.FLines[line].substr(std::string("COMPLETED:").size());
  // Sixteen characters is the UTC form: eight for the date, T, six for the time and the trailing
  // Z.
  ASSERT_EQ(value.size(), 16u);
  EXPECT_EQ(value.back(), 'Z');
  const TDateTime stamped = WrittenDateTime(value);
  // The stamp keeps whole seconds, so it can read up to a second before the moment taken in
  // before; 1.0 / 86400 is one second in days.
  EXPECT_GE(stamped, before - 1.0 / 86400);
  EXPECT_LE(stamped, after);
}

TEST(TaskParse, SkipsAlarmsAndKeepsThem) {
  ScopedTZ zone(kNorthern);
  // The VALARM's SUMMARY, DESCRIPTION and STATUS must not set the task's fields, which come from
  // the lines outside the alarm.
  const auto task =
      ParsedTask({"SUMMARY:File taxes", "DUE:20240430T220000Z", "BEGIN:VALARM", "ACTION:DISPLAY",
                  "SUMMARY:alarm", "DESCRIPTION:alarm text", "STATUS:COMPLETED", "TRIGGER:-P1D",
                  "END:VALARM", "DESCRIPTION:forms"});
  EXPECT_EQ(task->FSummary, u"File taxes");
  EXPECT_EQ(task->FDescription, u"forms");
  EXPECT_FALSE(task->FCompleted);
  // The test expects 22:00Z on 30 April to equal At(2024, 5, 1), local midnight of 1 May.
  EXPECT_DOUBLE_EQ(task->Due(), At(2024, 5, 1));
  task->SetDescription(u"forms and receipts");
  // Body element 5 is the alarm's DESCRIPTION and element 9 the task's; the setter must rewrite
  // only the latter.
  EXPECT_EQ(Body(*task)[5], "DESCRIPTION:alarm text");
  EXPECT_EQ(Body(*task)[9], "DESCRIPTION:forms and receipts");
}

TEST(TaskParse, KeepsNoDatesFromBefore) {
  TCDTask task(nullptr);
  // Values set before parsing must not survive it: a component without DTSTART, DUE or STATUS
  // reads as having no dates and as not completed.
  task.FStart = At(2024, 1, 1);
  task.FEnd = At(2024, 1, 2);
  task.FCompleted = true;
  task.Parse(Text(Wrapped("VTODO", {"SUMMARY:t"})));
  EXPECT_EQ(task.FStart, 0);
  EXPECT_EQ(task.Due(), 0);
  EXPECT_FALSE(task.FCompleted);
}

}  // namespace
