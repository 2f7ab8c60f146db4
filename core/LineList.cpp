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
  return (*FLines)[static_cast<size_t>(index)];
}

std::vector<std::string>& TLineList::Own() {
  if (!FLines)
    FLines = std::make_shared<std::vector<std::string>>();
  else if (FLines.use_count() > 1)
    FLines = std::make_shared<std::vector<std::string>>(*FLines);
  return *FLines;
}

void TLineList::Put(int32_t index, const std::string& line) {
  Check(index, Count());
  Own()[static_cast<size_t>(index)] = line;
}

void TLineList::Insert(int32_t index, const std::string& line) {
  Check(index, Count() + 1);
  auto& lines = Own();
  lines.insert(lines.begin() + index, line);
}

void TLineList::Delete(int32_t index) {
  Check(index, Count());
  auto& lines = Own();
  lines.erase(lines.begin() + index);
}

std::string TLineList::Text() const {
  if (!FLines) return {};
  size_t size = 0;
  for (const auto& line : *FLines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const auto& line : *FLines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void TLineList::SetText(const std::string& text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&lines](std::string_view line) { lines.emplace_back(line); });
  SetLines(std::move(lines));
}

void TLineList::SetLines(std::vector<std::string>&& lines) {
  FLines = std::make_shared<std::vector<std::string>>(std::move(lines));
}

int32_t BlockEndIndex(const TLineList& lines, int32_t begin) {
  return BlockEnd(begin, lines.Count(),
                  [&lines](int32_t i) -> const std::string& { return lines[i]; });
}

}  // namespace CalDAV
