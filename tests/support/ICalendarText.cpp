/*
 * Builds iCalendar texts for tests from lines, and turns a parsed line list back into plain
 * strings.
 */
#include "ICalendarText.h"

namespace CalDAVTest {

std::string Text(const std::vector<std::string>& lines) {
  std::string text;
  // Every line, the last included, gets CR LF, so the text ends in a line break.
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> Wrapped(const std::string& component,
                                 const std::vector<std::string>& body) {
  std::vector<std::string> lines{"BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:" + component};
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back("END:" + component);
  lines.push_back("END:VCALENDAR");
  return lines;
}

std::vector<std::string> Lines(const CalDAV::TLineList& list) {
  std::vector<std::string> lines;
  // Copies by index from 0 up to Count, keeping the list's order.
  for (int32_t i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

}  // namespace CalDAVTest
