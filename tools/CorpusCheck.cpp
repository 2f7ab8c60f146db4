// Walks folders of .ics files and reports, for each file, whether it parses as an
// event and as a task, and whether an editor's OK with untouched fields leaves the
// text as the parse left it. Exits with 1 when a file failed or changed, or when
// the folders hold no .ics file.
// Tries the parser on other programs' calendars; ctest runs it over the project's
// own fixtures.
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

struct Tally {
  int files = 0, failed = 0, changed = 0, unchecked = 0;
};

// The event editor shows an event without a start at the current hour, so an
// untouched OK gives it one: there is no "changes nothing" to check.
bool EditorShowsOwnValues(const TCDEvent& event) {
  return event.FStart != 0;
}

bool EditorShowsOwnValues(const TCDTask&) {
  return true;
}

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
  if (!EditorShowsOwnValues(item)) {
    ++tally.unchecked;
    return;
  }
  const std::string parsed = item.GetText();
  try {
    ApplyFields(item, FieldsOf(item));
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

void Report(const char* kind, const Tally& tally) {
  std::cout << kind << ": " << tally.files << " files, " << tally.failed << " failed, "
            << tally.changed << " changed, " << tally.unchecked << " not checked (no start)\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: caldav-corpus-check FOLDER...\n";
    return 2;
  }
  Tally events, tasks;
  for (int a = 1; a < argc; ++a) {
    try {
      for (const auto& entry : fs::recursive_directory_iterator(argv[a])) {
        if (!entry.is_regular_file() || entry.path().extension() != ".ics") continue;
        const std::string text = ReadFile(entry.path());
        ++events.files;
        ++tasks.files;
        Check<TCDEvent>(entry.path(), text, "event", events);
        Check<TCDTask>(entry.path(), text, "task", tasks);
      }
    } catch (const fs::filesystem_error& e) {
      std::cerr << "The folder " << argv[a] << " could not be read.\n" << e.what() << '\n';
      return 2;
    }
  }
  Report("events", events);
  Report("tasks", tasks);
  if (events.files == 0) {
    std::cout << "No .ics file was found.\n";
    return 1;
  }
  const bool clean = events.failed + events.changed + tasks.failed + tasks.changed == 0;
  return clean ? 0 : 1;
}
