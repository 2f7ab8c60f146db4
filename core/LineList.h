// The line list that holds an item's text: one iCalendar content line per
// entry, without line terminators.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CalDAV {

class TLineList {
 public:
  int32_t Count() const { return static_cast<int32_t>(FLines.size()); }
  const std::string& operator[](int32_t index) const { return Get(index); }
  // An index outside the list throws EListError.
  const std::string& Get(int32_t index) const;
  void Put(int32_t index, const std::string& line);
  // index == Count() appends.
  void Insert(int32_t index, const std::string& line);
  void Delete(int32_t index);
  void Add(const std::string& line) { FLines.push_back(line); }
  void Clear() { FLines.clear(); }
  // Every line followed by CR LF.
  std::string Text() const;
  // Splits at CR LF, a lone CR or a lone LF; a final line break adds no empty
  // line; a NUL byte ends the text.
  void SetText(const std::string& text);

 private:
  void Check(int32_t index, int32_t limit) const;
  std::vector<std::string> FLines;
};

// Index of the END line that closes the iCalendar block opened at `begin`,
// counting nested blocks; Count() when the text ends first.
int32_t BlockEndIndex(const TLineList& lines, int32_t begin);

}  // namespace CalDAV
