#include "Unfolding.h"

#include <algorithm>
#include <string_view>

#include "ContentLine.h"

namespace CalDAV {

namespace {

// Adds a line whose folds are joined, joining it to the last one when that
// ends in a soft line break.
void AddUnfolded(std::vector<std::string>& lines, std::string&& line, bool& softBreak) {
  if (softBreak) {
    lines.back().pop_back();
    lines.back() += line;
  } else {
    lines.push_back(std::move(line));
  }
  const std::string& last = lines.back();
  softBreak = !last.empty() && last.back() == '=' && IsQuotedPrintable(last);
}

}  // namespace

std::vector<std::string> UnfoldedLines(const std::string& text) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::string line;  // the line being unfolded
  bool started = false, softBreak = false;
  ForEachLine(text, [&](std::string_view raw) {
    if (started && !raw.empty() && (raw[0] == ' ' || raw[0] == '\t')) {
      line.append(raw.substr(1));
      return;
    }
    if (started) AddUnfolded(lines, std::move(line), softBreak);
    line.assign(raw);
    started = true;
  });
  if (started) AddUnfolded(lines, std::move(line), softBreak);
  return lines;
}

int32_t BlockEnd(int32_t begin, int32_t count,
                 const std::function<const std::string&(int32_t)>& line) {
  int32_t depth = 0;
  for (int32_t i = begin + 1; i < count; ++i) {
    const std::string name = PropName(line(i));
    if (name == "BEGIN") {
      ++depth;
    } else if (name == "END") {
      if (depth == 0) return i;
      --depth;
    }
  }
  return count;
}

}  // namespace CalDAV
