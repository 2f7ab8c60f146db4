// What the item tests share: the test kit, and building item texts and reading
// item lines.
#pragma once

#include "CalDAV.h"
#include "ScopedEnv.h"

#include <string>
#include <vector>

// The item tests use the test kit throughout.
using namespace CalDAVTest;

// The lines joined as a resource's text, each followed by CR LF.
inline std::string Text(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

inline std::vector<std::string> Lines(const CalDAV::TLineList& list) {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

// A calendar holding one component with the given lines between its BEGIN and END.
inline std::vector<std::string> Wrapped(const std::string& component,
                                        const std::vector<std::string>& body) {
  std::vector<std::string> lines{"BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:" + component};
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back("END:" + component);
  lines.push_back("END:VCALENDAR");
  return lines;
}

// The lines of the parsed component between its BEGIN and END lines.
inline std::vector<std::string> Body(const CalDAV::TCDItem& item) {
  std::vector<std::string> lines = Lines(item.FLines);
  return {lines.begin() + 3, lines.end() - 2};
}
