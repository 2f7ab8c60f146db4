// How a series' DTSTART is written, the frame its occurrences are counted
// and named in, and the walks over a component's lines that reading a series needs.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "ContentLine.h"
#include "DateTime.h"
#include "LineList.h"
#include "LineView.h"
#include "ResourceZones.h"
#include "Zone.h"

namespace CalDAV {

inline constexpr double kMsPerDay = 86400000.0;

inline int64_t Ms(TDateTime t) {
  return std::llround(t * kMsPerDay);
}

inline bool IsDateLine(const std::string& line, const std::string& value) {
  return ParamIs(line, "VALUE", "DATE") || value.find('T') == std::string::npos;
}

// How the series' DTSTART is written: the frame its dates are counted in.
struct TFrame {
  bool Date = false;  // DTSTART is a DATE: the series counts whole days
  bool UTC = false;
  TZonePtr Zone;            // the zone of its wall-clock values
  TDateTime WallStart = 0;  // DTSTART as written
  const TResourceZones* Zones = nullptr;

  TDateTime ToLocal(TDateTime wall) const { return Date ? wall : UTCToLocal(Zone->ToUTC(wall)); }
  TDateTime ToWall(TDateTime local) const {
    return Date ? std::floor(local) : Zone->FromUTC(LocalToUTC(local));
  }
  // Occurrences are the same when their keys are: the day, or the UTC instant.
  int64_t Key(TDateTime wall) const { return Date ? Ms(std::floor(wall)) : Ms(Zone->ToUTC(wall)); }
  std::string Format(TDateTime wall) const {
    if (Date) return FormatDateValue(wall);
    return FormatWallClockValue(wall) + (UTC ? "Z" : "");
  }

  // A date or date-time value of `line` (EXDATE, RDATE, RECURRENCE-ID) as
  // wall-clock time of the series. A date-time without a zone is read in the
  // series' zone; `wholeDay` tells a date on a series of date-times.
  TDateTime WallOf(const std::string& line, const std::string& value, bool& wholeDay) const {
    const TDateTime written = WrittenDateTime(value);
    wholeDay = !Date && IsDateLine(line, value);
    if (Date || wholeDay) return std::floor(written);
    if (IsUTCValue(value)) return Zone->FromUTC(written);
    const std::string tzid = ParamValue(line, "TZID");
    const TZonePtr zone = tzid.empty() ? nullptr : Zones->Find(tzid);
    return zone && zone != Zone ? Zone->FromUTC(zone->ToUTC(written)) : written;
  }
};

inline TFrame FrameOf(const std::string& startLine, const TResourceZones& zones) {
  TFrame frame;
  const std::string value = DateValueText(startLine);
  frame.Zones = &zones;
  frame.WallStart = WrittenDateTime(value);
  frame.Date = IsDateLine(startLine, value);
  frame.UTC = !frame.Date && IsUTCValue(value);
  const std::string tzid = ParamValue(startLine, "TZID");
  if (frame.UTC)
    frame.Zone = std::make_shared<const TTimeZone>(0);
  else if (!tzid.empty())
    frame.Zone = zones.Find(tzid);
  if (!frame.Zone) frame.Zone = LocalTimeZone();
  return frame;
}

// The lines directly inside the block opened at `begin`, nested blocks stepped over.
template <class TVisit>
void ForEachChild(const TLineList& lines, int32_t begin, TVisit&& visit) {
  for (int32_t i = begin + 1; i < lines.Count(); ++i) {
    const std::string name = InPlace::PropName(lines.View(i));
    if (name == "END") break;
    if (name == "BEGIN") {
      i = BlockEndIndex(lines, i);
      continue;
    }
    visit(i, name);
  }
}

// Each value of a line whose value is a list (EXDATE, RDATE).
template <class TVisit>
void ForEachValue(const std::string& line, TVisit&& visit) {
  const std::string values = DateValueText(line);
  for (size_t at = 0; at < values.size();) {
    const size_t comma = std::min(values.find(',', at), values.size());
    if (comma > at) visit(values.substr(at, comma - at));
    at = comma + 1;
  }
}

}  // namespace CalDAV
