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

struct TContextDeleter {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

const char* Text(const xmlChar* text) {
  return reinterpret_cast<const char*>(text);
}

bool IsBlankText(const xmlNode* node) {
  if (node->type != XML_TEXT_NODE || !node->content) return false;
  for (const xmlChar* c = node->content; *c; ++c)
    if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') return false;
  return true;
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
// being printed) and the texts kept beside the tree.
struct TParseState {
  const char* KeptName = nullptr;
  const char* KeptNamespace = nullptr;
  TKeptTexts KeptTexts;
  bool Seen = false;
  int Line = 0;
  std::string Message;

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

  // Text inside a kept element goes beside the tree, any other text into it.
  static bool KeepBeside(void* context, const xmlChar* text, int length) {
    auto& self = Of(context);
    const xmlNode* node = static_cast<xmlParserCtxt*>(context)->node;
    if (!node || node->type != XML_ELEMENT_NODE || self.KeptName != std::string(Text(node->name)) ||
        strcasecmp(NamespaceOf(node).c_str(), self.KeptNamespace) != 0)
      return false;
    self.KeptTexts[node].append(Text(text), static_cast<size_t>(length));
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

TXmlReply Parse(const std::string& reply, TParseState state) {
  if (reply.size() > INT_MAX) FailParse(reply, "The reply is too large", 1);
  std::unique_ptr<xmlParserCtxt, TContextDeleter> context(xmlNewParserCtxt());
  if (!context) throw std::bad_alloc();
  context->_private = &state;
  context->sax->serror = &TParseState::Collect;
  if (state.KeptName) {
    context->sax->characters = &TParseState::OnCharacters;
    context->sax->cdataBlock = &TParseState::OnCData;
  }
  // No network and no external entities or DTDs; XML_PARSE_HUGE stays off so
  // that libxml2 keeps its limits on entity expansion and depth.
  TXmlDoc doc(xmlCtxtReadMemory(context.get(), reply.data(), static_cast<int>(reply.size()),
                                nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (state.Seen) FailParse(reply, state.Message, state.Line);
  if (!doc || !context->wellFormed || !context->nsWellFormed)
    FailParse(reply, "XML parse error", 1);
  return {std::move(doc), std::move(state.KeptTexts)};
}

}  // namespace

TXmlDoc ParseXmlReply(const std::string& reply) {
  return Parse(reply, {}).Doc;
}

TXmlReply ParseXmlReplyKeeping(const std::string& reply, const char* name, const char* ns) {
  TParseState state;
  state.KeptName = name;
  state.KeptNamespace = ns;
  return Parse(SplitLongCData(reply), std::move(state));
}

EMalformedElement::EMalformedElement()
    : ECalDAVError("Element does not contain a single text node") {}

std::string NamespaceOf(const xmlNode* node) {
  return node->ns ? Text(node->ns->href) : "";
}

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

std::string KeptElementText(const xmlNode* element, const TKeptTexts& texts) {
  const auto text = texts.find(element);
  if (text == texts.end() || Trimmed(text->second).empty()) return ElementText(element);
  for (const xmlNode* child = element->children; child; child = child->next)
    if (!IsBlankText(child)) throw EMalformedElement();
  return text->second;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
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
    const bool usable = i == 0 ? !status || (*status >= 200 && *status < 300) : status == 200;
    if (!usable) continue;
    const xmlNode* prop = FindChild(propstats[i], "prop", NamespaceOf(propstats[i]));
    if (const xmlNode* property = FindChild(prop, name, ns)) return property;
  }
  return nullptr;
}

}  // namespace CalDAV
