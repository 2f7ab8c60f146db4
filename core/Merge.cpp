#include "Merge.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "ContentLine.h"
#include "DateTime.h"
#include "Failures.h"
#include "LineList.h"
#include "Unfolding.h"

namespace CalDAV {
namespace {

using TLines = std::vector<std::string>;

// Comparing the changed part of a group takes a table of this many cells at
// most; a larger one (thousands of lines of one property changed on both
// sides) is not merged.
constexpr size_t kMaxTableCells = 1'000'000;

const std::string StampGroup = "stamps";
const std::string TimesGroup = "times";
const std::string CompletionGroup = "completion";
const std::string BlockPrefix = "BEGIN:";

// One unit of the main component and the group it is compared in.
struct TUnit {
  std::string Group;
  std::string Text;  // the line, or a nested block's lines joined by CR LF
};

struct TSplitText {
  TLines Before;  // the lines before the main component's BEGIN line
  std::string Begin, End;
  std::vector<TUnit> Units;
  std::map<std::string, TLines> Groups;  // the texts of Units by group, in order
  TLines After;                          // the lines after its END line

  // The units of `group`; none when the text has no such group.
  const TLines& UnitsOf(const std::string& group) const {
    static const TLines none;
    const auto found = Groups.find(group);
    return found == Groups.end() ? none : found->second;
  }
};

// A run of units of one side that replaces base units [Start, End).
struct THunk {
  size_t Start = 0, End = 0;
  TLines Units;
  bool operator==(const THunk&) const = default;
  bool IsInsertion() const { return Start == End; }
};

// Properties that only mean something together form one group, which merges
// only as a whole: a start merged with an end from the other side could give
// an end before the start, an EXDATE a start it no longer matches. The
// revision stamps form a group that always takes the server's lines.
std::string GroupOf(const std::string& name) {
  static constexpr std::array<const char*, 8> Times{"DTSTART", "DTEND", "DURATION", "DUE",
                                                    "RRULE",   "RDATE", "EXDATE",   "EXRULE"};
  static constexpr std::array<const char*, 3> Completion{"STATUS", "COMPLETED", "PERCENT-COMPLETE"};
  static constexpr std::array<const char*, 3> Stamps{"DTSTAMP", "LAST-MODIFIED", "SEQUENCE"};
  const auto in = [&](const auto& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  if (in(Times)) return TimesGroup;
  if (in(Completion)) return CompletionGroup;
  if (in(Stamps)) return StampGroup;
  return name;
}

bool IsBlockGroup(const std::string& group) {
  return group.rfind(BlockPrefix, 0) == 0;
}

// The lines with CR LF between them.
std::string Joined(TLines::const_iterator first, TLines::const_iterator last) {
  std::string text;
  for (auto line = first; line != last; ++line) {
    if (line != first) text += "\r\n";
    text += *line;
  }
  return text;
}

// The text's unfolded lines around and inside its first `component` block;
// nothing when it has no complete one.
std::optional<TSplitText> Split(const std::string& text, const std::u16string& component) {
  const TLines lines = UnfoldedLines(text);
  const auto count = static_cast<int32_t>(lines.size());
  const auto line = [&](int32_t i) -> const std::string& { return lines[static_cast<size_t>(i)]; };
  const auto from = [&](int32_t i) { return lines.begin() + i; };
  int32_t begin = 0;
  while (begin < count &&
         !(PropName(line(begin)) == "BEGIN" && PropValue(line(begin)) == component))
    ++begin;
  if (begin == count) return std::nullopt;
  TSplitText split;
  split.Before.assign(lines.begin(), from(begin));
  split.Begin = line(begin);
  int32_t i = begin + 1;
  for (; i < count && PropName(line(i)) != "END"; ++i) {
    const std::string name = PropName(line(i));
    if (name != "BEGIN") {
      split.Units.push_back({GroupOf(name), line(i)});
      continue;
    }
    const int32_t end = BlockEnd(i, count, line);
    if (end == count) return std::nullopt;
    split.Units.push_back(
        {BlockPrefix + WideToUTF8(PropValue(line(i))), Joined(from(i), from(end + 1))});
    i = end;
  }
  if (i == count) return std::nullopt;
  for (const auto& unit : split.Units) split.Groups[unit.Group].push_back(unit.Text);
  split.End = line(i);
  split.After.assign(from(i + 1), lines.end());
  return split;
}

// A side changed alone takes its version; both sides alike take it once.
std::optional<TLines> MergeWhole(const TLines& base, const TLines& mine, const TLines& theirs) {
  if (mine == base || mine == theirs) return theirs;
  if (theirs == base) return mine;
  return std::nullopt;
}

// The changes that turn `base` into `side`, from a longest common subsequence
// of the two; nothing when the changed part is too large to compare.
std::optional<std::vector<THunk>> Hunks(const TLines& base, const TLines& side) {
  size_t head = 0;
  while (head < base.size() && head < side.size() && base[head] == side[head]) ++head;
  size_t tail = 0;
  while (tail < base.size() - head && tail < side.size() - head &&
         base[base.size() - 1 - tail] == side[side.size() - 1 - tail])
    ++tail;
  const size_t rows = base.size() - head - tail, columns = side.size() - head - tail;
  if ((rows + 1) * (columns + 1) > kMaxTableCells) return std::nullopt;

  // common[r][c]: the length of the longest common subsequence of the base
  // from row r and the side from column c on.
  std::vector<uint32_t> common((rows + 1) * (columns + 1), 0);
  const auto at = [&](size_t r, size_t c) -> uint32_t& { return common[r * (columns + 1) + c]; };
  for (size_t r = rows; r-- > 0;)
    for (size_t c = columns; c-- > 0;)
      at(r, c) = base[head + r] == side[head + c] ? at(r + 1, c + 1) + 1
                                                  : std::max(at(r + 1, c), at(r, c + 1));

  std::vector<THunk> hunks;
  std::optional<THunk> open;
  const auto close = [&] {
    if (open) hunks.push_back(std::move(*open));
    open.reset();
  };
  size_t r = 0, c = 0;
  while (r < rows || c < columns) {
    if (r < rows && c < columns && base[head + r] == side[head + c]) {
      close();
      ++r;
      ++c;
      continue;
    }
    if (!open) open = THunk{head + r, head + r, {}};
    if (c == columns || (r < rows && at(r + 1, c) >= at(r, c + 1))) {
      open->End = head + ++r;
    } else {
      open->Units.push_back(side[head + c++]);
    }
  }
  close();
  return hunks;
}

// Two changes from different sides touch the same base units: overlapping
// ranges, an insertion inside the other's range, or (unless both add blocks,
// which are new reminders) two different insertions at the same place.
bool Overlap(const THunk& mine, const THunk& theirs, bool blocks) {
  if (mine.IsInsertion() && theirs.IsInsertion()) return mine.Start == theirs.Start && !blocks;
  if (mine.IsInsertion()) return theirs.Start < mine.Start && mine.Start < theirs.End;
  if (theirs.IsInsertion()) return mine.Start < theirs.Start && theirs.Start < mine.End;
  return mine.Start < theirs.End && theirs.Start < mine.End;
}

std::optional<TLines> MergeGroup(const std::string& group, const TLines& base, const TLines& mine,
                                 const TLines& theirs) {
  if (auto whole = MergeWhole(base, mine, theirs)) return whole;
  if (group == TimesGroup || group == CompletionGroup) return std::nullopt;
  const bool blocks = IsBlockGroup(group);
  const auto mineHunks = Hunks(base, mine);
  const auto theirHunks = Hunks(base, theirs);
  if (!mineHunks || !theirHunks) return std::nullopt;
  std::vector<THunk> all = *mineHunks;
  for (const auto& hunk : *theirHunks) {
    if (std::find(mineHunks->begin(), mineHunks->end(), hunk) != mineHunks->end()) continue;
    for (const auto& own : *mineHunks)
      if (Overlap(own, hunk, blocks)) return std::nullopt;
    all.push_back(hunk);
  }
  // By place; at one place an insertion before a replacement, mine before theirs.
  std::stable_sort(all.begin(), all.end(), [](const THunk& a, const THunk& b) {
    return a.Start != b.Start ? a.Start < b.Start : a.IsInsertion() && !b.IsInsertion();
  });
  TLines merged;
  size_t next = 0;
  for (const auto& hunk : all) {
    while (next < hunk.Start) merged.push_back(base[next++]);
    merged.insert(merged.end(), hunk.Units.begin(), hunk.Units.end());
    next = std::max(next, hunk.End);
  }
  while (next < base.size()) merged.push_back(base[next++]);
  return merged;
}

std::string Label(const std::string& group) {
  return IsBlockGroup(group) ? group.substr(BlockPrefix.size()) : group;
}

// Every group of the three texts, in the order the server's text, then mine,
// then the base first show them.
std::vector<std::string> GroupsOf(const std::vector<const TSplitText*>& splits) {
  std::vector<std::string> groups;
  std::set<std::string_view> seen;
  for (const auto* split : splits)
    for (const auto& unit : split->Units)
      if (seen.insert(unit.Group).second) groups.push_back(unit.Group);
  return groups;
}

// The merged component in the server's order: a group the merge left as the
// server has it keeps its lines where they are; a changed group stands where
// the server's first line of it stood. Groups the server lacks follow the
// rules of the item's own editing: properties right after the BEGIN line,
// blocks before the END line.
TLines Assemble(const TSplitText& mine, const TSplitText& theirs,
                const std::map<std::string, TLines>& merged) {
  TLines properties, inPlace, blocks;
  std::set<std::string_view> placed;
  const auto once = [&](const std::string& group) { return placed.insert(group).second; };
  // Whether each of the server's groups came out of the merge as it was,
  // compared once per group rather than once per line.
  std::map<std::string_view, bool> kept;
  for (const auto& [group, units] : theirs.Groups) kept[group] = merged.at(group) == units;
  for (const auto& unit : theirs.Units) {
    if (kept.at(unit.Group))
      inPlace.push_back(unit.Text);
    else if (once(unit.Group)) {
      const TLines& units = merged.at(unit.Group);
      inPlace.insert(inPlace.end(), units.begin(), units.end());
    }
  }
  for (const auto& unit : mine.Units) {
    if (theirs.Groups.count(unit.Group) != 0 || !once(unit.Group)) continue;
    const TLines& units = merged.at(unit.Group);
    TLines& place = IsBlockGroup(unit.Group) ? blocks : properties;
    place.insert(place.end(), units.begin(), units.end());
  }
  TLines lines = properties;
  lines.insert(lines.end(), inPlace.begin(), inPlace.end());
  lines.insert(lines.end(), blocks.begin(), blocks.end());
  return lines;
}

}  // namespace

TMergeResult MergeItemTexts(const std::string& base, const std::string& mine,
                            const std::string& theirs, const std::string& component,
                            TOverlapSide overlaps, const std::function<void()>& checkCancelled) {
  const std::u16string name = UTF8ToWide(component);
  const auto baseSplit = Split(base, name), mineSplit = Split(mine, name),
             theirSplit = Split(theirs, name);
  TMergeResult result;
  if (!baseSplit || !mineSplit || !theirSplit) {
    result.Overlaps.push_back("no complete " + component);
    return result;
  }
  // An overlap takes the chosen side's version, or refuses the merge.
  const auto resolved = [&](std::optional<TLines> units, const std::string& label,
                            const TLines& mineUnits, const TLines& theirUnits) {
    if (units) return *units;
    result.Overlaps.push_back(label);
    return overlaps == TOverlapSide::Mine ? mineUnits : theirUnits;
  };
  const TLines before =
      resolved(MergeWhole(baseSplit->Before, mineSplit->Before, theirSplit->Before),
               "before " + component, mineSplit->Before, theirSplit->Before);
  std::map<std::string, TLines> merged;
  size_t done = 0;
  for (const auto& group : GroupsOf({&*theirSplit, &*mineSplit, &*baseSplit})) {
    if (checkCancelled && ++done % 1024 == 0) checkCancelled();
    const TLines& theirUnits = theirSplit->UnitsOf(group);
    if (group == StampGroup) {
      merged[group] = theirUnits;
      continue;
    }
    const TLines& mineUnits = mineSplit->UnitsOf(group);
    merged[group] = resolved(MergeGroup(group, baseSplit->UnitsOf(group), mineUnits, theirUnits),
                             Label(group), mineUnits, theirUnits);
  }
  const TLines after = resolved(MergeWhole(baseSplit->After, mineSplit->After, theirSplit->After),
                                "after " + component, mineSplit->After, theirSplit->After);
  if (!result.Overlaps.empty() && overlaps == TOverlapSide::None) return result;

  TLines lines = before;
  lines.push_back(theirSplit->Begin);
  const TLines inside = Assemble(*mineSplit, *theirSplit, merged);
  lines.insert(lines.end(), inside.begin(), inside.end());
  lines.push_back(theirSplit->End);
  lines.insert(lines.end(), after.begin(), after.end());
  result.Merged = true;
  result.Text = Joined(lines.begin(), lines.end()) + "\r\n";
  return result;
}

bool SameRevision(const std::string& a, const std::string& b) {
  const auto unstamped = [](const std::string& text) {
    TLines lines = UnfoldedLines(text);
    std::erase_if(lines, [](const std::string& line) { return PropName(line) == "DTSTAMP"; });
    return lines;
  };
  return unstamped(a) == unstamped(b);
}

int32_t SequenceOf(const std::string& text, const std::string& component) {
  const auto split = Split(text, UTF8ToWide(component));
  if (!split) return 0;
  for (const auto& unit : split->Units) {
    if (PropName(unit.Text) != "SEQUENCE") continue;
    try {
      return StrToInt(WideToUTF8(PropValue(unit.Text)));
    } catch (const EConvertError&) {
      return 0;
    }
  }
  return 0;
}

}  // namespace CalDAV
