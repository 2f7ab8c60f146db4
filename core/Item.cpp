// The calendar item: its text as a line list, the property search and the line
// editing that every setter goes through, and the parsing steps both item kinds share.
#include "Item.h"

#include <chrono>
#include <cmath>
#include <random>

#include "ContentLine.h"
#include "LineView.h"
#include "Unfolding.h"

namespace CalDAV {
namespace {

// The empty filter accepts every line; a filter whose first text is empty accepts
// a line without parameters; otherwise every text must occur in the parameters.
bool FilterAccepts(const std::vector<std::string>& filter, const std::string& line) {
  if (filter.empty()) return true;
  const std::string params = WideToUTF8(PropParam(line));
  if (filter.front().empty() && params.empty()) return true;
  for (const auto& text : filter)
    if (text.empty() || params.find(text) == std::string::npos) return false;
  return true;
}

// 0 to 999999, from a generator seeded afresh from the high-resolution clock for
// every new item.
uint32_t UIDRandomNumber() {
  const auto ticks =
      static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  std::mt19937 generator(static_cast<uint32_t>(ticks ^ (ticks >> 32)));
  return std::uniform_int_distribution<uint32_t>(0, 999999)(generator);
}

}  // namespace

TCDItem::TCDItem(TCDCalendar* calendar)
    : FCalendar(calendar), FUID(FormatDateTimeValue(Now()) + std::to_string(UIDRandomNumber())) {}

TCDItem::TCDItem(TCDCalendar* calendar, TEmpty) : FCalendar(calendar) {}

TCDItem::~TCDItem() = default;

void TCDItem::SetTemplate(const std::string& component) {
  // RFC 5545 3.6 requires VERSION and PRODID; servers store a new item as it is sent.
  const std::string lines[] = {
      "BEGIN:VCALENDAR",    "VERSION:2.0",        "PRODID:-//caldav-client//EN",
      "CALSCALE:GREGORIAN", "BEGIN:" + component, "UID:" + FUID,
      "SEQUENCE:0",         "END:" + component,   "END:VCALENDAR"};
  FLines.Clear();
  for (const auto& line : lines) FLines.Add(line);
  FCompIndex = 4;  // the component's BEGIN line
}

int32_t TCDItem::BlockEnd(int32_t begin) const {
  return BlockEndIndex(FLines, begin);
}

int32_t TCDItem::FindChild(int32_t begin, const TLineVisitor& visit) const {
  for (int32_t i = begin + 1; i < FLines.Count(); ++i) {
    const std::string name = InPlace::PropName(FLines.View(i));
    if (name == "END") break;
    if (visit(i, name)) return i;
    if (name == "BEGIN") i = BlockEnd(i);
  }
  return -1;
}

int32_t TCDItem::FindProp(const std::string& name, const std::vector<std::string>& filter) const {
  // A component with no line after its BEGIN line is cut off: fail as reading that line does.
  (void)FLines.View(FCompIndex + 1);
  return FindChild(FCompIndex, [&](int32_t index, const std::string& lineName) {
    return lineName == name && lineName != "BEGIN" && FilterAccepts(filter, LineAt(index));
  });
}

void TCDItem::PutProp(const std::string& name, const std::vector<std::string>& filter,
                      const std::string& line) {
  const int32_t index = FindProp(name, filter);
  if (index >= 0)
    FLines.Put(index, line);
  else
    FLines.Insert(FCompIndex + 1, line);
}

void TCDItem::SetProp(const std::string& name, const std::vector<std::string>& filter,
                      const std::u16string& value, const std::string& fullName) {
  SetPropUTF8(name, filter, WideToUTF8(value), fullName);
}

void TCDItem::SetPropUTF8(const std::string& name, const std::vector<std::string>& filter,
                          const std::string& value, const std::string& fullName) {
  PutProp(name, filter, (fullName.empty() ? name : fullName) + ":" + value);
}

void TCDItem::RemoveProp(const std::string& name) {
  const int32_t index = FindProp(name, {});
  if (index >= 0) FLines.Delete(index);
}

std::string TCDItem::GetText() const {
  return FLines.Text();
}

void TCDItem::SetTextProp(std::u16string& field, const std::string& name,
                          const std::u16string& value) {
  if (value == field) return;
  field = value;
  PutProp(name, {}, name + ":" + EscapeTextValue(value));
}

TDateTime TCDItem::StartPlusDuration(TDateTime otherwise) const {
  return StartPlusDuration(otherwise, FindProp("DURATION", {}));
}

TDateTime TCDItem::StartPlusDuration(TDateTime otherwise, int32_t duration) const {
  return duration >= 0 ? FStart + PropDateTime(LineAt(duration)) : otherwise;
}

std::string TCDItem::DateTimeLine(const std::string& name, TDateTime value) const {
  const int32_t index = FindProp(name, {});
  const std::string tzid = index >= 0 ? WallClockZoneName(FLines[index]) : std::string();
  // Values within a year of day 0 are written as durations, as FormatDateTimeValue has it.
  const TZonePtr zone = tzid.empty() || std::fabs(value) < 365 ? nullptr : FZones.Find(tzid);
  if (!zone) return name + ":" + FormatDateTimeValue(value);
  return name + ";TZID=" + RawParamValue(FLines[index], "TZID") + ":" +
         FormatWallClockValue(zone->FromUTC(LocalToUTC(value)));
}

void TCDItem::PutEndProp(const std::string& name, const std::string& line) {
  const int32_t duration = FindProp("DURATION", {});
  if (duration >= 0 && FindProp(name, {}) < 0) {
    FLines.Put(duration, line);
    return;
  }
  PutProp(name, {}, line);
  RemoveProp("DURATION");
}

void TCDItem::SetSummary(const std::u16string& value) {
  SetTextProp(FSummary, "SUMMARY", value);
}

void TCDItem::SetLocation(const std::u16string& value) {
  SetTextProp(FLocation, "LOCATION", value);
}

void TCDItem::SetDescription(const std::u16string& value) {
  SetTextProp(FDescription, "DESCRIPTION", value);
}

void TCDItem::ParseTaking(std::string&& text) {
  FTakenText = std::move(text);
  Parse(FTakenText);
  FTakenText.clear();
}

bool TCDItem::ParseCommon(const std::string& text, const std::string& component) {
  FLines = &text == &FTakenText ? UnfoldedLineList(std::move(FTakenText)) : UnfoldedLineList(text);
  FClass = 2;
  FUID.clear();
  FSummary.clear();
  FDescription.clear();
  FRRule.clear();
  FHasRDate = false;
  FLocation.clear();
  FCompIndex = 0;
  FSequence = 0;

  FZones.Read(FLines);

  int32_t begin = 0;
  while (begin < FLines.Count() && !IsBegin(FLines.View(begin), component)) ++begin;
  if (begin == FLines.Count()) return false;
  // A resource may hold a series' overrides before the series itself: the
  // main component is the first one without RECURRENCE-ID, where there is one.
  for (int32_t other = begin; other < FLines.Count() && OverridesOccurrence(other);) {
    other = BlockEnd(other) + 1;
    while (other < FLines.Count() && !IsBegin(FLines.View(other), component)) ++other;
    if (other < FLines.Count() && !OverridesOccurrence(other)) begin = other;
  }
  FCompIndex = begin;
  FScanned = {};
  FindChild(FCompIndex, [this](int32_t index, const std::string& lineName) {
    ParseLine(index, lineName);
    return false;
  });
  return true;
}

void TCDItem::ParseLine(int32_t index, const std::string& name) {
  const auto line = [&] { return LineAt(index); };
  if (name == "DTSTART" && FScanned.Start < 0) FScanned.Start = index;
  if (name == "DURATION" && FScanned.Duration < 0) FScanned.Duration = index;
  if (name == "UID") {
    FUID = PropValueUTF8(line());
  } else if (name == "DTSTART") {
    FStart = FZones.LineDateTime(line());
  } else if (name == "LAST-MODIFIED") {
    // The time the server reported beside the data wins over the text's own.
    if (FLastModified == 0) FLastModified = PropDateTime(line());
  } else if (name == "SUMMARY") {
    FSummary = PropValue(line());
  } else if (name == "DESCRIPTION") {
    FDescription = PropValue(line());
  } else if (name == "CLASS") {
    FClass = PropValueUTF8(line()) == "PRIVATE" ? 1 : 2;
  } else if (name == "LOCATION") {
    FLocation = PropValue(line());
  } else if (name == "RRULE") {
    FRRule = PropValueUTF8(line());
  } else if (name == "RDATE") {
    FHasRDate = true;
  } else if (name == "SEQUENCE") {
    FSequence = StrToInt(PropValueUTF8(line()));
  }
}

bool TCDItem::OverridesOccurrence(int32_t begin) const {
  static constexpr std::string_view kName = "RECURRENCE-ID";
  const int32_t end = BlockEnd(begin);
  for (int32_t i = begin + 1; i < end; ++i) {
    const std::string_view line = FLines.View(i);
    // Most lines differ in the first letter; the rest are compared whole.
    if (line.size() <= kName.size() || (line[0] != 'R' && line[0] != 'r')) continue;
    if (InPlace::PropName(line) == kName) return true;
  }
  return false;
}

bool TCDItem::IsBegin(std::string_view line, const std::string& component) {
  // Most lines are no BEGIN line: they are passed over without taking them apart.
  return !line.empty() && (line[0] == 'B' || line[0] == 'b') &&
         InPlace::PropName(line) == "BEGIN" && PropValueUTF8(std::string(line)) == component;
}

bool TCDItem::IsDateValued(const std::string& line) {
  return ParamIs(line, "VALUE", "DATE");
}

bool TCDItem::SameMoment(TDateTime a, TDateTime b) {
  constexpr double msPerDay = 86400000.0;
  return std::llround(a * msPerDay) == std::llround(b * msPerDay);
}

}  // namespace CalDAV
