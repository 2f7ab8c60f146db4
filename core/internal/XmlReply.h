// Reading XML replies of a WebDAV server safely, and the element lookups that
// the multistatus readers share.
#pragma once

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <memory>
#include <optional>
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

// The first error a parse reports at error level or above.
struct TXmlError {
  bool Seen = false;
  int Line = 0;
  std::string Message;  // without its final line break
  // Takes `error` when it is that first one; false when it is not.
  bool Take(const xmlError* error);
};

// How many characters of the failing line a parse failure shows.
inline constexpr size_t kShownLineCharacters = 40;

// Throws EDOMParseError: the reason, "Line: n", and the start of the line's
// text (`lineText` may run past the line's end).
[[noreturn]] void ThrowNotWellFormed(const std::string& reason, int line,
                                     const std::string& lineText);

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

// A text node made of white space alone.
bool IsBlankText(const xmlNode* node);

// The text without the white space a pretty-printing server puts around it.
std::string Trimmed(const std::string& text);

// The status code of a propstat or a response ("HTTP/1.1 200 OK" gives 200),
// when it has a status element; 0 for one that cannot be read.
std::optional<int> StatusOf(const xmlNode* element);

// The propstat elements of a multistatus response element (RFC 4918 14.22),
// in the response's own namespace.
std::vector<const xmlNode*> Propstats(const xmlNode* response);

// A property of a resource: from its first propstat unless that one fails,
// else from the first propstat with status 200 that holds it (RFC 4918 gives
// propstat elements no order). Null when no usable propstat holds it.
const xmlNode* FindProperty(const std::vector<const xmlNode*>& propstats, const char* name,
                            const char* ns);

}  // namespace CalDAV
