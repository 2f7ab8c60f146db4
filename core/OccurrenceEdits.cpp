// Changing part of a series in its resource: one occurrence overridden or
// excluded, or the series split in two at an occurrence. Every change is a few
// lines; the others stay as they were written.
#include "OccurrenceEdits.h"

#include <cctype>
#include <optional>

#include "Calendar.h"
#include "Expansion.h"
#include "Failures.h"
#include "Recurrence.h"
#include "RuleDates.h"
#include "SeriesFrame.h"

namespace CalDAV {

namespace {

// The role of each component block of a series' resource.
struct TBlock {
  // Begin and End are the indexes of the block's BEGIN and END lines. Main marks the block at the
  // series' FCompIndex. Key stays empty for the main block, for a VEVENT with another UID, and for
  // a RECURRENCE-ID whose value does not convert, so every rewrite below treats such blocks as
  // plain ones.
  int32_t Begin = 0, End = 0;
  bool Main = false;
  std::optional<int64_t> Key;  // for an override of the series: the occurrence it names
};

// Every entry point calls this first, so later lookups of DTSTART can take its index as valid.
TFrame SeriesFrame(const TCDEvent& series) {
  const int32_t start = series.FindProp("DTSTART", {});
  if (start < 0 || !IsRecurring(series))
    throw ECalDAVError("This event does not repeat: it has no single occurrences.");
  return FrameOf(series.FLines[start], series.Zones());
}

// The value-naming line of an occurrence (RECURRENCE-ID, EXDATE) in the form
// of DTSTART: its TZID and VALUE parameters, its value's form.
std::string OccurrenceLine(const TCDEvent& series, const std::string& name, TDateTime wall,
                           const TFrame& frame) {
  // Everything from the first ';' of DTSTART's head is kept, so "DTSTART;TZID=Europe/Paris" yields
  // "EXDATE;TZID=Europe/Paris:" followed by the wall time in the frame's form.
  const std::string head = LineHead(series.FLines[series.FindProp("DTSTART", {})]);
  const size_t params = head.find(';');
  return name + (params == std::string::npos ? "" : head.substr(params)) + ":" + frame.Format(wall);
}

// The occurrence a RECURRENCE-ID line names, as a key of the series' frame.
std::optional<int64_t> KeyOfLine(const std::string& line, const TFrame& frame) {
  // A value the frame cannot convert gives no key rather than an error, so one bad override does
  // not stop the whole edit.
  try {
    bool wholeDay = false;
    return frame.Key(frame.WallOf(line, DateValueText(line), wholeDay));
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

// The top-level blocks of the resource that are VEVENTs, with their roles.
std::vector<TBlock> EventBlocks(const TCDEvent& series, const TFrame& frame) {
  std::vector<TBlock> blocks;
  const TLineList& lines = series.FLines;
  // Scanning goes into VCALENDAR because its BEGIN is skipped without a jump. Any other component,
  // VTIMEZONE or a nested one, is jumped over whole by begin = end, so only VEVENTs at the top
  // level are recorded, in line order.
  for (int32_t begin = 0; begin < lines.Count(); ++begin) {
    if (InPlace::PropName(lines.View(begin)) != "BEGIN") continue;
    const std::string component = PropValueUTF8(lines[begin]);
    if (component == "VCALENDAR") continue;
    const int32_t end = BlockEndIndex(lines, begin);
    if (component == "VEVENT") {
      TBlock block{begin, end, begin == series.FCompIndex, std::nullopt};
      std::string uid, id;
      ForEachChild(lines, begin, [&](int32_t index, const std::string& name) {
        if (name == "UID") uid = PropValueUTF8(lines[index]);
        if (name == "RECURRENCE-ID") id = lines[index];
      });
      // Only an override of this series gets a key; an event with another UID in the same resource
      // is recorded but never matched to an occurrence.
      if (!block.Main && uid == series.FUID && !id.empty()) block.Key = KeyOfLine(id, frame);
      blocks.push_back(block);
    }
    begin = end;
  }
  return blocks;
}

// Each line gets CRLF after it, the last one too.
std::string JoinedText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The resource's lines with each VEVENT block passed through `keep` (false
// drops it) and each property line directly inside the main component through
// `rewrite` (an empty result drops the line).
template <class TKeep, class TRewrite>
std::vector<std::string> Rewritten(const TCDEvent& series, const std::vector<TBlock>& blocks,
                                   TKeep&& keep, TRewrite&& rewrite) {
  // The blocks must be in line order, as EventBlocks gives them, because next only moves forward.
  // A kept block that is not main is copied line by line, unchanged, by the fall-through push
  // below.
  std::vector<std::string> result;
  const TLineList& lines = series.FLines;
  size_t next = 0;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    if (next < blocks.size() && blocks[next].Begin == i) {
      const TBlock& block = blocks[next++];
      if (!keep(block)) {
        // Setting i to the END line lets the loop's ++i resume just after the dropped block.
        i = block.End;
        continue;
      }
      if (block.Main) {
        result.push_back(lines[i]);
        for (int32_t j = i + 1; j < block.End; ++j) {
          const std::string name = InPlace::PropName(lines.View(j));
          // A nested component such as a VALARM is copied whole without rewrite. The --j undoes
          // the extra step past nestedEnd, so the outer ++j lands on the line after it.
          if (name == "BEGIN") {
            const int32_t nestedEnd = BlockEndIndex(lines, j);
            for (; j <= nestedEnd && j < block.End; ++j) result.push_back(lines[j]);
            --j;
            continue;
          }
          std::string line = rewrite(name, lines[j]);
          if (!line.empty()) result.push_back(std::move(line));
        }
        i = block.End;
        // The main block's END line is pushed as is, so `rewrite` never sees BEGIN or END.
        if (i < lines.Count()) result.push_back(lines[i]);
        continue;
      }
    }
    result.push_back(lines[i]);
  }
  return result;
}

// An RDATE or EXDATE line with the values `wanted` keeps; empty when none is left.
template <class TWanted>
std::string FilteredDates(const std::string& line, const TFrame& frame, TWanted&& wanted) {
  std::string kept;
  ForEachValue(line, [&](const std::string& value) {
    bool wholeDay = false;
    std::optional<int64_t> valueKey;
    try {
      // A period value "start/end" is keyed by its start. A value that does not convert gets no
      // key and is kept rather than filtered.
      valueKey = frame.Key(frame.WallOf(line, value.substr(0, value.find('/')), wholeDay));
    } catch (const EConvertError&) {
    }
    if (valueKey && !wanted(*valueKey)) return;
    kept += (kept.empty() ? "" : ",") + value;
  });
  return kept.empty() ? std::string() : LineHead(line) + ":" + kept;
}

// The rule's text without COUNT and UNTIL, then with `part` (if any) added.
std::string RuleWithEnd(const std::string& rule, const std::string& part) {
  std::string result;
  size_t at = 0;
  // The <= bound lets the text after the last ';' become a piece. Names are compared in upper
  // case, and empty pieces are dropped. For example, "FREQ=WEEKLY;COUNT=10;BYDAY=MO" with part
  // "COUNT=4" gives "FREQ=WEEKLY;BYDAY=MO;COUNT=4".
  while (at <= rule.size()) {
    const size_t semicolon = std::min(rule.find(';', at), rule.size());
    const std::string piece = rule.substr(at, semicolon - at);
    std::string name = piece.substr(0, piece.find('='));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!piece.empty() && name != "COUNT" && name != "UNTIL")
      result += (result.empty() ? "" : ";") + piece;
    at = semicolon + 1;
  }
  return part.empty() ? result : result + ";" + part;
}

// Gives 0 when the rule does not parse; otherwise the parsed Count.
int32_t RuleCount(const std::string& rule) {
  TRecurrenceRule parsed;
  return ParseRecurrenceRule(rule, parsed) ? parsed.Count : 0;
}

}  // namespace

void TCDEvent::ExcludeOccurrence(TDateTime originalStart) {
  const TFrame frame = SeriesFrame(*this);
  const TDateTime wall = frame.ToWall(originalStart);
  const int64_t key = frame.Key(wall);
  // The override of the excluded occurrence, if any, is dropped; every other line passes
  // unchanged.
  const std::vector<TBlock> blocks = EventBlocks(*this, frame);
  std::vector<std::string> lines = Rewritten(
      *this, blocks, [&](const TBlock& block) { return !block.Key || *block.Key != key; },
      [](const std::string&, const std::string& line) { return line; });
  // The EXDATE goes among the main component's properties, before any VALARM.
  const int32_t start = FindProp("DTSTART", {});
  const std::string& startLine = FLines[start];
  // The DTSTART text is searched for in the rewritten lines, and the EXDATE goes right after it.
  const auto at = std::find(lines.begin(), lines.end(), startLine);
  lines.insert(at + 1, OccurrenceLine(*this, "EXDATE", wall, frame));
  // The whole resource is parsed again from the new text.
  Parse(JoinedText(lines));
}

std::unique_ptr<TCDEvent> OccurrenceEvent(const TCDEvent& series, TDateTime originalStart) {
  const TFrame frame = SeriesFrame(series);
  const TDateTime wall = frame.ToWall(originalStart);
  const int64_t key = frame.Key(wall);
  const std::vector<TBlock> blocks = EventBlocks(series, frame);
  // With an override, only that block is kept and copied verbatim. Otherwise only the main block
  // is kept, losing its rule lines and gaining RECURRENCE-ID right after DTSTART. VTIMEZONE blocks
  // are not VEVENT blocks, so they are always copied.
  const bool overridden = std::any_of(blocks.begin(), blocks.end(), [&](const TBlock& block) {
    return block.Key && *block.Key == key;
  });
  const std::string idLine = OccurrenceLine(series, "RECURRENCE-ID", wall, frame);
  const std::vector<std::string> lines = Rewritten(
      series, blocks,
      [&](const TBlock& block) { return overridden ? block.Key && *block.Key == key : block.Main; },
      [&](const std::string& name, const std::string& line) -> std::string {
        if (name == "RRULE" || name == "RDATE" || name == "EXDATE") return {};
        return name == "DTSTART" ? line + "\r\n" + idLine : line;
      });
  auto occurrence = std::make_unique<TCDEvent>(series.FCalendar, TCDItem::TEmpty{});
  occurrence->Parse(JoinedText(lines));
  if (!overridden) {
    // For an all-day event the length in days is added as is. A timed event's end is computed
    // through UTC, so a one-hour event stays sixty real minutes on an occurrence across a
    // daylight-saving change.
    const double length = series.EndTime() - series.FStart;
    occurrence->SetStart(originalStart);
    occurrence->SetEnd(series.FAllDay
                           ? originalStart + length
                           : UTCToLocal(LocalToUTC(originalStart) + LocalToUTC(series.EndTime()) -
                                        LocalToUTC(series.FStart)));
  }
  return occurrence;
}

void PutOccurrence(TCDEvent& series, const TCDEvent& occurrence) {
  const TFrame frame = SeriesFrame(series);
  const int32_t id = occurrence.FindProp("RECURRENCE-ID", {});
  // The occurrence's RECURRENCE-ID is keyed in the series' frame, so it must be in a form that
  // frame can read.
  const std::optional<int64_t> key =
      id < 0 ? std::nullopt : KeyOfLine(occurrence.FLines[id], frame);
  if (!key) throw ECalDAVError("The occurrence does not name the occurrence it changes.");
  std::vector<std::string> component;
  const int32_t end = BlockEndIndex(occurrence.FLines, occurrence.FCompIndex);
  for (int32_t i = occurrence.FCompIndex; i <= end && i < occurrence.FLines.Count(); ++i)
    component.push_back(occurrence.FLines[i]);
  const std::vector<TBlock> blocks = EventBlocks(series, frame);
  // Blocks without a key compare unequal to the engaged key and are kept; only the old override of
  // this occurrence is dropped.
  std::vector<std::string> lines = Rewritten(
      series, blocks, [&](const TBlock& block) { return block.Key != key; },
      [](const std::string&, const std::string& line) { return line; });
  // After the main component: its END line is the first END:VEVENT after it.
  int32_t mainEnd = 0;
  for (const TBlock& block : blocks)
    if (block.Main) mainEnd = block.End;
  int32_t removedBefore = 0;
  for (const TBlock& block : blocks)
    if (block.Key == key && block.End < mainEnd) removedBefore += block.End - block.Begin + 1;
  lines.insert(lines.begin() + (mainEnd - removedBefore + 1), component.begin(), component.end());
  series.Parse(JoinedText(lines));
}

TCDEvent* TCDCalendar::SplitSeries(TCDEvent& series, TDateTime originalStart) {
  const TFrame frame = SeriesFrame(series);
  const TDateTime wall = frame.ToWall(originalStart);
  const int64_t split = frame.Key(wall);
  // Splitting at or before the first occurrence would leave the old series empty.
  if (split <= frame.Key(frame.WallStart))
    throw ECalDAVError("The series begins with this occurrence: change all occurrences instead.");
  const int32_t ruleIndex = series.FindProp("RRULE", {});
  const std::string rule = ruleIndex < 0 ? std::string() : PropValueUTF8(series.FLines[ruleIndex]);
  // COUNT goes on with the occurrences the old series leaves.
  const int32_t count = rule.empty() ? 0 : RuleCount(rule);
  // The walk counts rule dates whose key lies before the split. With COUNT=10 and 4 before, the
  // new series gets COUNT=6.
  int32_t before = 0;
  if (count > 0)
    WalkRule(rule, frame.WallStart, frame.Date, frame.Zone, 0, [&](TDateTime date) {
      if (frame.Key(date) >= split) return false;
      ++before;
      return true;
    });
  // Every counted occurrence already lies before the split, so no occurrence is left for a new
  // series.
  if (count > 0 && before >= count)
    throw ECalDAVError("The series has ended before this occurrence.");

  // The old series ends just before the occurrence: UNTIL in UTC when DTSTART
  // has a zone or is UTC, a date for dates, local time for floating times.
  std::string until;
  // TDateTime counts days: a date UNTIL is the day before, and a timed UNTIL is one second
  // (1/86400 day) before the occurrence.
  if (frame.Date)
    until = FormatDateValue(wall - 1);
  else if (frame.UTC || ParamValue(series.FLines[series.FindProp("DTSTART", {})], "TZID") != "")
    until = FormatWallClockValue(frame.Zone->ToUTC(wall) - 1.0 / 86400) + "Z";
  else
    until = FormatWallClockValue(wall - 1.0 / 86400);

  const std::vector<TBlock> blocks = EventBlocks(series, frame);
  // The new event takes its fresh UID from AddEvent, and every line copied into it is rewritten to
  // that UID.
  TCDEvent* rest = AddEvent();
  const std::string uid = rest->FUID;
  const int32_t endIndex = series.FindProp("DTEND", {});
  // The end is derived the same way as in OccurrenceEvent, keeping the series' length for the
  // occurrence at the split.
  const TDateTime endLocal =
      frame.Date ? originalStart + (series.EndTime() - series.FStart)
                 : UTCToLocal(LocalToUTC(originalStart) + LocalToUTC(series.EndTime()) -
                              LocalToUTC(series.FStart));
  const auto restLine = [&](const std::string& name, const std::string& line) -> std::string {
    if (name == "UID") return "UID:" + uid;
    if (name == "DTSTART") return LineHead(line) + ":" + frame.Format(wall);
    if (name == "DTEND" && endIndex >= 0) {
      // DTEND gets its own frame because its TZID or value form may differ from DTSTART's.
      const TFrame endFrame = FrameOf(line, series.Zones());
      return LineHead(line) + ":" + endFrame.Format(endFrame.ToWall(endLocal));
    }
    // With a positive COUNT, both COUNT and UNTIL are replaced by the remainder; otherwise the
    // rule is copied as it stands.
    if (name == "RRULE")
      return LineHead(line) + ":" +
             (count > 0
                  ? RuleWithEnd(PropValueUTF8(line), "COUNT=" + std::to_string(count - before))
                  : PropValueUTF8(line));
    if (name == "RDATE" || name == "EXDATE")
      return FilteredDates(line, frame, [&](int64_t key) { return key >= split; });
    return line;
  };
  std::vector<std::string> restLines = Rewritten(
      series, blocks,
      [&](const TBlock& block) { return block.Main || (block.Key && *block.Key >= split); },
      restLine);
  // The overrides that move along take the new series' UID.
  bool inOverride = false;
  // Kept overrides were copied verbatim and still carry the old UID. The main block also matches
  // BEGIN:VEVENT, but its UID was already rewritten.
  for (std::string& line : restLines) {
    if (line == "BEGIN:VEVENT") inOverride = true;
    if (inOverride && InPlace::PropName(line) == "UID") line = "UID:" + uid;
    if (line == "END:VEVENT") inOverride = false;
  }
  // The old series keeps its main block, keyless blocks and earlier overrides. Its RRULE loses
  // COUNT and UNTIL and ends with the UNTIL computed above.
  const std::vector<std::string> oldLines = Rewritten(
      series, blocks, [&](const TBlock& block) { return !block.Key || *block.Key < split; },
      [&](const std::string& name, const std::string& line) -> std::string {
        if (name == "RRULE")
          return LineHead(line) + ":" + RuleWithEnd(PropValueUTF8(line), "UNTIL=" + until);
        if (name == "RDATE" || name == "EXDATE")
          return FilteredDates(line, frame, [&](int64_t key) { return key < split; });
        return line;
      });
  // Both line lists were built from the series' lines before either Parse, so the order of these
  // two calls does not change what each gets.
  rest->Parse(JoinedText(restLines));
  series.Parse(JoinedText(oldLines));
  return rest;
}

}  // namespace CalDAV
