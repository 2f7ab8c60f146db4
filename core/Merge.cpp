#include "Merge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>

#include "ContentLine.h"
#include "DateTime.h"
#include "Failures.h"
#include "LineDiff.h"
#include "LineView.h"
#include "Unfolding.h"

namespace CalDAV {
namespace {

using TViews = std::vector<std::string_view>;

// The table cells one merge may spend comparing groups changed on both sides:
// a tenth of a second or so; a group past them is an overlap.
constexpr size_t kMergeCells = 8'000'000;
// Lines read, compared or written between two cancellation checks.
constexpr size_t kLinesBetweenChecks = 4096;

const std::string StampGroup = "stamps";
const std::string TimesGroup = "times";
const std::string CompletionGroup = "completion";
const std::string BlockPrefix = "BEGIN:";

// The groups of the three texts by number, numbered in the order the
// server's text, then mine, then the base first show them.
class TGroups {
 public:
  // The three texts mostly hold the same lines in the same order: the group
  // of the line before, or the one numbered after it, is tried before the
  // table, which spares most lookups of a large text.
  uint32_t Number(std::string&& name, uint32_t before) {
    if (before < Count() && FNames[before] == name) return before;
    if (before + 1 < Count() && FNames[before + 1] == name) return before + 1;
    const size_t hash = std::hash<std::string_view>()(name);
    size_t slot = Find(hash, name);
    if (FSlots[slot] != 0) return static_cast<uint32_t>(FSlots[slot]) - 1;
    FNames.push_back(std::move(name));
    FSlots[slot] = Tag(hash) | Count();
    if (2 * Count() > FSlots.size()) Grow();
    return Count() - 1;
  }
  uint32_t Count() const { return static_cast<uint32_t>(FNames.size()); }
  const std::string& Name(uint32_t group) const { return FNames[group]; }

 private:
  // A slot holds a few bits of the name's hash above its number plus one,
  // with 0 for an empty slot: most names that differ differ there, and
  // their strings are not read.
  static uint64_t Tag(size_t hash) { return static_cast<uint64_t>(hash >> 32) << 32; }
  // The slot of `name`, or the empty slot where it would go.
  size_t Find(size_t hash, std::string_view name) const {
    const size_t mask = FSlots.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const uint64_t held = FSlots[slot];
      if (held == 0 || ((held & ~uint64_t{UINT32_MAX}) == Tag(hash) &&
                        FNames[static_cast<uint32_t>(held) - 1] == name))
        return slot;
    }
  }
  void Grow() {
    FSlots.assign(FSlots.size() * 2, 0);
    for (uint32_t group = 0; group < Count(); ++group) {
      const size_t hash = std::hash<std::string_view>()(FNames[group]);
      FSlots[Find(hash, FNames[group])] = Tag(hash) | (group + 1);
    }
  }

  std::deque<std::string> FNames;                               // grows without moving the names
  std::vector<uint64_t> FSlots = std::vector<uint64_t>(64, 0);  // a power of two
};

// A text read for the merge. Every view points into the text or into Owned,
// so a split text is filled where it stands and never moved.
struct TSplitText {
  std::deque<std::string> Owned;  // lines joined from pieces, and the nested blocks
  // The unfolded lines; those inside the main component are overwritten with
  // its units: a line, or a nested block's lines joined by CR LF.
  TViews Lines;
  TLineSpan Before;  // the lines before the main component's BEGIN line
  std::string_view Begin, End;
  TLineSpan Units;
  std::vector<uint32_t> GroupOfUnit;
  TLineSpan After;  // the lines after its END line
  // Group g's units are Count[g] from First[g] on: in Units when they stand
  // together there, else in Gathered.
  std::vector<uint32_t> First, Count;
  std::vector<char> InUnits;
  TViews Gathered;

