#include "Unfolding.h"

#include "ContentLine.h"

namespace CalDAV {

std::vector<std::string> UnfoldedLines(const TLineList& lines) {
  std::vector<std::string> unfolded;
  unfolded.reserve(static_cast<size_t>(lines.Count()));
  for (int32_t i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    if (!unfolded.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t'))
      unfolded.back().append(line, 1);
    else
      unfolded.push_back(line);
  }
  std::vector<std::string> joined;
  joined.reserve(unfolded.size());
  for (size_t i = 0; i < unfolded.size(); ++i) {
    std::string line = std::move(unfolded[i]);
    while (i + 1 < unfolded.size() && !line.empty() && line.back() == '=' &&
           IsQuotedPrintable(line)) {
      line.pop_back();
      line += unfolded[++i];
    }
    joined.push_back(std::move(line));
  }
  return joined;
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
