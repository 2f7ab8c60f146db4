// Walks folders of .ics files and reports, for each file, whether it parses as an
// event and as a task, whether setting every field to its own value leaves the
// text as the parse left it, and whether a start moved by a day reads back in
// its zone; and counts the files whose TZIDs the system does not know, and how
// many of those the resource's own VTIMEZONE defines.
// A developer's tool for trying the parser on other programs' calendars; no test
// depends on it.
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
      }
    }
  }
  std::cout << "events: " << events.files << " files, " << events.failed << " failed, "
            << events.changed << " changed\n"
            << "tasks: " << tasks.files << " files, " << tasks.failed << " failed, "
            << tasks.changed << " changed\n"
            << "zones: " << zones.unknownToSystem << " files with a TZID the system does not know, "
            << zones.definedByResource << " of them defined by their VTIMEZONE\n"
            << "moved starts: " << zones.moved << " read back, " << zones.movedWrong << " wrong\n";
  return 0;
}
