// What the item tests share: the test kit, and the body of a parsed item.
#pragma once

#include "CalDAV.h"
#include "ICalendarText.h"
#include "ScopedEnv.h"

#include <string>
#include <vector>

// The item tests use the test kit throughout.
using namespace CalDAVTest;

// The lines of the parsed component between its BEGIN and END lines, for an
// item parsed from Text(Wrapped(component, body)).
inline std::vector<std::string> Body(const CalDAV::TCDItem& item) {
  std::vector<std::string> lines = Lines(item.FLines);
  return {lines.begin() + 3, lines.end() - 2};
}
