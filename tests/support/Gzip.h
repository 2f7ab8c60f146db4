// Compressing a reply body for the scripted server, as a server does that
// answers with Content-Encoding: gzip (RFC 9110 8.4.1.3).
#pragma once

#include <string>

namespace CalDAVTest {

// `data` in the gzip format (RFC 1952), at zlib's default level.
std::string Gzipped(const std::string& data);

}  // namespace CalDAVTest
