// Reading XML replies of a WebDAV server safely, and the element lookups that
// the multistatus readers share.
#pragma once

#include <libxml/tree.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Failures.h"

namespace CalDAV {

inline constexpr const char* DAVNamespace = "DAV:";
inline constexpr const char* CalDAVNamespace = "urn:ietf:params:xml:ns:caldav";

struct TXmlDocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using TXmlDoc = std::unique_ptr<xmlDoc, TXmlDocDeleter>;

// Parses a reply with no network, no DTD or external entity loading and
// libxml2's size and depth limits. Throws EDOMParseError (reason, "Line: n" and
// the start of that line) when the reply is not well-formed XML.
TXmlDoc ParseXmlReply(const std::string& reply);

// Texts of elements kept beside the tree, by element: libxml2 caps a text node
// at 10 MB unless XML_PARSE_HUGE lifts its limits for the whole document,
// entities and depth included.
using TKeptTexts = std::map<const xmlNode*, std::string>;

struct TXmlReply {
  TXmlDoc Doc;
  TKeptTexts KeptTexts;
};

// ParseXmlReply, with the text of every element named `name` in `ns` kept in
// KeptTexts instead of the tree, so that it may be longer than 10 MB.
TXmlReply ParseXmlReplyKeeping(const std::string& reply, const char* name, const char* ns);

// An element whose content is not plain text where text was expected.
class EMalformedElement : public ECalDAVError {
 public:
  EMalformedElement();
};

// The namespace URI of an element; empty for none.
std::string NamespaceOf(const xmlNode* node);

// The qualified name (prefix:local) or the local name equals `name`, compared
// case-sensitively; the namespace URI equals `ns` in any ASCII letter case.
bool Matches(const xmlNode* node, const std::string& name, const std::string& ns);

// The first child element of `parent` that matches; null when there is none
// (or no parent).
const xmlNode* FindChild(const xmlNode* parent, const std::string& name, const std::string& ns);

// The element's only text or CDATA child; empty for no child. Text nodes made
// of white space alone do not count. Anything else (a child element, several
// nodes, an entity reference) throws EMalformedElement.
std::string ElementText(const xmlNode* element);

// ElementText of an element whose text may have been kept beside the tree.
std::string KeptElementText(const xmlNode* element, const TKeptTexts& texts);

// The text without the white space a pretty-printing server puts around it.
std::string Trimmed(const std::string& text);

// The propstat elements of a multistatus response element (RFC 4918 14.22),
// in the response's own namespace.
std::vector<const xmlNode*> Propstats(const xmlNode* response);

// A property of a resource: from its first propstat unless that one fails,
// else from the first propstat with status 200 that holds it (RFC 4918 gives
// propstat elements no order). Null when no usable propstat holds it.
const xmlNode* FindProperty(const std::vector<const xmlNode*>& propstats, const char* name,
                            const char* ns);

}  // namespace CalDAV
