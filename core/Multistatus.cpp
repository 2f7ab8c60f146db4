#include "Multistatus.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "Failures.h"
#include "HeaderText.h"
#include "HttpDate.h"

namespace CalDAV {

namespace {

const char* const DAV = "DAV:";
const char* const CalDAVNamespace = "urn:ietf:params:xml:ns:caldav";
const char* const NoSingleText = "Element does not contain a single text node";
const char* const NoCalendarData = "The resource has no calendar data";
const char* const NotAListing =
    "The server's reply is not a calendar listing; check that the address points to a calendar.";

struct TDocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct TContextDeleter {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

// An element of a resource that is not plain text: the resource is left out.
class EMalformedElement : public ECalDAVError {
 public:
  EMalformedElement() : ECalDAVError(NoSingleText) {}
};

const char* Text(const xmlChar* text) {
  return reinterpret_cast<const char*>(text);
}

std::string NamespaceOf(const xmlNode* node) {
  return node->ns ? Text(node->ns->href) : "";
}

// The qualified name (prefix:local) or the local name equals `name`, compared
// case-sensitively; the namespace URI equals `ns` in any ASCII letter case.
bool Matches(const xmlNode* node, const std::string& name, const std::string& ns) {
  if (node->type != XML_ELEMENT_NODE || strcasecmp(NamespaceOf(node).c_str(), ns.c_str()) != 0)
    return false;
  if (name == Text(node->name)) return true;
  return node->ns && node->ns->prefix &&
         name == std::string(Text(node->ns->prefix)) + ":" + Text(node->name);
}

const xmlNode* FindChild(const xmlNode* parent, const std::string& name, const std::string& ns) {
  if (!parent) return nullptr;
  for (const xmlNode* child = parent->children; child; child = child->next)
    if (Matches(child, name, ns)) return child;
  return nullptr;
}

bool IsBlankText(const xmlNode* node) {
  if (node->type != XML_TEXT_NODE || !node->content) return false;
  for (const xmlChar* c = node->content; *c; ++c)
    if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') return false;
  return true;
}

// The element's only text or CDATA child; empty for no child. Text nodes made
// of white space alone do not count. Anything else (a child element, several
// nodes, an entity reference) is malformed.
std::string ElementText(const xmlNode* element) {
  const xmlNode* only = nullptr;
  for (const xmlNode* child = element->children; child; child = child->next) {
    if (IsBlankText(child)) continue;
    if (only) throw EMalformedElement();
    only = child;
  }
  if (!only) return {};
  if (only->type != XML_TEXT_NODE && only->type != XML_CDATA_SECTION_NODE)
    throw EMalformedElement();
  return only->content ? Text(only->content) : "";
}

// An href, entity tag or date without the white space a pretty-printing server
// puts around it; none can hold white space at its ends.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The status code of a propstat ("HTTP/1.1 200 OK" gives 200), when it has one.
std::optional<int> StatusOf(const xmlNode* propstat) {
  const xmlNode* status = FindChild(propstat, "status", NamespaceOf(propstat));
  if (!status) return std::nullopt;
  const std::string line = ElementText(status);
  const size_t space = line.find(' ');
  if (space == std::string::npos) return 0;
  return std::atoi(line.c_str() + space + 1);
}

// A property of the resource: from its first propstat unless that one fails,
// else from the first propstat with status 200 that holds it (RFC 4918 gives
// propstat elements no order).
const xmlNode* FindProperty(const std::vector<const xmlNode*>& propstats, const char* name,
                            const char* ns) {
  for (size_t i = 0; i < propstats.size(); ++i) {
    const auto status = StatusOf(propstats[i]);
    const bool usable = i == 0 ? !status || (*status >= 200 && *status < 300) : status == 200;
    if (!usable) continue;
    const xmlNode* prop = FindChild(propstats[i], "prop", NamespaceOf(propstats[i]));
    if (const xmlNode* property = FindChild(prop, name, ns)) return property;
  }
  return nullptr;
}

TMultistatusResource ReadResource(const xmlNode* response) {
  TMultistatusResource resource;
  try {
    const std::string ns = NamespaceOf(response);
    if (const xmlNode* href = FindChild(response, "href", ns))
      resource.Href = Trimmed(ElementText(href));
    std::vector<const xmlNode*> propstats;
    for (const xmlNode* child = response->children; child; child = child->next)
      if (Matches(child, "propstat", ns)) propstats.push_back(child);
    if (const xmlNode* modified = FindProperty(propstats, "getlastmodified", DAV))
      resource.LastModified = HttpDateToDateTime(Trimmed(ElementText(modified)));
    if (const xmlNode* etag = FindProperty(propstats, "getetag", DAV))
      resource.ETag = Trimmed(ElementText(etag));
    // The tag goes into the If-Match line of the next store: one with a control
    // character could add header lines there, so it is dropped.
    if (!IsHeaderSafe(resource.ETag)) resource.ETag.clear();
    if (const xmlNode* data = FindProperty(propstats, "calendar-data", CalDAVNamespace))
      resource.CalendarData = ElementText(data);
    if (resource.CalendarData.empty()) resource.Problem = NoCalendarData;
    // An href names a URL: a blank or a control character has no place in it.
    if (!IsHeaderSafe(resource.Href) || resource.Href.find(' ') != std::string::npos)
      resource.Problem = "The href holds a blank or a control character";
  } catch (const EMalformedElement& e) {
    resource.Problem = e.what();
  }
  return resource;
}

// The first `count` characters of the text's line `number` (counted from 1).
std::string LineStart(const std::string& text, int number, size_t count) {
  size_t start = 0;
  for (int line = 1; line < number; ++line) {
    start = text.find('\n', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  std::string line = text.substr(start, text.find('\n', start) - start);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Cut after `count` UTF-8 characters, never inside one.
  size_t characters = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
    if (characters++ == count) return line.substr(0, i);
  }
  return line;
}

// Keeps the first error the parser reports and keeps libxml2 from printing it.
struct TParseErrors {
  bool Seen = false;
  int Line = 0;
  std::string Message;

  static void Collect(void* userData, xmlErrorPtr error) {
    auto* context = static_cast<xmlParserCtxt*>(userData);
    auto& self = *static_cast<TParseErrors*>(context->_private);
    if (self.Seen || error->level < XML_ERR_ERROR) return;
    self.Seen = true;
    self.Line = error->line;
    self.Message = error->message ? error->message : "XML parse error";
    while (!self.Message.empty() && (self.Message.back() == '\n' || self.Message.back() == ' '))
      self.Message.pop_back();
  }
};

[[noreturn]] void FailParse(const std::string& reply, const std::string& reason, int line) {
  char text[512];
  std::snprintf(text, sizeof text, "%s%s%s: %d%s%s", reason.c_str(), "\r\n", "Line", line, "\r\n",
                LineStart(reply, line, 40).c_str());
  throw EDOMParseError(text);
}

std::unique_ptr<xmlDoc, TDocDeleter> ParseReply(const std::string& reply) {
  if (reply.size() > INT_MAX) FailParse(reply, "The reply is too large", 1);
  std::unique_ptr<xmlParserCtxt, TContextDeleter> context(xmlNewParserCtxt());
  if (!context) throw std::bad_alloc();
  TParseErrors errors;
  context->_private = &errors;
  context->sax->serror = &TParseErrors::Collect;
  // No network and no external entities or DTDs; XML_PARSE_HUGE stays off so
  // that libxml2 keeps its limits on entity expansion.
  std::unique_ptr<xmlDoc, TDocDeleter> doc(
      xmlCtxtReadMemory(context.get(), reply.data(), static_cast<int>(reply.size()), nullptr,
                        nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (errors.Seen) FailParse(reply, errors.Message, errors.Line);
  if (!doc || !context->wellFormed || !context->nsWellFormed)
    FailParse(reply, "XML parse error", 1);
  return doc;
}

}  // namespace

std::vector<TMultistatusResource> ReadMultistatus(const std::string& reply) {
  // A login page or an empty 2xx is no listing: taking it for one would empty the lists.
  if (reply.find_first_not_of(" \t\r\n") == std::string::npos)
    throw EDOMParseError(NotAListing + std::string("\r\nThe reply is empty."));
  const auto doc = ParseReply(reply);
  std::vector<TMultistatusResource> resources;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root || !Matches(root, "multistatus", DAV))
    throw EDOMParseError(NotAListing + std::string("\r\nThe reply's root element is ") +
                         (root ? "<" + std::string(Text(root->name)) + ">." : "missing."));
  for (const xmlNode* child = root->children; child; child = child->next) {
    if (!FindChild(child, "propstat", DAV)) continue;  // no propstat: no resource
    resources.push_back(ReadResource(child));
  }
  return resources;
}

}  // namespace CalDAV
