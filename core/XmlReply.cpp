// Reading XML replies safely with libxml2, and looking up their elements.
#include "XmlReply.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace CalDAV {

namespace {

// Lets the unique_ptr free the parser context with xmlFreeParserCtxt on every path out of
// ParseXmlReply, including the throws that follow the parse.
struct TContextDeleter {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

const char* Text(const xmlChar* text) {
  return reinterpret_cast<const char*>(text);
}

// The text of line `number` (counted from 1) and what follows it.
std::string FromLine(const std::string& text, int number) {
  size_t start = 0;
  for (int line = 1; line < number; ++line) {
    start = text.find('\n', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  // Up to four bytes per UTF-8 character are kept, so at least kShownLineCharacters characters
  // remain for ThrowNotWellFormed to cut.
  return text.substr(start, 4 * kShownLineCharacters);
}

// ParseXmlReply points the context's _private at its TXmlError before parsing, so each structured
// error libxml2 reports reaches Take.
void CollectError(void* context, xmlErrorPtr error) {
  static_cast<TXmlError*>(static_cast<xmlParserCtxt*>(context)->_private)->Take(error);
}

}  // namespace

// For a status line such as "HTTP/1.1 404 Not Found", atoi on the text after the first space gives
// 404. No status child gives nullopt, and a line without a space gives 0.
std::optional<int> StatusOf(const xmlNode* element) {
  const xmlNode* status = FindChild(element, "status", NamespaceOf(element));
  if (!status) return std::nullopt;
  const std::string line = ElementText(status);
  const size_t space = line.find(' ');
  if (space == std::string::npos) return 0;
  return std::atoi(line.c_str() + space + 1);
}

// Keeps only the first error of level XML_ERR_ERROR or above. Warnings and later errors return
// false, so the caller can tell whether this one was recorded.
bool TXmlError::Take(const xmlError* error) {
  if (Seen || error->level < XML_ERR_ERROR) return false;
  Seen = true;
  Line = error->line;
  Message = error->message ? error->message : "XML parse error";
  while (!Message.empty() && (Message.back() == '\n' || Message.back() == ' ')) Message.pop_back();
  return true;
}

void ThrowNotWellFormed(const std::string& reason, int line, const std::string& lineText) {
  std::string shown = lineText.substr(0, lineText.find('\n'));
  if (!shown.empty() && shown.back() == '\r') shown.pop_back();
  // Cut after kShownLineCharacters UTF-8 characters, never inside one.
  size_t characters = 0;
  // Continuation bytes (10xxxxxx) are skipped, so only lead bytes are counted. At the lead byte of
  // character kShownLineCharacters + 1, the string is cut just before it.
  for (size_t i = 0; i < shown.size(); ++i) {
    if ((static_cast<unsigned char>(shown[i]) & 0xC0) == 0x80) continue;
    if (characters++ == kShownLineCharacters) {
      shown.resize(i);
      break;
    }
  }
  throw EDOMParseError(reason + "\r\nLine: " + std::to_string(line) + "\r\n" + shown);
}

TXmlDoc ParseXmlReply(const std::string& reply) {
  // xmlCtxtReadMemory takes an int length, so this check has to come before the cast below.
  if (reply.size() > INT_MAX) ThrowNotWellFormed("The reply is too large", 1, reply);
  std::unique_ptr<xmlParserCtxt, TContextDeleter> context(xmlNewParserCtxt());
  if (!context) throw std::bad_alloc();
  TXmlError error;
  // CollectError finds this TXmlError through _private. The serror callback replaces libxml2's own
  // error printing.
  context->_private = &error;
  context->sax->serror = &CollectError;
  // No network and no external entities or DTDs; XML_PARSE_HUGE stays off so
  // that libxml2 keeps its limits on entity expansion and depth.
  TXmlDoc doc(xmlCtxtReadMemory(context.get(), reply.data(), static_cast<int>(reply.size()),
                                nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  // A recorded error is shown with its own line number and the reply's text from that line on.
  if (error.Seen) ThrowNotWellFormed(error.Message, error.Line, FromLine(reply, error.Line));
  if (!doc || !context->wellFormed || !context->nsWellFormed)
    ThrowNotWellFormed("XML parse error", 1, reply);
  return doc;
}

EMalformedElement::EMalformedElement()
    : ECalDAVError("Element does not contain a single text node") {}

std::string NamespaceOf(const xmlNode* node) {
  return node->ns ? Text(node->ns->href) : "";
}

// Namespaces compare without regard to case. The name may be the bare local name or prefix:local,
// so "D:href" matches an href element whose prefix is D.
bool Matches(const xmlNode* node, const std::string& name, const std::string& ns) {
  if (node->type != XML_ELEMENT_NODE || strcasecmp(NamespaceOf(node).c_str(), ns.c_str()) != 0)
    return false;
  if (name == Text(node->name)) return true;
  return node->ns && node->ns->prefix &&
         name == std::string(Text(node->ns->prefix)) + ":" + Text(node->name);
}

// A null parent gives null, so calls can be chained on a possibly missing element, as FindProperty
// does.
const xmlNode* FindChild(const xmlNode* parent, const std::string& name, const std::string& ns) {
  if (!parent) return nullptr;
  for (const xmlNode* child = parent->children; child; child = child->next)
    if (Matches(child, name, ns)) return child;
  return nullptr;
}

// Blank text children are ignored. A second non-blank child, or a single child that is neither
// text nor CDATA, throws. The text is returned untrimmed.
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

bool IsBlankText(const xmlNode* node) {
  // Text with empty content also counts as blank, since the loop finds no other character.
  if (node->type != XML_TEXT_NODE || !node->content) return false;
  for (const xmlChar* c = node->content; *c; ++c)
    if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') return false;
  return true;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  // For "  ab \n", first is 2 and last is 3, giving "ab".
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<const xmlNode*> Propstats(const xmlNode* response) {
  const std::string ns = NamespaceOf(response);
  std::vector<const xmlNode*> propstats;
  for (const xmlNode* child = response->children; child; child = child->next)
    if (Matches(child, "propstat", ns)) propstats.push_back(child);
  return propstats;
}

const xmlNode* FindProperty(const std::vector<const xmlNode*>& propstats, const char* name,
                            const char* ns) {
  for (size_t i = 0; i < propstats.size(); ++i) {
    const auto status = StatusOf(propstats[i]);
    // The first propstat is used with no status or any 2xx status, while later ones need exactly
    // 200. For statuses 404 and then 200, only the second propstat is searched.
    const bool usable = i == 0 ? !status || (*status >= 200 && *status < 300) : status == 200;
    if (!usable) continue;
    const xmlNode* prop = FindChild(propstats[i], "prop", NamespaceOf(propstats[i]));
    if (const xmlNode* property = FindChild(prop, name, ns)) return property;
  }
  return nullptr;
}

}  // namespace CalDAV
