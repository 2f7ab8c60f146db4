// The line list that holds an item's text.
#include "LineList.h"

#include <algorithm>

#include "ContentLine.h"
#include "Failures.h"
#include "Unfolding.h"

namespace CalDAV {

// Either form holds every line: Joined and Starts as read, Lines once
// separated. Joined stays until a change, so that a view taken before the
// lines were separated stays valid as long as the list does not change.
struct TLineList::TStore {
  std::string Joined;
  std::vector<uint32_t> Starts;  // one more than there are lines
  std::vector<std::string> Lines;
  // Tells Count and View which form to read. After Separate, Joined may still hold the text, so
  // views taken earlier stay valid.
  bool Separated = false;
};

int32_t TLineList::Count() const {
  if (!F) return 0;
  if (F->Separated) return static_cast<int32_t>(F->Lines.size());
  // An empty Starts means no lines; without this check, size() - 1 would wrap around.
  return F->Starts.empty() ? 0 : static_cast<int32_t>(F->Starts.size() - 1);
}

void TLineList::Check(int32_t index, int32_t limit) const {
  if (index < 0 || index >= limit) throw EListError(index);
}

std::vector<std::string> TLineList::Copies() const {
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(Count()));
  for (int32_t i = 0; i < Count(); ++i) lines.emplace_back(View(i));
  return lines;
}

// This is const but fills Lines in the shared store, so every list that shares F sees the
// separated form.
std::vector<std::string>& TLineList::Separate() const {
  if (!F->Separated) {
    F->Lines = Copies();
    F->Separated = true;
  }
  return F->Lines;
}

const std::string& TLineList::Get(int32_t index) const {
  Check(index, Count());
  return Separate()[static_cast<size_t>(index)];
}

std::string_view TLineList::View(int32_t index) const {
  Check(index, Count());
  const auto i = static_cast<size_t>(index);
  if (F->Separated) return F->Lines[i];
  return std::string_view(F->Joined).substr(F->Starts[i], F->Starts[i + 1] - F->Starts[i]);
}

// A store that other lists share is never changed: this list takes fresh copies and leaves the
// others' lines and views intact. A null store also ends up here, so Add after Clear works. A sole
// owner frees Joined and Starts, which stop matching once Lines change.
std::vector<std::string>& TLineList::Own() {
  if (!F || F.use_count() > 1) {
    SetLines(Copies());
  } else {
    Separate();
    F->Joined = std::string();
    F->Starts = {};
  }
  return F->Lines;
}

void TLineList::Put(int32_t index, const std::string& line) {
  Check(index, Count());
  Own()[static_cast<size_t>(index)] = line;
}

void TLineList::Insert(int32_t index, const std::string& line) {
  // The limit is Count() + 1, so the index may equal Count().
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
  const int32_t count = Count();
  size_t size = 0;
  // The first pass adds 2 per line for CR LF, so the reserve avoids any reallocation while
  // appending.
  for (int32_t i = 0; i < count; ++i) size += View(i).size() + 2;
  std::string text;
  text.reserve(size);
  for (int32_t i = 0; i < count; ++i) {
    text += View(i);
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
  F = std::make_shared<TStore>();
  F->Lines = std::move(lines);
  F->Separated = true;
}

// Separated stays false, so View reads substrings of joined.
void TLineList::SetJoined(std::string&& joined, std::vector<uint32_t>&& starts) {
  F = std::make_shared<TStore>();
  F->Joined = std::move(joined);
  F->Starts = std::move(starts);
}

int32_t BlockEndIndex(const TLineList& lines, int32_t begin) {
  return BlockEnd(begin, lines.Count(), [&lines](int32_t i) { return lines.View(i); });
}

}  // namespace CalDAV
