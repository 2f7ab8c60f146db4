// What a server said about a refusal in the body of its reply, put in a
// sentence a person reads.
#pragma once

#include <string>

namespace CalDAV {

// The first sentence of a refusal when its body says what the server objected
// to: the condition a WebDAV error element names (RFC 4918 16), such as a
// CalDAV precondition (RFC 4791 5.3.2.1, 9.1.1), with the server's own words
// after it, unknown conditions named as they are; else `lead` and the first
// line of a plain-text body. Empty when the body says nothing of use: markup
// of another kind, nothing, or the status line's reason phrase once more.
std::string ServerReason(const std::string& body, const std::string& statusLine,
                         const std::string& lead);

}  // namespace CalDAV
