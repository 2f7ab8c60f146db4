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

// Which side a group that both sides changed in the same place takes: none
// refuses the merge; the others resolve the overlap, as a user who chose that
// side for what overlaps would.
enum class TOverlapSide { None, Mine, Theirs };  // declared in Calendar.h too

// The steps of a merge, as its cancellation check hears of them: reading the
// three texts into units, comparing each group, writing the merged text.
enum class TMergeStep { Split, Compare, Assemble };
// Called at the start of each step and every few thousand lines within it;
// what it throws ends the merge.
using TMergeCheck = std::function<void(TMergeStep)>;

// `component` is the main component's name ("VEVENT", "VTODO"): the first
// block of that name in each text. The revision stamps (DTSTAMP, LAST-MODIFIED,
// SEQUENCE) always come from `theirs`: the caller stamps the merge anew. With
// a side for overlaps the merge goes through wherever the texts can be
// compared, and Overlaps still names what overlapped. Takes time in
// proportion to the texts' lines, with a bounded cost for comparing groups
// both sides changed (a group over it is an overlap); `check` may be empty.
TMergeResult MergeItemTexts(const std::string& base, const std::string& mine,
                            const std::string& theirs, const std::string& component,
                            TOverlapSide overlaps = TOverlapSide::None,
                            const TMergeCheck& check = {});

// The two texts hold the same lines once unfolded, but for their DTSTAMP
// lines: the same revision, stamped at different times.
bool SameRevision(const std::string& a, const std::string& b);

// The SEQUENCE of the text's main component; 0 without one, or with a value
// that is not a whole number.
int32_t SequenceOf(const std::string& text, const std::string& component);

}  // namespace CalDAV
