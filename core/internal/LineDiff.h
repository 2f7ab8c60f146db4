// Combining two sides' changes to one run of lines (a property's lines, a
// component's blocks) against the run both started from. The changes come
// from a longest common subsequence of each side with the base, over the part
// that differs once the lines both ends share are set aside.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace CalDAV {

using TLineSpan = std::span<const std::string_view>;

// What comparing may cost over one whole merge: every table cell counts, and
// a run that would go over the budget is not combined. `Check` (may be empty)
// is called every few thousand cells, and what it throws ends the comparison.
struct TDiffBudget {
  size_t Cells = 0;
  std::function<void()> Check;
};

// The run with both sides' changes, or nothing when they touch the same base
// lines or comparing them would go over the budget. Two insertions at one
// place touch the same lines unless `insertionsApart` (new blocks are new
// reminders: both are kept, mine first). The lines are views into the spans.
std::optional<std::vector<std::string_view>> CombinedChanges(TLineSpan base, TLineSpan mine,
                                                             TLineSpan theirs, bool insertionsApart,
                                                             TDiffBudget& budget);

}  // namespace CalDAV
