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

}  // namespace
