// The line list that holds an item's text.
#include "LineList.h"

#include <algorithm>

#include "ContentLine.h"
#include "Failures.h"
#include "Unfolding.h"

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
  ForEachLine(text, [this](std::string_view line) { FLines.emplace_back(line); });
}

int32_t BlockEndIndex(const TLineList& lines, int32_t begin) {
  return BlockEnd(begin, lines.Count(),
                  [&lines](int32_t i) -> const std::string& { return lines[i]; });
}

}  // namespace CalDAV
