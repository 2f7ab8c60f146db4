#include "Propfind.h"

#include "Url.h"
#include "XmlReply.h"

namespace CalDAV {

const char* const CalendarSearchPropfind =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
    "<D:propfind xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
    "  <D:prop>\r\n"
    "    <D:resourcetype/>\r\n"
    "    <D:displayname/>\r\n"
    "    <C:supported-calendar-component-set/>\r\n"
    "    <D:current-user-principal/>\r\n"
    "    <C:calendar-home-set/>\r\n"
    "  </D:prop>\r\n"
    "</D:propfind>";

const char* const UserAddressPropfind =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
    "<D:propfind xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
    "  <D:prop>\r\n"
    "    <D:current-user-principal/>\r\n"
    "    <C:calendar-user-address-set/>\r\n"
    "  </D:prop>\r\n"
    "</D:propfind>";

namespace {

// The texts of the href elements inside a property, as written.
std::vector<std::string> HrefTexts(const xmlNode* property) {
  std::vector<std::string> texts;
  if (!property) return texts;
  for (const xmlNode* child = property->children; child; child = child->next)
    if (Matches(child, "href", DAVNamespace)) texts.push_back(Trimmed(ElementText(child)));
  return texts;
}

// The URLs of the href elements inside a property, resolved against `base`.
std::vector<std::string> Hrefs(const xmlNode* property, const std::string& base) {
  std::vector<std::string> urls;
  if (!property) return urls;
  for (const xmlNode* child = property->children; child; child = child->next) {
    if (!Matches(child, "href", DAVNamespace)) continue;
    const std::string url = ResolveURL(base, Trimmed(ElementText(child)));
    if (!url.empty()) urls.push_back(url);
  }
  return urls;
}

void ReadComponents(const xmlNode* set, TDavResource& resource) {
  if (!set) return;
  resource.Events = resource.Tasks = false;
  for (const xmlNode* child = set->children; child; child = child->next) {
    if (!Matches(child, "comp", CalDAVNamespace)) continue;
    xmlChar* name = xmlGetProp(child, reinterpret_cast<const xmlChar*>("name"));
    if (!name) continue;
    const std::string component = reinterpret_cast<const char*>(name);
    xmlFree(name);
    if (component == "VEVENT") resource.Events = true;
    if (component == "VTODO") resource.Tasks = true;
  }
}

bool ReadResource(const xmlNode* response, const std::string& requestURL, TDavResource& resource) {
  const xmlNode* href = FindChild(response, "href", NamespaceOf(response));
  const auto propstats = Propstats(response);
  if (!href || propstats.empty()) return false;
  resource.URL = ResolveURL(requestURL, Trimmed(ElementText(href)));
  if (resource.URL.empty()) return false;
  if (const xmlNode* type = FindProperty(propstats, "resourcetype", DAVNamespace)) {
    resource.Collection = FindChild(type, "collection", DAVNamespace) != nullptr;
    resource.Calendar = FindChild(type, "calendar", CalDAVNamespace) != nullptr;
  }
  if (const xmlNode* name = FindProperty(propstats, "displayname", DAVNamespace))
    resource.DisplayName = Trimmed(ElementText(name));
  ReadComponents(FindProperty(propstats, "supported-calendar-component-set", CalDAVNamespace),
                 resource);
  const auto principal =
      Hrefs(FindProperty(propstats, "current-user-principal", DAVNamespace), requestURL);
  if (!principal.empty()) resource.CurrentUserPrincipal = principal.front();
  resource.CalendarHomes =
      Hrefs(FindProperty(propstats, "calendar-home-set", CalDAVNamespace), requestURL);
  resource.UserAddresses =
      HrefTexts(FindProperty(propstats, "calendar-user-address-set", CalDAVNamespace));
  return true;
}

}  // namespace

std::vector<TDavResource> ReadPropfind(const std::string& reply, const std::string& requestURL) {
  std::vector<TDavResource> resources;
  if (reply.find_first_not_of(" \t\r\n") == std::string::npos) return resources;
  const auto doc = ParseXmlReply(reply);
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root || !Matches(root, "multistatus", DAVNamespace)) return resources;
  for (const xmlNode* child = root->children; child; child = child->next) {
    if (!Matches(child, "response", DAVNamespace)) continue;
    TDavResource resource;
    try {
      if (ReadResource(child, requestURL, resource)) resources.push_back(std::move(resource));
    } catch (const EMalformedElement&) {
      // A resource the reply does not describe plainly is not offered.
    }
  }
  return resources;
}

}  // namespace CalDAV
