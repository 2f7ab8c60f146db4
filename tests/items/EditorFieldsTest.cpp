// The editors' OK sequence when several fields change at once: the all-day flag
// goes before the dates, the start before the due time, and the outcome depends
// on it.
#include "ItemText.h"

#include <gtest/gtest.h>

#include "ScopedEnv.h"

using namespace CalDAV;

namespace {

TDateTime At(int year, int month, int day, int hour, int minute) {
  return EncodeDate(year, month, day) + EncodeTime(hour, minute, 0, 0);
}

// Set after the flag, the new times survive; set before it, the all-day event
// would cut them to the day.
TEST(ApplyEventFields, ClearingAllDayKeepsTheNewTimes) {
  ScopedTZ zone("UTC0");
  TCDEvent event(nullptr);
  event.Parse(Text(
      Wrapped("VEVENT", {"UID:a", "DTSTART;VALUE=DATE:20240320", "DTEND;VALUE=DATE:20240321"})));
  TEventFields fields = FieldsOf(event);
  fields.Summary = u"Workshop";
  fields.AllDay = false;
  fields.Start = At(2024, 3, 20, 10, 30);
  fields.End = At(2024, 3, 20, 12, 0);
  fields.Location = u"Room 1";
  ApplyFields(event, fields);
  EXPECT_EQ(FieldsOf(event), fields);
  EXPECT_EQ(Body(event),
            (std::vector<std::string>{"LOCATION:Room 1", "SUMMARY:Workshop", "UID:a",
                                      "DTSTART:20240320T103000Z", "DTEND:20240320T120000Z"}));
}

// A start after the due time clears the due time, then the due time clears the
// start: the task keeps its due time.
TEST(ApplyTaskFields, StartAfterTheDueTimeLeavesTheDueTime) {
  ScopedTZ zone("UTC0");
  TCDTask task(nullptr);
  task.Parse(Text(Wrapped("VTODO", {"UID:t", "DUE:20240601T170000Z"})));
  TTaskFields fields = FieldsOf(task);
  fields.Start = At(2024, 6, 2, 9, 0);
  fields.Completed = true;
  ApplyFields(task, fields);
  EXPECT_EQ(task.FStart, 0);
  EXPECT_EQ(task.Due(), At(2024, 6, 1, 17, 0));
  EXPECT_TRUE(task.FCompleted);
  // Completing stamps the current time first.
  std::vector<std::string> body = Body(task);
  ASSERT_FALSE(body.empty());
  EXPECT_EQ(body.front().rfind("COMPLETED:", 0), 0u);
  body.erase(body.begin());
  EXPECT_EQ(body, (std::vector<std::string>{"STATUS:COMPLETED", "DUE:20240601T170000Z", "UID:t"}));
}

struct ProblemCase {
  std::string name;
  std::vector<std::string> body;  // the event's lines
  bool allDay;
  TDateTime start, end;
  std::string problem;  // the start of the sentence; empty when OK may write the fields
};

void PrintTo(const ProblemCase& c, std::ostream* os) {
  *os << c.name;
}

class EventFieldsProblem : public testing::TestWithParam<ProblemCase> {};

TEST_P(EventFieldsProblem, RefusesWhatWouldBeStoredWrong) {
  ScopedTZ zone("UTC0");
  const ProblemCase& c = GetParam();
  TCDEvent event(nullptr);
  event.Parse(Text(Wrapped("VEVENT", c.body)));
  TEventFields fields = FieldsOf(event);
  fields.AllDay = c.allDay;
  fields.Start = c.start;
  fields.End = c.end;
  const std::string problem = FieldsProblem(event, fields);
  if (c.problem.empty())
    EXPECT_EQ(problem, "");
  else
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
}

const std::vector<std::string> kTimed{"UID:a", "DTSTART:20240320T100000Z",
                                      "DTEND:20240320T110000Z"};
const std::vector<std::string> kMonthEnd{"UID:a", "DTSTART:20240131T100000Z",
                                         "DTEND:20240131T110000Z",
                                         "RRULE:FREQ=MONTHLY;BYMONTHDAY=31"};
const std::vector<std::string> kMondays{"UID:a", "DTSTART:20240318T100000Z",
                                        "DTEND:20240318T110000Z", "RRULE:FREQ=WEEKLY;BYDAY=MO"};
const std::string kEndsBefore = "The event ends before it starts.";

INSTANTIATE_TEST_SUITE_P(
    Cases, EventFieldsProblem,
    testing::Values(ProblemCase{"EndBeforeStart", kTimed, false, At(2024, 3, 20, 10, 0),
                                At(2024, 3, 20, 9, 59), kEndsBefore},
                    ProblemCase{"EndAtTheStart", kTimed, false, At(2024, 3, 20, 10, 0),
                                At(2024, 3, 20, 10, 0), ""},
                    // The end of an all-day event is the day after its last day.
                    ProblemCase{"LastDayBeforeTheFirst", kTimed, true, At(2024, 3, 20, 0, 0),
                                At(2024, 3, 20, 0, 0), kEndsBefore},
                    ProblemCase{"OneWholeDay", kTimed, true, At(2024, 3, 20, 0, 0),
                                At(2024, 3, 21, 0, 0), ""},
                    ProblemCase{"SeriesThatCannotMove", kMonthEnd, false, At(2024, 2, 1, 10, 0),
                                At(2024, 2, 1, 11, 0), "The series cannot move by 1 day: "},
                    ProblemCase{"SeriesLaterInTheDay", kMonthEnd, false, At(2024, 1, 31, 12, 0),
                                At(2024, 1, 31, 13, 0), ""},
                    ProblemCase{"SeriesSwitchedToAllDay", kMonthEnd, true, At(2024, 1, 31, 0, 0),
                                At(2024, 2, 1, 0, 0), ""},
                    ProblemCase{"MondaysToTuesdays", kMondays, false, At(2024, 3, 19, 10, 0),
                                At(2024, 3, 19, 11, 0), ""}),
    [](const auto& info) { return info.param.name; });

TEST(TaskFieldsProblem, DueBeforeTheStartIsRefused) {
  ScopedTZ zone("UTC0");
  TCDTask task(nullptr);
  task.Parse(Text(Wrapped("VTODO", {"UID:t", "DUE:20240601T170000Z"})));
  TTaskFields fields = FieldsOf(task);
  EXPECT_EQ(FieldsProblem(task, fields), "");
  fields.Start = At(2024, 6, 2, 9, 0);
  EXPECT_EQ(FieldsProblem(task, fields).rfind("The task is due before it starts.", 0), 0u);
  fields.Due = 0;
  EXPECT_EQ(FieldsProblem(task, fields), "");
  fields.Due = fields.Start;
  EXPECT_EQ(FieldsProblem(task, fields), "");
}

}  // namespace
