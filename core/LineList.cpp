// The line list that holds an item's text.
#include "LineList.h"

#include <algorithm>

#include "ContentLine.h"
#include "Failures.h"

namespace CalDAV {

void TLineList::Check(int32_t index, int32_t limit) const {
  if (index < 0 || index >= limit) throw EListError(index);
}

const std::string& TLineList::Get(int32_t index) const {
  Check(index, Count());
  return FLines[static_cast<size_t>(index)];
}

void TLineList::Put(int32_t index, const std::string& line) {
  Check(index, Count());
  FLines[static_cast<size_t>(index)] = line;
}

void TLineList::Insert(int32_t index, const std::string& line) {
  Check(index, Count() + 1);
  FLines.insert(FLines.begin() + index, line);
}

void TLineList::Delete(int32_t index) {
  Check(index, Count());
  FLines.erase(FLines.begin() + index);
}

std::string TLineList::Text() const {
  size_t size = 0;
  for (const auto& line : FLines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const auto& line : FLines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void TLineList::SetText(const std::string& text) {
  FLines.clear();
  const size_t end = std::min(text.find('\0'), text.size());
  size_t start = 0;
  while (start < end) {
    size_t brk = text.find_first_of("\r\n", start);
    if (brk == std::string::npos || brk > end) brk = end;
    FLines.emplace_back(text, start, brk - start);
    if (brk < end && text[brk] == '\r' && brk + 1 < end && text[brk + 1] == '\n') ++brk;
    start = brk + 1;
  }
}

int32_t BlockEndIndex(const TLineList& lines, int32_t begin) {
  int32_t depth = 0;
  for (int32_t i = begin + 1; i < lines.Count(); ++i) {
    const std::string name = PropName(lines[i]);
    if (name == "BEGIN") {
      ++depth;
    } else if (name == "END") {
      if (depth == 0) return i;
      --depth;
    }
  }
  return lines.Count();
}

}  // namespace CalDAV
