// Combining two sides' changes to one run of lines.
#include "LineDiff.h"

#include <algorithm>
#include <cstdint>

namespace CalDAV {
namespace {

// One table holds this many cells at most: a larger one (thousands of lines
// of one property changed on both sides) is not combined.
constexpr size_t kMaxTableCells = 1'000'000;
// The budget is checked for cancellation after this many cells.
constexpr size_t kCellsBetweenChecks = 1 << 16;

// A run of lines of one side that replaces base lines [Start, End).
struct THunk {
  size_t Start = 0, End = 0;
  TLineSpan Lines;
  bool IsInsertion() const { return Start == End; }
  bool operator==(const THunk& other) const {
    return Start == other.Start && End == other.End &&
           std::equal(Lines.begin(), Lines.end(), other.Lines.begin(), other.Lines.end());
  }
};

// The changes that turn `base` into `side`, by place, each separated from the
// next by at least one common line; nothing when they cost too much to find.
std::optional<std::vector<THunk>> Hunks(TLineSpan base, TLineSpan side, TDiffBudget& budget) {
  size_t head = 0;
  while (head < base.size() && head < side.size() && base[head] == side[head]) ++head;
  size_t tail = 0;
  while (tail < base.size() - head && tail < side.size() - head &&
         base[base.size() - 1 - tail] == side[side.size() - 1 - tail])
    ++tail;
  const size_t rows = base.size() - head - tail, columns = side.size() - head - tail;
  const size_t cells = (rows + 1) * (columns + 1);
  if (cells > kMaxTableCells || cells > budget.Cells) return std::nullopt;
  budget.Cells -= cells;

  // common[r][c]: the length of the longest common subsequence of the base
  // from row r and the side from column c on.
  std::vector<uint32_t> common(cells, 0);
  const auto at = [&](size_t r, size_t c) -> uint32_t& { return common[r * (columns + 1) + c]; };
  size_t sinceCheck = 0;
  for (size_t r = rows; r-- > 0;) {
    for (size_t c = columns; c-- > 0;)
      at(r, c) = base[head + r] == side[head + c] ? at(r + 1, c + 1) + 1
                                                  : std::max(at(r + 1, c), at(r, c + 1));
    sinceCheck += columns;
    if (sinceCheck >= kCellsBetweenChecks && budget.Check) {
      sinceCheck = 0;
      budget.Check();
    }
  }

  std::vector<THunk> hunks;
  std::optional<THunk> open;
  size_t insertedFrom = 0;
  const auto close = [&](size_t c) {
    if (open) {
      open->Lines = side.subspan(head + insertedFrom, c - insertedFrom);
      hunks.push_back(*open);
    }
    open.reset();
  };
  size_t r = 0, c = 0;
  while (r < rows || c < columns) {
    if (r < rows && c < columns && base[head + r] == side[head + c]) {
      close(c);
      ++r;
      ++c;
      continue;
    }
    if (!open) {
      open = THunk{head + r, head + r, {}};
      insertedFrom = c;
    }
    if (c == columns || (r < rows && at(r + 1, c) >= at(r, c + 1)))
      open->End = head + ++r;
    else
      ++c;
  }
  close(c);
  return hunks;
}

// Two changes from different sides touch the same base lines: overlapping
// ranges, an insertion inside the other's range, or two insertions at the
// same place unless those stay apart.
bool Overlap(const THunk& mine, const THunk& theirs, bool insertionsApart) {
  if (mine.IsInsertion() && theirs.IsInsertion())
    return mine.Start == theirs.Start && !insertionsApart;
  if (mine.IsInsertion()) return theirs.Start < mine.Start && mine.Start < theirs.End;
  if (theirs.IsInsertion()) return mine.Start < theirs.Start && theirs.Start < mine.End;
  return mine.Start < theirs.End && theirs.Start < mine.End;
}

}  // namespace

std::optional<std::vector<std::string_view>> CombinedChanges(TLineSpan base, TLineSpan mine,
                                                             TLineSpan theirs, bool insertionsApart,
                                                             TDiffBudget& budget) {
  const auto mineHunks = Hunks(base, mine, budget);
  if (!mineHunks) return std::nullopt;
  const auto theirHunks = Hunks(base, theirs, budget);
  if (!theirHunks) return std::nullopt;
  std::vector<THunk> all = *mineHunks;
  for (const auto& hunk : *theirHunks) {
    // Only my changes that end at or after this one's start and start at or
    // before its end can touch it or be the same; both lists are by place.
    auto own =
        std::partition_point(mineHunks->begin(), mineHunks->end(),
                             [&](const THunk& mineHunk) { return mineHunk.End < hunk.Start; });
    bool same = false;
    for (; own != mineHunks->end() && own->Start <= hunk.End && !same; ++own) {
      same = *own == hunk;
      if (!same && Overlap(*own, hunk, insertionsApart)) return std::nullopt;
    }
    if (!same) all.push_back(hunk);
  }
  // By place; at one place an insertion before a replacement, mine before theirs.
  std::stable_sort(all.begin(), all.end(), [](const THunk& a, const THunk& b) {
    return a.Start != b.Start ? a.Start < b.Start : a.IsInsertion() && !b.IsInsertion();
  });
  std::vector<std::string_view> merged;
  merged.reserve(base.size());
  size_t next = 0;
  for (const auto& hunk : all) {
    while (next < hunk.Start) merged.push_back(base[next++]);
    merged.insert(merged.end(), hunk.Lines.begin(), hunk.Lines.end());
    next = std::max(next, hunk.End);
  }
  while (next < base.size()) merged.push_back(base[next++]);
  return merged;
}

}  // namespace CalDAV
