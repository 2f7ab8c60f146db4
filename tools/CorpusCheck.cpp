// Walks folders of .ics files and reports, for each file, whether it parses as an
// event and as a task, whether an editor's OK with untouched fields leaves the
// text as the parse left it, and whether a start moved by a day reads back in
// its zone; and counts the files whose TZIDs the system does not know, and how
// many of those the resource's own VTIMEZONE defines. Exits with 1 when a file
// failed or changed, or when the folders hold no .ics file.
// Tries the parser on other programs' calendars; ctest runs it over the project's
// own fixtures.
#include "CalDAV.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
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

struct ZoneTally {
  int unknownToSystem = 0, definedByResource = 0, moved = 0, movedWrong = 0;
};

// The TZID parameters of the resource's lines.
std::set<std::string> TZIDs(const TCDItem& item) {
  std::set<std::string> names;
  for (int32_t i = 0; i < item.FLines.Count(); ++i) {
    const std::string tzid = ParamValue(item.FLines[i], "TZID");
    if (!tzid.empty()) names.insert(tzid);
  }
  return names;
}

void CountZones(const fs::path& path, const TCDEvent& event, ZoneTally& tally) {
  bool unknown = false, undefined = false;
  for (const std::string& tzid : TZIDs(event)) {
    if (NamedTimeZone(tzid)) continue;
    unknown = true;
    if (!event.Zones().Find(tzid)) undefined = true;
  }
  if (unknown) ++tally.unknownToSystem;
  if (unknown && !undefined) ++tally.definedByResource;
  if (undefined) std::cout << "LOCAL event " << path.string() << '\n';
}

// A timed start with a TZID moved by a day must read back as that moment, in its zone.
void CheckMovedStart(const fs::path& path, const std::string& text, ZoneTally& tally) {
  TCDEvent event(nullptr);
  try {
    event.Parse(text);
    const int32_t start = event.FindProp("DTSTART", {});
    // Only where the start read is the one the setter writes: not in a resource
    // without the component, nor in one with two DTSTART lines.
    if (event.FAllDay || start < 0 || WallClockZoneName(event.FLines[start]).empty() ||
        event.FStart == 0 || event.Zones().LineDateTime(event.FLines[start]) != event.FStart) {
      return;
    }
    const std::string tzid = RawParamValue(event.FLines[start], "TZID");
    const TDateTime moved = event.FStart + 1;
    event.SetStart(moved);
    TCDEvent again(nullptr);
    again.Parse(event.GetText());
    const int32_t line = again.FindProp("DTSTART", {});
    ++tally.moved;
    const bool zoned = event.Zones().Find(ParamValue(event.FLines[start], "TZID")) != nullptr;
    const bool sameZone = !zoned || RawParamValue(again.FLines[line], "TZID") == tzid;
    if (std::llround((again.FStart - moved) * 86400000.0) != 0 || !sameZone) {
      ++tally.movedWrong;
      std::cout << "MOVE event " << path.string() << ": " << again.FLines[line] << '\n';
    }
  } catch (const std::exception&) {
    // Parse and setter failures are reported by Check.
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: caldav-corpus-check FOLDER...\n";
    return 2;
  }
  Tally events, tasks;
  ZoneTally zones;
  for (int a = 1; a < argc; ++a) {
    try {
      for (const auto& entry : fs::recursive_directory_iterator(argv[a])) {
        if (!entry.is_regular_file() || entry.path().extension() != ".ics") continue;
        const std::string text = ReadFile(entry.path());
        ++events.files;
        ++tasks.files;
        Check<TCDEvent>(entry.path(), text, "event", events);
        Check<TCDTask>(entry.path(), text, "task", tasks);
        CheckMovedStart(entry.path(), text, zones);
        TCDEvent event(nullptr);
        try {
          event.Parse(text);
          CountZones(entry.path(), event, zones);
        } catch (const std::exception&) {
          // Parse failures are reported by Check.
        }
      }
    } catch (const fs::filesystem_error& e) {
      std::cerr << "The folder " << argv[a] << " could not be read.\n" << e.what() << '\n';
      return 2;
    }
  }
  Report("events", events);
  Report("tasks", tasks);
  std::cout << "zones: " << zones.unknownToSystem << " files with a TZID the system does not know, "
            << zones.definedByResource << " of them defined by their VTIMEZONE\n"
            << "moved starts: " << zones.moved << " read back, " << zones.movedWrong << " wrong\n";
  if (events.files == 0) {
    std::cout << "No .ics file was found.\n";
    return 1;
  }
  const bool clean =
      events.failed + events.changed + tasks.failed + tasks.changed + zones.movedWrong == 0;
  return clean ? 0 : 1;
}
