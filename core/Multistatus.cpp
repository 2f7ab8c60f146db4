// Reading a calendar-query's multistatus reply: one record per resource, and a
// resource that cannot be read (oversized, badly encoded, malformed) only
// named, so that the others still load.
#include "Multistatus.h"

#include <strings.h>

#include "HeaderText.h"
#include "HttpDate.h"
#include "XmlReply.h"

namespace CalDAV {

namespace {

const char* const DAV = DAVNamespace;
const char* const NoCalendarData = "The resource has no calendar data";
const char* const NotUTF8 = "The resource's text is not valid UTF-8";
// U+FDD0, a noncharacter, stands in for each byte of the reply that is not
// UTF-8, so the parser reads on and the resource holding it can be named.
const char* const BadByteMark = "\xEF\xB7\x90";
const char* const NotAListing =
    "The server's reply is not a calendar listing; check that the address points to a calendar.";

TMultistatusResource ReadResource(const xmlNode* response, const TKeptTexts& texts) {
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
    // The tag goes into the If-Match line of the next store: one with a control
    // character could add header lines there, so it is dropped.
    if (!IsHeaderSafe(resource.ETag)) resource.ETag.clear();
    if (const xmlNode* data = FindProperty(propstats, "calendar-data", CalDAVNamespace))
      resource.CalendarData = KeptElementText(data, texts);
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
  const TXmlReply parsed =
      ParseXmlReplyKeeping(MarkedBadBytes(reply), "calendar-data", CalDAVNamespace);
  std::vector<TMultistatusResource> resources;
  const xmlNode* root = xmlDocGetRootElement(parsed.Doc.get());
  if (!root || !Matches(root, "multistatus", DAV))
    throw EDOMParseError(
        NotAListing + std::string("\r\nThe reply's root element is ") +
        (root ? "<" + std::string(reinterpret_cast<const char*>(root->name)) + ">." : "missing."));
  for (const xmlNode* child = root->children; child; child = child->next) {
    if (!FindChild(child, "propstat", DAV)) continue;  // no propstat: no resource
    resources.push_back(ReadResource(child, parsed.KeptTexts));
  }
  return resources;
}

}  // namespace CalDAV