  TLineSpan UnitsOf(uint32_t group) const {
    return (InUnits[group] ? Units : TLineSpan(Gathered)).subspan(First[group], Count[group]);
  }
  bool Has(uint32_t group) const { return Count[group] > 0; }
};

// Properties that only mean something together form one group, which merges
// only as a whole: a start merged with an end from the other side could give
// an end before the start, an EXDATE a start it no longer matches. The
// revision stamps form a group that always takes the server's lines.
std::string GroupOf(std::string&& name) {
  using namespace std::string_view_literals;
  static constexpr std::array Times{"DTSTART"sv, "DTEND"sv, "DURATION"sv, "DUE"sv,
                                    "RRULE"sv,   "RDATE"sv, "EXDATE"sv,   "EXRULE"sv};
  static constexpr std::array Completion{"STATUS"sv, "COMPLETED"sv, "PERCENT-COMPLETE"sv};
  static constexpr std::array Stamps{"DTSTAMP"sv, "LAST-MODIFIED"sv, "SEQUENCE"sv};
  const auto in = [&](const auto& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  if (in(Times)) return TimesGroup;
  if (in(Completion)) return CompletionGroup;
  if (in(Stamps)) return StampGroup;
  return std::move(name);
}

bool IsBlockGroup(const std::string& group) {
  return group.rfind(BlockPrefix, 0) == 0;
}

std::string Label(const std::string& group) {
  return IsBlockGroup(group) ? group.substr(BlockPrefix.size()) : group;
}

bool IsBeginOf(std::string_view line, const std::u16string& component) {
  return InPlace::PropName(line) == "BEGIN" && PropValue(std::string(line)) == component;
}

// Reads the text's unfolded lines around and inside its first `component`
// block into `split`; false when it has no complete one.
bool Split(const std::string& text, const std::u16string& component, TGroups& groups,
           const TMergeCheck& check, TSplitText& split) {
  if (check) check(TMergeStep::Split);
  TViews& lines = split.Lines;
  lines = UnfoldedViews(text, split.Owned,
                        check ? [&check] { check(TMergeStep::Split); } : std::function<void()>());
  const size_t count = lines.size();
  size_t checked = 0;
  const auto checkNow = [&](size_t i) {
    if (!check || i - checked < kLinesBetweenChecks) return;
    checked = i;
    check(TMergeStep::Split);
  };
  size_t begin = 0;
  for (; begin < count && !IsBeginOf(lines[begin], component); ++begin) checkNow(begin);
  if (begin == count) return false;
  split.Begin = lines[begin];
  split.GroupOfUnit.reserve(count - begin);
  uint32_t group = UINT32_MAX;  // the group of the unit before
  size_t written = begin + 1, i = begin + 1;
  for (; i < count; ++i) {
    checkNow(i);
    const std::string_view line = lines[i];
    std::string name = InPlace::PropName(line);
    if (name == "END") break;
    std::string_view unit = line;
    if (name != "BEGIN") {
      group = groups.Number(GroupOf(std::move(name)), group);
    } else {
      const auto end = static_cast<size_t>(
          BlockEnd(static_cast<int32_t>(i), static_cast<int32_t>(count),
                   [&lines](int32_t j) { return lines[static_cast<size_t>(j)]; }));
      if (end == count) return false;
      std::string& block = split.Owned.emplace_back(line);
      for (size_t j = i + 1; j <= end; ++j) (block += "\r\n") += lines[j];
      group = groups.Number(BlockPrefix + WideToUTF8(PropValue(std::string(line))), group);
      unit = block;
      i = end;
    }
    // Units never outnumber the lines they come from: they are written over them.
    lines[written++] = unit;
    split.GroupOfUnit.push_back(group);
  }
  if (i == count) return false;
  const TLineSpan all(lines);
  split.Before = all.first(begin);
  split.Units = all.subspan(begin + 1, written - begin - 1);
  split.End = lines[i];
  split.After = all.subspan(i + 1);
  return true;
}

// Finds each group's units, in one pass over them; only a group whose units
// stand apart takes a copy of their views.
void Index(TSplitText& split, uint32_t groupCount) {
  split.First.assign(groupCount, 0);
  split.Count.assign(groupCount, 0);
  split.InUnits.assign(groupCount, 1);
  std::vector<uint32_t> last(groupCount, 0);
  for (uint32_t unit = 0; unit < split.GroupOfUnit.size(); ++unit) {
    const uint32_t group = split.GroupOfUnit[unit];
    if (split.Count[group]++ == 0) split.First[group] = unit;
    last[group] = unit;
  }
  uint32_t gathered = 0;
  for (uint32_t group = 0; group < groupCount; ++group) {
    if (split.Count[group] == 0 || last[group] - split.First[group] + 1 == split.Count[group])
      continue;
    split.InUnits[group] = 0;
    split.First[group] = gathered;
    gathered += split.Count[group];
  }
  if (gathered == 0) return;
  split.Gathered.resize(gathered);
  std::vector<uint32_t> next = split.First;
  for (uint32_t unit = 0; unit < split.GroupOfUnit.size(); ++unit) {
    const uint32_t group = split.GroupOfUnit[unit];
    if (!split.InUnits[group]) split.Gathered[next[group]++] = split.Units[unit];
  }
}

bool Same(TLineSpan a, TLineSpan b) {
  // A group merged as one side has it is that side's own span.
  if (a.data() == b.data() && a.size() == b.size()) return true;
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// A side changed alone takes its version; both sides alike take it once.
std::optional<TLineSpan> MergeWhole(TLineSpan base, TLineSpan mine, TLineSpan theirs) {
  if (Same(mine, base) || Same(mine, theirs)) return theirs;
  if (Same(theirs, base)) return mine;
  return std::nullopt;
}

// The merged units of a group; a combination of both sides' changes is kept
// in `combined`.
std::optional<TLineSpan> MergeGroup(const std::string& group, TLineSpan base, TLineSpan mine,
                                    TLineSpan theirs, TDiffBudget& budget,
                                    std::deque<TViews>& combined) {
  if (auto whole = MergeWhole(base, mine, theirs)) return whole;
  if (group == TimesGroup || group == CompletionGroup) return std::nullopt;
  auto units = CombinedChanges(base, mine, theirs, IsBlockGroup(group), budget);
  if (!units) return std::nullopt;
  return TLineSpan(combined.emplace_back(std::move(*units)));
}

// Writes the lines, each followed by CR LF, checking for cancellation now and then.
class TTextWriter {
 public:
  TTextWriter(std::string& text, const TMergeCheck& check) : FText(text), FCheck(check) {}
  void Write(std::string_view line) {
    FText.append(line).append("\r\n");
    if (FCheck && ++FWritten % kLinesBetweenChecks == 0) FCheck(TMergeStep::Assemble);
  }
  // Checks for cancellation once every few thousand calls, counted by `step`.
  void CheckNow(size_t step) const {
    if (FCheck && step % kLinesBetweenChecks == 0) FCheck(TMergeStep::Assemble);
  }
  void Write(TLineSpan lines) {
    for (const auto line : lines) Write(line);
  }

 private:
  std::string& FText;
  const TMergeCheck& FCheck;
  size_t FWritten = 0;
};

// The merged component in the server's order: a group the merge left as the
// server has it keeps its lines where they are; a changed group stands where
// the server's first line of it stood. Groups the server lacks follow the
// rules of the item's own editing: properties right after the BEGIN line,
// blocks before the END line.
void Assemble(const TSplitText& mine, const TSplitText& theirs, const TGroups& groups,
              const std::vector<TLineSpan>& merged, TTextWriter& writer) {
  std::vector<char> placed(groups.Count(), 0);
  std::vector<TLineSpan> properties, blocks;
  for (const uint32_t group : mine.GroupOfUnit) {
    if (theirs.Has(group) || placed[group]) continue;
    placed[group] = 1;
    (IsBlockGroup(groups.Name(group)) ? blocks : properties).push_back(merged[group]);
  }
  for (const auto lines : properties) writer.Write(lines);
  // Whether each of the server's groups came out of the merge as it was,
  // compared once per group rather than once per line.
  std::vector<char> kept(groups.Count(), 0);
  for (uint32_t group = 0; group < groups.Count(); ++group) {
    kept[group] = theirs.Has(group) && Same(merged[group], theirs.UnitsOf(group));
    writer.CheckNow(group);
  }
  for (size_t unit = 0; unit < theirs.Units.size(); ++unit) {
    const uint32_t group = theirs.GroupOfUnit[unit];
    if (kept[group]) {
      writer.Write(theirs.Units[unit]);
    } else if (!placed[group]) {
      placed[group] = 1;
      writer.Write(merged[group]);
    }
  }
  for (const auto lines : blocks) writer.Write(lines);
}

}  // namespace

TMergeResult MergeItemTexts(const std::string& base, const std::string& mine,
                            const std::string& theirs, const std::string& component,
                            TOverlapSide overlaps, const TMergeCheck& check) {
  const std::u16string name = UTF8ToWide(component);
  TGroups groups;
  TSplitText theirSplit, mineSplit, baseSplit;
  TMergeResult result;
  if (!Split(theirs, name, groups, check, theirSplit) ||
      !Split(mine, name, groups, check, mineSplit) ||
      !Split(base, name, groups, check, baseSplit)) {
    result.Overlaps.push_back("no complete " + component);
    return result;
  }
  for (auto* split : {&theirSplit, &mineSplit, &baseSplit}) Index(*split, groups.Count());

  if (check) check(TMergeStep::Compare);
  // An overlap takes the chosen side's version, or refuses the merge.
  const auto resolved = [&](std::optional<TLineSpan> units, const std::string& label,
                            TLineSpan mineUnits, TLineSpan theirUnits) {
    if (units) return *units;
    result.Overlaps.push_back(label);
    return overlaps == TOverlapSide::Mine ? mineUnits : theirUnits;
  };
  const TLineSpan before =
      resolved(MergeWhole(baseSplit.Before, mineSplit.Before, theirSplit.Before),
               "before " + component, mineSplit.Before, theirSplit.Before);
  TDiffBudget budget{kMergeCells, {}};
  if (check) budget.Check = [&check] { check(TMergeStep::Compare); };
  std::deque<TViews> combined;
  std::vector<TLineSpan> merged(groups.Count());
  size_t compared = 0;
  for (uint32_t group = 0; group < groups.Count(); ++group) {
    const TLineSpan theirUnits = theirSplit.UnitsOf(group), mineUnits = mineSplit.UnitsOf(group),
                    baseUnits = baseSplit.UnitsOf(group);
    compared += theirUnits.size() + mineUnits.size() + baseUnits.size() + 1;
    if (check && compared >= kLinesBetweenChecks) {
      compared = 0;
      check(TMergeStep::Compare);
    }
    const std::string& groupName = groups.Name(group);
    merged[group] =
        groupName == StampGroup
            ? theirUnits
            : resolved(MergeGroup(groupName, baseUnits, mineUnits, theirUnits, budget, combined),
                       Label(groupName), mineUnits, theirUnits);
  }
  const TLineSpan after = resolved(MergeWhole(baseSplit.After, mineSplit.After, theirSplit.After),
                                   "after " + component, mineSplit.After, theirSplit.After);
  if (!result.Overlaps.empty() && overlaps == TOverlapSide::None) return result;

  if (check) check(TMergeStep::Assemble);
  std::string text;
  text.reserve(theirs.size() + mine.size() / 8 + 64);
  TTextWriter writer(text, check);
  writer.Write(before);
  writer.Write(theirSplit.Begin);
  Assemble(mineSplit, theirSplit, groups, merged, writer);
  writer.Write(theirSplit.End);
  writer.Write(after);
  result.Merged = true;
  result.Text = std::move(text);
  return result;
}

bool SameRevision(const std::string& a, const std::string& b) {
  std::deque<std::string> joined;
  const auto unstamped = [&joined](const std::string& text) {
    TViews lines = UnfoldedViews(text, joined);
    std::erase_if(lines,
                  [](std::string_view line) { return InPlace::PropName(line) == "DTSTAMP"; });
    return lines;
  };
  return unstamped(a) == unstamped(b);
}

int32_t SequenceOf(const std::string& text, const std::string& component) {
  TGroups groups;
  TSplitText split;
  if (!Split(text, UTF8ToWide(component), groups, {}, split)) return 0;
  for (const auto unit : split.Units) {
    if (InPlace::PropName(unit) != "SEQUENCE") continue;
    try {
      return StrToInt(WideToUTF8(PropValue(std::string(unit))));
    } catch (const EConvertError&) {
      return 0;
    }
  }
  return 0;
}

}  // namespace CalDAV
