// The texts the store tests load, and the lines of what went on the wire.
#pragma once

#include <string>
#include <vector>

#include "ICalendarText.h"

namespace CalDAVTest {

// A meeting with that UID and the further lines.
inline std::string EventText(const std::string& uid, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> body{"UID:" + uid, "SUMMARY:Meeting " + uid, "DTSTART:20240115T093000Z"};
  body.insert(body.end(), extra.begin(), extra.end());
  return Text(Wrapped("VEVENT", body));
}

inline std::string TaskText(const std::string& uid) {
  return Text(Wrapped("VTODO", {"UID:" + uid, "SUMMARY:Task"}));
}

// The lines of `text` that start with `start`.
inline std::vector<std::string> LinesStarting(const std::string& text, const std::string& start) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end - at);
    if (line.rfind(start, 0) == 0) lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return lines;
}

}  // namespace CalDAVTest
