#include "Multistatus.h"

#include "HttpDate.h"
#include "XmlReply.h"

namespace CalDAV {

namespace {

const char* const DAV = DAVNamespace;
const char* const NoCalendarData = "The resource has no calendar data";

TMultistatusResource ReadResource(const xmlNode* response) {
  TMultistatusResource resource;
  try {
    const std::string ns = NamespaceOf(response);
    if (const xmlNode* href = FindChild(response, "href", ns))
      resource.Href = Trimmed(ElementText(href));
    const auto propstats = Propstats(response);
    if (const xmlNode* modified = FindProperty(propstats, "getlastmodified", DAV))
      resource.LastModified = HttpDateToDateTime(Trimmed(ElementText(modified)));
    if (const xmlNode* etag = FindProperty(propstats, "getetag", DAV))
      resource.ETag = Trimmed(ElementText(etag));
    if (const xmlNode* data = FindProperty(propstats, "calendar-data", CalDAVNamespace))
      resource.CalendarData = ElementText(data);
    if (resource.CalendarData.empty()) resource.Problem = NoCalendarData;
  } catch (const EMalformedElement& e) {
    resource.Problem = e.what();
  }
  return resource;
}

}  // namespace

std::vector<TMultistatusResource> ReadMultistatus(const std::string& reply) {
  if (reply.find_first_not_of(" \t\r\n") == std::string::npos) return {};
  const auto doc = ParseXmlReply(reply);
  std::vector<TMultistatusResource> resources;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root) return resources;
  for (const xmlNode* child = root->children; child; child = child->next) {
    if (!FindChild(child, "propstat", DAV)) continue;  // no propstat: no resource
    resources.push_back(ReadResource(child));
  }
  return resources;
}

}  // namespace CalDAV
