// Text from a server reply that may go into a request header line.
#pragma once

#include <string>

namespace CalDAV {

// True when the text holds no control character (CR, LF, NUL, tab, DEL, ...):
// such a text cannot end the header line it goes into or add another.
bool IsHeaderSafe(const std::string& text);

// An entity tag from a reply (a header or a listing), without the blanks
// around it; empty when it holds a control character, since it goes into the
// If-Match line of the next request.
std::string CleanETag(const std::string& value);

}  // namespace CalDAV
