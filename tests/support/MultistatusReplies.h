// Multistatus replies to a calendar query (RFC 4918 13, RFC 4791 7.8) for
// tests, with the prefixes D: for "DAV:" and C: for CalDAV. Text goes in
// escaped as XML; `props` and `responses` are XML and go in as given, so that
// a fixture can show a malformed reply.
#pragma once

#include <string>
#include <vector>

namespace CalDAVTest {

// One resource of a reply. An empty field leaves its element out.
struct TResource {
  std::string Href;
  std::string CalendarData;       // iCalendar text
  std::string ETag = "\"1\"";     // servers give every resource one
  std::string LastModified = "";  // an HTTP date
};

// `text` with "&", "<" and ">" escaped, as XML character data.
std::string XmlEscaped(const std::string& text);

// The multistatus document holding the response elements.
std::string Multistatus(const std::string& responses);

// One response element with one propstat holding `props`.
std::string Response(const std::string& href, const std::string& props,
                     const std::string& status = "HTTP/1.1 200 OK");
std::string Response(const TResource& resource);

// The property elements, their text escaped.
std::string Data(const std::string& calendarText);
std::string ETag(const std::string& tag);
std::string LastModified(const std::string& httpDate);

// The scripted server's 207 reply holding the multistatus document.
std::string MultistatusReply(const std::string& responses);
std::string MultistatusReply(const std::vector<TResource>& resources);

// The 207 reply to a PROPFIND of Depth 0 for the entity tag of the resource at `href`.
std::string ETagReply(const std::string& href, const std::string& tag);

// The text as an XML parser hands it on: every CR LF of the source turns into
// LF (XML 1.0 2.11). Calendar data sent with plain CR LF arrives like this.
std::string AsParsed(std::string text);

}  // namespace CalDAVTest
