#include "Multistatus.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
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
const char* const NotUTF8 = "The resource's text is not valid UTF-8";
// U+FDD0, a noncharacter, stands in for each byte of the reply that is not
// UTF-8, so the parser reads on and the resource holding it can be named.
const char* const BadByteMark = "\xEF\xB7\x90";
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

// Calendar data kept beside the tree: libxml2 caps a text node at 10 MB unless
// XML_PARSE_HUGE lifts its limits for the whole document, entities included.
using TCalendarTexts = std::map<const xmlNode*, std::string>;

// The calendar-data element's text, with the same rules as ElementText.
std::string CalendarText(const xmlNode* element, const TCalendarTexts& texts) {
  const auto text = texts.find(element);
  if (text == texts.end() || Trimmed(text->second).empty()) return ElementText(element);
  for (const xmlNode* child = element->children; child; child = child->next)
    if (!IsBlankText(child)) throw EMalformedElement();
  return text->second;
}

TMultistatusResource ReadResource(const xmlNode* response, const TCalendarTexts& texts) {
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
      resource.CalendarData = CalendarText(data, texts);
    if (resource.CalendarData.empty()) resource.Problem = NoCalendarData;
    for (const std::string* text : {&resource.Href, &resource.ETag, &resource.CalendarData})
      if (text->find(BadByteMark) != std::string::npos) resource.Problem = NotUTF8;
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

// What the parser callbacks fill in: the first error it reports (kept from
// being printed) and the calendar data.
struct TParseState {
  bool Seen = false;
  int Line = 0;
  std::string Message;
  TCalendarTexts CalendarTexts;

  static TParseState& Of(void* context) {
    return *static_cast<TParseState*>(static_cast<xmlParserCtxt*>(context)->_private);
  }

  static void Collect(void* userData, xmlErrorPtr error) {
    auto& self = Of(userData);
    if (self.Seen || error->level < XML_ERR_ERROR) return;
    self.Seen = true;
    self.Line = error->line;
    self.Message = error->message ? error->message : "XML parse error";
    while (!self.Message.empty() && (self.Message.back() == '\n' || self.Message.back() == ' '))
      self.Message.pop_back();
  }

  // Text inside a calendar-data element goes beside the tree, any other text into it.
  static bool KeepBeside(void* context, const xmlChar* text, int length) {
    const xmlNode* node = static_cast<xmlParserCtxt*>(context)->node;
    if (!node || !Matches(node, Text(node->name), CalDAVNamespace) ||
        std::string(Text(node->name)) != "calendar-data")
      return false;
    Of(context).CalendarTexts[node].append(Text(text), static_cast<size_t>(length));
    return true;
  }
  static void OnCharacters(void* context, const xmlChar* text, int length) {
    if (!KeepBeside(context, text, length)) xmlSAX2Characters(context, text, length);
  }
  static void OnCData(void* context, const xmlChar* text, int length) {
    if (!KeepBeside(context, text, length)) xmlSAX2CDataBlock(context, text, length);
  }
};

[[noreturn]] void FailParse(const std::string& reply, const std::string& reason, int line) {
  char text[512];
  std::snprintf(text, sizeof text, "%s%s%s: %d%s%s", reason.c_str(), "\r\n", "Line", line, "\r\n",
                LineStart(reply, line, 40).c_str());
  throw EDOMParseError(text);
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 (RFC 3629 4).
size_t UTF8SequenceLength(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  const unsigned char second = byte(at + 1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
    return 0;  // overlong, surrogate or beyond U+10FFFF
  return length;
}

// The reply with each byte that is not UTF-8 replaced by the mark; a reply that
// declares another encoding is left to the parser.
std::string MarkedBadBytes(const std::string& reply) {
  if (reply.rfind("<?xml", 0) == 0) {
    const std::string declaration = reply.substr(0, reply.find("?>"));
    const size_t encoding = declaration.find("encoding");
    if (encoding != std::string::npos) {
      const size_t value = declaration.find_first_of("\"'", encoding);
      if (value == std::string::npos ||
          strncasecmp(declaration.c_str() + value + 1, "utf-8", 5) != 0)
        return reply;
    }
  }
  size_t at = 0;
  while (at < reply.size() && UTF8SequenceLength(reply, at) > 0)
    at += UTF8SequenceLength(reply, at);
  if (at == reply.size()) return reply;
  std::string marked = reply.substr(0, at);
  while (at < reply.size()) {
    const size_t length = UTF8SequenceLength(reply, at);
    if (length == 0) {
      marked += BadByteMark;
      ++at;
    } else {
      marked.append(reply, at, length);
      at += length;
    }
  }
  return marked;
}

// The reply with every CDATA section longer than the parser takes in one piece
// (10 MB without XML_PARSE_HUGE) cut into adjacent sections, which read as the
// same text; the cuts fall between characters.
std::string SplitLongCData(const std::string& reply) {
  constexpr size_t kPiece = 8 << 20;
  static const std::string Open = "<![CDATA[", Close = "]]>", Cut = "]]><![CDATA[";
  if (reply.size() <= kPiece) return reply;
  std::string result;
  size_t copied = 0;
  for (size_t open = reply.find(Open); open != std::string::npos; open = reply.find(Open, copied)) {
    const size_t start = open + Open.size();
    const size_t end = reply.find(Close, start);
    if (end == std::string::npos) break;  // the parser reports the open section
    result.append(reply, copied, start - copied);
    for (size_t at = start; at < end;) {
      size_t next = std::min(at + kPiece, end);
      while (next < end && (static_cast<unsigned char>(reply[next]) & 0xC0) == 0x80) ++next;
      result.append(reply, at, next - at);
      if (next < end) result += Cut;
      at = next;
    }
    copied = end;
  }
  if (copied == 0) return reply;
  result.append(reply, copied, std::string::npos);
  return result;
}

struct TParsedReply {
  std::unique_ptr<xmlDoc, TDocDeleter> Doc;
  TCalendarTexts CalendarTexts;
};

TParsedReply ParseReply(const std::string& reply) {
  if (reply.size() > INT_MAX) FailParse(reply, "The reply is too large", 1);
  std::unique_ptr<xmlParserCtxt, TContextDeleter> context(xmlNewParserCtxt());
  if (!context) throw std::bad_alloc();
  TParseState state;
  context->_private = &state;
  context->sax->serror = &TParseState::Collect;
  context->sax->characters = &TParseState::OnCharacters;
  context->sax->cdataBlock = &TParseState::OnCData;
  // No network and no external entities or DTDs; XML_PARSE_HUGE stays off so
  // that libxml2 keeps its limits on entity expansion and depth.
  std::unique_ptr<xmlDoc, TDocDeleter> doc(
      xmlCtxtReadMemory(context.get(), reply.data(), static_cast<int>(reply.size()), nullptr,
                        nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (state.Seen) FailParse(reply, state.Message, state.Line);
  if (!doc || !context->wellFormed || !context->nsWellFormed)
    FailParse(reply, "XML parse error", 1);
  return {std::move(doc), std::move(state.CalendarTexts)};
}

}  // namespace

std::vector<TMultistatusResource> ReadMultistatus(const std::string& reply) {
  // A login page or an empty 2xx is no listing: taking it for one would empty the lists.
  if (reply.find_first_not_of(" \t\r\n") == std::string::npos)
    throw EDOMParseError(NotAListing + std::string("\r\nThe reply is empty."));
  // RFC 1952 2.3.1: the gzip magic number. The client asks for no compression,
  // so such a body would otherwise read as a puzzling XML error.
  if (reply.size() >= 2 && reply[0] == '\x1f' && reply[1] == '\x8b')
    throw EDOMParseError(NotAListing +
                         std::string("\r\nThe reply is gzip-compressed, which was not asked for."));
  const std::string marked = SplitLongCData(MarkedBadBytes(reply));
  const TParsedReply parsed = ParseReply(marked);
  const auto& doc = parsed.Doc;
  std::vector<TMultistatusResource> resources;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root || !Matches(root, "multistatus", DAV))
    throw EDOMParseError(NotAListing + std::string("\r\nThe reply's root element is ") +
                         (root ? "<" + std::string(Text(root->name)) + ">." : "missing."));
  for (const xmlNode* child = root->children; child; child = child->next) {
    if (!FindChild(child, "propstat", DAV)) continue;  // no propstat: no resource
    resources.push_back(ReadResource(child, parsed.CalendarTexts));
  }
  return resources;
}

}  // namespace CalDAV
