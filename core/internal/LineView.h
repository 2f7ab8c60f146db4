// Reading content lines where they stand, without a string of their own: the
// parse of thousands of items reads every line's name and little else.
#pragma once

#include <string>
#include <string_view>

namespace CalDAV::InPlace {

// As PropName and IsQuotedPrintable of ContentLine.h.
std::string PropName(std::string_view line);
bool IsQuotedPrintable(std::string_view line);

}  // namespace CalDAV::InPlace
