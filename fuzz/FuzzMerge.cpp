// Merges three arbitrary texts, the base, mine and the server's, given one
// after another with "\n~~\n" between them, as a store does after a 412. A
// merge that goes through does so whichever side would take the overlaps; a
// side left unchanged takes the other side's lines as they are; the texts read
// in place read as the parse reads them.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "CalDAV.h"
#include "Merge.h"
#include "Unfolding.h"

using namespace CalDAV;

namespace {

// The input's three texts; the missing ones empty.
std::vector<std::string> Texts(std::string_view input) {
  std::vector<std::string> texts;
  const std::string_view separator = "\n~~\n";
  while (texts.size() < 2) {
    const size_t at = input.find(separator);
    if (at == std::string_view::npos) break;
    texts.emplace_back(input.substr(0, at));
    input.remove_prefix(at + separator.size());
  }
  texts.emplace_back(input);
  texts.resize(3);
  return texts;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto texts = Texts(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string &base = texts[0], &mine = texts[1], &theirs = texts[2];
  for (const auto& text : texts) {
    std::deque<std::string> joined;
    const auto views = UnfoldedViews(text, joined);
    if (std::vector<std::string>(views.begin(), views.end()) != UnfoldedLines(text))
      __builtin_trap();
  }
  for (const char* component : {"VEVENT", "VTODO"}) {
    const TMergeResult merged = MergeItemTexts(base, mine, theirs, component);
    for (const auto side : {TOverlapSide::Mine, TOverlapSide::Theirs}) {
      const TMergeResult chosen = MergeItemTexts(base, mine, theirs, component, side);
      if (merged.Merged && chosen.Text != merged.Text) __builtin_trap();
    }
    const TMergeResult unchanged = MergeItemTexts(base, base, theirs, component);
    if (unchanged.Merged && unchanged.Text != Joined(UnfoldedLines(theirs))) __builtin_trap();
    (void)SequenceOf(merged.Text, component);
  }
  (void)SameRevision(mine, theirs);
  return 0;
}
