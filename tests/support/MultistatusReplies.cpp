/*
 * Builds WebDAV multistatus bodies and whole 207 replies for scripted CalDAV answers, going from
 * single property elements to responses and then to the wrapped reply. Hrefs and property values
 * are XML-escaped where each element is made, while props and responses passed in whole are
 * inserted as given.
 */
#include "MultistatusReplies.h"

#include "ScriptedServer.h"

namespace CalDAVTest {

std::string XmlEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    // Only &, < and > are replaced; quotes pass through, since these values go only into element
    // content here.
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string Multistatus(const std::string& responses) {
  // Declares DAV: as prefix D and the CalDAV namespace as prefix C, the prefixes that the element
  // builders here write.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\n" +
         responses + "</D:multistatus>\n";
}

std::string Response(const std::string& href, const std::string& props, const std::string& status) {
  // All props share one propstat under a single status, so properties with differing statuses need
  // separate responses.
  return "  <D:response>\n    <D:href>" + XmlEscaped(href) +
         "</D:href>\n    <D:propstat>\n      <D:prop>\n" + props +
         "      </D:prop>\n      <D:status>" + status +
         "</D:status>\n    </D:propstat>\n  </D:response>\n";
}

std::string Response(const TResource& resource) {
  std::string props;
  // Empty fields are left out, so a resource with only an href gives an empty prop element.
  if (!resource.ETag.empty()) props += ETag(resource.ETag);
  if (!resource.LastModified.empty()) props += LastModified(resource.LastModified);
  if (!resource.CalendarData.empty()) props += Data(resource.CalendarData);
  return Response(resource.Href, props);
}

std::string Data(const std::string& calendarText) {
  return "<C:calendar-data>" + XmlEscaped(calendarText) + "</C:calendar-data>";
}

std::string ETag(const std::string& tag) {
  return "<D:getetag>" + XmlEscaped(tag) + "</D:getetag>";
}

std::string LastModified(const std::string& httpDate) {
  return "<D:getlastmodified>" + XmlEscaped(httpDate) + "</D:getlastmodified>";
}

std::string ETagReply(const std::string& href, const std::string& tag) {
  return MultistatusReply(Response(href, ETag(tag)));
}

std::string MultistatusReply(const std::string& responses) {
  return TScriptedServer::Reply("207 Multi-Status",
                                {"Content-Type: application/xml; charset=\"utf-8\""},
                                Multistatus(responses));
}

std::string MultistatusReply(const std::vector<TResource>& resources) {
  std::string responses;
  for (const auto& resource : resources) responses += Response(resource);
  return MultistatusReply(responses);
}

std::string AsParsed(std::string text) {
  // Erases the CR of each CR LF pair and searches on from the LF now at that position: A CR LF B
  // CR LF becomes A LF B LF.
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
    text.erase(at, 1);
  return text;
}

}  // namespace CalDAVTest
