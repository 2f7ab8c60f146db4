// Reading the multistatus reply of a calendar-query REPORT (RFC 4918 13,
// RFC 4791 7.8) into one record per resource.
#pragma once

#include <string>
#include <vector>

#include "DateTime.h"
#include "Failures.h"

namespace CalDAV {

// One response element that has a propstat in "DAV:".
struct TMultistatusResource {
  std::string Href;
  std::string ETag;
  TDateTime LastModified = 0;  // 0 when the reply gives none
  std::string CalendarData;    // UTF-8
  // Why the resource cannot be read; empty when it can.
  std::string Problem;
};

// The resources of the reply in document order; a multistatus without
// responses has none. Throws EDOMParseError when the reply is empty, not
// well-formed XML or not a DAV:multistatus document; a resource
// whose own elements are malformed only gets its Problem set.
std::vector<TMultistatusResource> ReadMultistatus(const std::string& reply);

}  // namespace CalDAV
