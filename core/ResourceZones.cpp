// The zones of one resource: the system's zones by name, then the zones of the
// resource's VTIMEZONE blocks.
#include "ResourceZones.h"

#include "ContentLine.h"
#include "LineView.h"
#include "VTimeZone.h"

namespace CalDAV {

namespace {

// Most lines are no BEGIN line: they are passed over without taking them apart.
bool IsZoneBlockBegin(std::string_view line) {
  return line.size() >= 15 && (line[0] == 'B' || line[0] == 'b') &&
         InPlace::PropName(line) == "BEGIN" && PropValueUTF8(std::string(line)) == "VTIMEZONE";
}

}  // namespace

void TResourceZones::Read(const TLineList& lines) {
  FZones.clear();
  for (int32_t begin = 0; begin < lines.Count(); ++begin) {
    if (!IsZoneBlockBegin(lines.View(begin))) continue;
    const int32_t end = BlockEndIndex(lines, begin);
    std::string tzid;
    for (int32_t i = begin + 1; i < end && tzid.empty(); ++i)
      if (InPlace::PropName(lines.View(i)) == "TZID")
        tzid = PropValueUTF8(std::string(lines.View(i)));
    // The system's zone of that name wins; the block is read only when there is none.
    if (!tzid.empty() && FZones.find(tzid) == FZones.end()) {
      TZonePtr zone = NamedTimeZone(tzid);
      FZones.emplace(tzid, zone ? zone : ReadVTimeZone(lines, begin, end));
    }
    begin = end;
  }
}

TZonePtr TResourceZones::Find(const std::string& tzid) const {
  const auto known = FZones.find(tzid);
  if (known != FZones.end()) return known->second;
  return FZones.emplace(tzid, NamedTimeZone(tzid)).first->second;
}

TDateTime TResourceZones::LineDateTime(const std::string& line) const {
  return ZonedPropDateTime(line, [this](const std::string& tzid) { return Find(tzid); });
}

}  // namespace CalDAV
