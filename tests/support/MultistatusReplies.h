// Building multistatus replies for tests: prefixes D: for "DAV:" and C: for CalDAV.
#pragma once

#include <string>

namespace CalDAVTest {

inline std::string Multistatus(const std::string& responses) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n" +
         responses + "</D:multistatus>\n";
}

// One response element with one propstat holding `props`.
inline std::string Response(const std::string& href, const std::string& props,
                            const std::string& status = "HTTP/1.1 200 OK") {
  return "  <D:response>\n    <D:href>" + href + "</D:href>\n    <D:propstat>\n      <D:prop>\n" +
         props + "      </D:prop>\n      <D:status>" + status +
         "</D:status>\n    </D:propstat>\n  </D:response>\n";
}

inline std::string Data(const std::string& text) {
  return "<C:calendar-data>" + text + "</C:calendar-data>";
}

inline std::string ETag(const std::string& tag) {
  return "<D:getetag>" + tag + "</D:getetag>";
}

// XML turns every CR LF of its source into LF (XML 1.0 2.11).
inline std::string AsParsed(std::string text) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
    text.erase(at, 1);
  return text;
}

}  // namespace CalDAVTest
