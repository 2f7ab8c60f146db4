// The zone a resource defines in a VTIMEZONE block (RFC 5545 3.6.5).
#pragma once

#include <cstdint>

#include "LineList.h"
#include "Zone.h"

namespace CalDAV {

// The zone of the VTIMEZONE block whose BEGIN line is lines[begin] and whose
// END line is lines[end], read from its STANDARD and DAYLIGHT observances;
// null when the block defines no observance that reads.
TZonePtr ReadVTimeZone(const TLineList& lines, int32_t begin, int32_t end);

}  // namespace CalDAV
