// The line list that holds an item's text: one iCalendar content line per
// entry, without line terminators.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace CalDAV {

// Copies share their lines until one of them changes: an item keeps the
// version the server holds beside its own lines at the cost of one list.
// Lines as read are kept in one text; each becomes a string of its own only
// when Get hands out a reference to it or a change comes, so that thousands of
// loaded items cost little more than their text.
class TLineList {
 public:
  int32_t Count() const;
  const std::string& operator[](int32_t index) const { return Get(index); }
  // An index outside the list throws EListError.
  const std::string& Get(int32_t index) const;
  // The line without making it a string of its own; valid until the list changes.
  std::string_view View(int32_t index) const;
  void Put(int32_t index, const std::string& line);
  // index == Count() appends.
  void Insert(int32_t index, const std::string& line);
  void Delete(int32_t index);
  void Add(const std::string& line) { Own().push_back(line); }
  void Clear() { F.reset(); }
  // Every line followed by CR LF.
  std::string Text() const;
  // Splits at CR LF, a lone CR or a lone LF; a final line break adds no empty
  // line; a NUL byte ends the text.
  void SetText(const std::string& text);
  // The lines themselves, taken over without a copy.
  void SetLines(std::vector<std::string>&& lines);
  // The lines as one text without line breaks: line i is joined[starts[i],
  // starts[i + 1]); `starts` ends with joined.size().
  void SetJoined(std::string&& joined, std::vector<uint32_t>&& starts);

 private:
  struct TStore;
  void Check(int32_t index, int32_t limit) const;
  // Every line as a string of its own, in a new vector.
  std::vector<std::string> Copies() const;
  // The lines as strings of their own.
  std::vector<std::string>& Separate() const;
  // The lines, for a change: a list that shares them takes a copy first.
  std::vector<std::string>& Own();
  std::shared_ptr<TStore> F;  // null: no lines
};

// Calls `visit` with each line of `text` as TLineList::SetText splits it.
template <class TVisit>
void ForEachLine(const std::string& text, TVisit&& visit) {
  const char* const data = text.data();
  const size_t end = std::min(text.find('\0'), text.size());
  for (size_t start = 0; start < end;) {
    const void* lf = std::memchr(data + start, '\n', end - start);
    const size_t lfAt = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) : end;
    const void* cr = std::memchr(data + start, '\r', lfAt - start);
    size_t stop = cr ? static_cast<size_t>(static_cast<const char*>(cr) - data) : lfAt;
    visit(std::string_view(data + start, stop - start));
    if (stop < end && data[stop] == '\r' && stop + 1 < end && data[stop + 1] == '\n') ++stop;
    start = stop + 1;
  }
}

// Index of the END line that closes the iCalendar block opened at `begin`,
// counting nested blocks; Count() when the text ends first.
int32_t BlockEndIndex(const TLineList& lines, int32_t begin);

}  // namespace CalDAV
