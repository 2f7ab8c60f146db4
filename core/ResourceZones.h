// The time zones the TZID parameters of one resource name.
#pragma once

#include <map>
#include <string>

#include "LineList.h"
#include "Zone.h"

namespace CalDAV {

// A TZID names the system's zoneinfo zone of that name, else the zone of the
// resource's own VTIMEZONE with that TZID. A name that neither knows names no
// zone: its values are read and written as they are without a TZID, local
// wall-clock time.
class TResourceZones {
 public:
  // Reads the zones of the resource's VTIMEZONE blocks (lines unfolded), once
  // per resource, in place of those read before.
  void Read(const TLineList& lines);
  // The zone `tzid` names; null when neither the system nor the resource knows it.
  TZonePtr Find(const std::string& tzid) const;
  // The value of a date line as local time, as PropDateTime reads it, with
  // the zone of its TZID found here.
  TDateTime LineDateTime(const std::string& line) const;

 private:
  // Every name looked up so far, with its zone or null; the resource's own
  // zones are entered by Read.
  mutable std::map<std::string, TZonePtr> FZones;
};

}  // namespace CalDAV
