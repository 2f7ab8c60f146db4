// Text from a server reply that may go into a request header line.
#pragma once

#include <string>

namespace CalDAV {

// True when the text holds no control character (CR, LF, NUL, tab, DEL, ...):
// such a text cannot end the header line it goes into or add another.
bool IsHeaderSafe(const std::string& text);

}  // namespace CalDAV
