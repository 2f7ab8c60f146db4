// Reading the HTTP dates that servers put in getlastmodified.
#pragma once

#include <string>

#include "DateTime.h"

namespace CalDAV {

// The time an HTTP date names, in any of the three forms of RFC 2616 3.3.1:
// "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" and
// "Sun Nov  6 08:49:37 1994". The time is taken as written: the zone that ends
// the text is not applied. Names match in any letter case; a missing time is
// midnight; two-digit years below 80 are 20xx, the others 19xx. A text that is
// no date, or names a day or time that does not exist, gives 0.
TDateTime HttpDateToDateTime(const std::string& text);

}  // namespace CalDAV
