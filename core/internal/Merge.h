// Three-way merge of an item's iCalendar texts: the version both sides started
// from (the base), the version edited here (mine) and the server's current one
// (theirs). The unit is the unfolded content line of the main component; a
// nested component (a VALARM block) is one unit. Units are compared within
// groups: the lines of one property name, the blocks of one component kind,
// and a few properties that only mean something together (the times, the
// completion state). A group changed on one side only takes that side's
// version; a group changed on both sides merges only when the two changes
// touch different units of it. The text outside the main component is one
// unit before it and one after it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace CalDAV {

struct TMergeResult {
  bool Merged = false;
  // The merged text, every line followed by CR LF; empty unless Merged.
  std::string Text;
  // Why the merge was refused: the groups both sides changed in the same
  // place ("SUMMARY", "times", "completion", "VALARM", "before VEVENT",
  // "after VEVENT"), or what made the texts impossible to compare.
  std::vector<std::string> Overlaps;
};

// `component` is the main component's name ("VEVENT", "VTODO"): the first
// block of that name in each text. The revision stamps (DTSTAMP, LAST-MODIFIED,
// SEQUENCE) always come from `theirs`: the caller stamps the merge anew.
// Takes time in proportion to the texts' lines (n log n); `checkCancelled`
// (may be empty) is called now and then, and what it throws ends the merge.
TMergeResult MergeItemTexts(const std::string& base, const std::string& mine,
                            const std::string& theirs, const std::string& component,
                            const std::function<void()>& checkCancelled = {});

// The SEQUENCE of the text's main component; 0 without one, or with a value
// that is not a whole number.
int32_t SequenceOf(const std::string& text, const std::string& component);

}  // namespace CalDAV
