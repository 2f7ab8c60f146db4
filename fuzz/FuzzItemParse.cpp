// Feeds arbitrary text to both item parsers, then edits the item the way an
// editor's OK does. Failures with a message are fine; crashes and sanitizer
// reports are not.
#include "CalDAV.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace CalDAV;

namespace {

template <class Item, class Edit>
void ParseAndEdit(const std::string& text, Edit edit) {
  Item item(nullptr);
  try {
    item.Parse(text);
    edit(item);
    (void)item.GetText();
  } catch (const ECalDAVError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ParseAndEdit<TCDEvent>(text, [](TCDEvent& event) {
    event.SetSummary(event.FSummary + u"!");
    event.SetAllDay(!event.FAllDay);
    event.SetEnd(event.FEnd + 1);
    event.AddReminder(TCDReminder{15, 0, 0});
    if (event.ReminderCount() > 1) event.SetReminder(0, TCDReminder{2, 3, 1});
    event.DeleteReminder(event.ReminderCount() - 1);
    event.SetDescription(u"a\r\nb");
  });
  ParseAndEdit<TCDTask>(text, [](TCDTask& task) {
    task.SetStart(task.FEnd);
    task.SetDue(task.FStart + 1);
    task.SetCompleted(!task.FCompleted);
    task.SetLocation(task.FLocation + u",;\\");
  });
  return 0;
}
