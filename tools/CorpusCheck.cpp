// Walks folders of .ics files and reports, for each file, whether it parses as an
// event and as a task, and whether setting every field to its own value leaves the
// text as the parse left it.
// A developer's tool for trying the parser on other programs' calendars; no test
// depends on it.
#include "CalDAV.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;
using namespace CalDAV;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the editors' OK does with untouched fields: every setter gets the item's own value.
void ApplyOwnValues(TCDEvent& event) {
  event.SetSummary(event.FSummary);
  event.SetAllDay(event.FAllDay);
  event.SetStart(event.FStart);
  event.SetEnd(event.FEnd);
  event.SetLocation(event.FLocation);
  event.SetDescription(event.FDescription);
}

void ApplyOwnValues(TCDTask& task) {
  task.SetSummary(task.FSummary);
  task.SetStart(task.FStart);
  task.SetDue(task.FEnd);
  task.SetCompleted(task.FCompleted);
  task.SetLocation(task.FLocation);
  task.SetDescription(task.FDescription);
}

struct Tally {
  int files = 0, failed = 0, changed = 0;
};

template <class Item>
void Check(const fs::path& path, const std::string& text, const char* kind, Tally& tally) {
  Item item(nullptr);
  try {
    item.Parse(text);
  } catch (const std::exception& e) {
    ++tally.failed;
    std::cout << "FAIL " << kind << ' ' << path.string() << ": " << e.what() << '\n';
    return;
  }
  const std::string parsed = item.GetText();
  try {
    ApplyOwnValues(item);
  } catch (const std::exception& e) {
    ++tally.failed;
    std::cout << "FAIL setters " << kind << ' ' << path.string() << ": " << e.what() << '\n';
    return;
  }
  if (item.GetText() != parsed) {
    ++tally.changed;
    std::cout << "DIFF " << kind << ' ' << path.string() << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: caldav-corpus-check FOLDER...\n";
    return 2;
  }
  Tally events, tasks;
  for (int a = 1; a < argc; ++a) {
    for (const auto& entry : fs::recursive_directory_iterator(argv[a])) {
      if (!entry.is_regular_file() || entry.path().extension() != ".ics") continue;
      const std::string text = ReadFile(entry.path());
      ++events.files;
      ++tasks.files;
      Check<TCDEvent>(entry.path(), text, "event", events);
      Check<TCDTask>(entry.path(), text, "task", tasks);
    }
  }
  std::cout << "events: " << events.files << " files, " << events.failed << " failed, "
            << events.changed << " changed\n"
            << "tasks: " << tasks.files << " files, " << tasks.failed << " failed, "
            << tasks.changed << " changed\n";
  return 0;
}
