/*
 * Turns CalDAV PROPFIND replies into resource records as they stream in, and keeps display names
 * free of hidden characters. TPropfindReader feeds each received piece into a TXmlStream: the root
 * callback decides whether the reply is a DAV multistatus, and the child callback reads each
 * response element into a TDavResource. Read is called for successive pieces and Finish once at
 * the end; limits on total bytes and response count throw EIdConnectionError part way.
 * ReadPropfind runs a whole reply through the same path. The two request bodies name the
 * properties these replies are read for.
 */
#include "Propfind.h"

#include <algorithm>
#include <string_view>

#include "Failures.h"
#include "Url.h"
#include "XmlReply.h"
#include "XmlStream.h"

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
    // An href that ResolveURL gives no URL for is dropped.
    if (!url.empty()) urls.push_back(url);
  }
  return urls;
}

void ReadComponents(const xmlNode* set, TDavResource& resource) {
  if (!set) return;
  // Both flags are reset only when the property is present, then set again from the listed
  // components; with no set the resource keeps its defaults.
  resource.Events = resource.Tasks = false;
  for (const xmlNode* child = set->children; child; child = child->next) {
    if (!Matches(child, "comp", CalDAVNamespace)) continue;
    xmlChar* name = xmlGetProp(child, reinterpret_cast<const xmlChar*>("name"));
    if (!name) continue;
    const std::string component = reinterpret_cast<const char*>(name);
    // xmlGetProp hands back an allocated copy, which is freed once its text is taken.
    xmlFree(name);
    if (component == "VEVENT") resource.Events = true;
    if (component == "VTODO") resource.Tasks = true;
  }
}

bool ReadResource(const xmlNode* response, const std::string& requestURL, TDavResource& resource) {
  // The href is looked for in the response element's own namespace.
  const xmlNode* href = FindChild(response, "href", NamespaceOf(response));
  const auto propstats = Propstats(response);
  // False drops the response, as it has no address or no properties.
  if (!href || propstats.empty()) return false;
  resource.URL = ResolveURL(requestURL, Trimmed(ElementText(href)));
  if (resource.URL.empty()) return false;
  if (const xmlNode* type = FindProperty(propstats, "resourcetype", DAVNamespace)) {
    resource.Collection = FindChild(type, "collection", DAVNamespace) != nullptr;
    resource.Calendar = FindChild(type, "calendar", CalDAVNamespace) != nullptr;
  }
  if (const xmlNode* name = FindProperty(propstats, "displayname", DAVNamespace))
    resource.DisplayName = PlainName(ElementText(name));
  ReadComponents(FindProperty(propstats, "supported-calendar-component-set", CalDAVNamespace),
                 resource);
  const auto principal =
      Hrefs(FindProperty(propstats, "current-user-principal", DAVNamespace), requestURL);
  // Only the first principal href is kept.
  if (!principal.empty()) resource.CurrentUserPrincipal = principal.front();
  resource.CalendarHomes =
      Hrefs(FindProperty(propstats, "calendar-home-set", CalDAVNamespace), requestURL);
  resource.UserAddresses =
      HrefTexts(FindProperty(propstats, "calendar-user-address-set", CalDAVNamespace));
  return true;
}

// The code point of the UTF-8 sequence at `at`, and its length; a byte that
// starts no sequence reads as itself.
char32_t CodePointAt(const std::string& text, size_t at, size_t& length) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // Lead bytes below 0xC0 (ASCII and stray continuation bytes) are one byte long, C0 to DF two, E0
  // to EF three, and F0 and above four.
  length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // A sequence cut off by the end of the text reads as its lead byte alone.
  if (at + length > text.size()) length = 1;
  if (length == 1) return lead;
  // 0x7F >> length keeps the lead's payload bits: 0x1F, 0x0F and 0x07 for two, three and four
  // bytes. "é" is C3 A9: 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9. Continuation bytes are not
  // checked.
  char32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) code = (code << 6) | (byte(at + i) & 0x3F);
  return code;
}

// Characters that are invisible or turn the text around it: C0 and C1 controls,
// the bidi marks, embeddings, overrides and isolates, and the zero-width ones.
bool IsHidden(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x061C ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF;
}

}  // namespace

std::string PlainName(const std::string& utf8) {
  std::string plain;
  for (size_t at = 0, length = 1; at < utf8.size(); at += length) {
    const char32_t c = CodePointAt(utf8, at, length);
    // A hidden character becomes a space instead of vanishing, so the text on either side stays
    // apart; the result is trimmed.
    if (IsHidden(c))
      plain += ' ';
    else
      plain.append(utf8, at, length);
  }
  return Trimmed(plain);
}

struct TPropfindReader::TState {
  std::string RequestURL;
  std::vector<TDavResource> Resources;
  size_t Bytes = 0, Responses = 0;
  bool Listing = false, SeenContent = false;
  // A reply that is no XML fails at its end, as it may be the body of a redirect.
  bool NotXml = false;
  TXmlStream Stream;

  explicit TState(std::string requestURL)
      : RequestURL(std::move(requestURL)),
        Stream(
            nullptr, nullptr,
            [this](const xmlNode* root) { Listing = Matches(root, "multistatus", DAVNamespace); },
            [this](const xmlNode* child, bool overBudget) { Take(child, overBudget); }) {}

  void Take(const xmlNode* child, bool overBudget) {
    if (!Listing || !Matches(child, "response", DAVNamespace)) return;
    // Responses are counted before the budget test, so ones past the budget still count towards
    // the limit.
    if (++Responses > kMostPropfindResponses) TooLarge();
    if (overBudget) return;
    TDavResource resource;
    try {
      // A malformed response costs only its own resource; the rest of the reply is still read.
      if (ReadResource(child, RequestURL, resource)) Resources.push_back(std::move(resource));
    } catch (const EMalformedElement&) {
      // A resource the reply does not describe plainly is not offered.
    }
  }

  [[noreturn]] static void TooLarge() {
    throw EIdConnectionError(
        "The server's answer to the calendar search is too large. Check that the address points "
        "to a calendar server.\r\nA reply may hold " +
        std::to_string(kLargestPropfindReply >> 20) + " MB and " +
        std::to_string(kMostPropfindResponses) + " resources.");
  }
};

TPropfindReader::TPropfindReader(std::string requestURL)
    : F(std::make_unique<TState>(std::move(requestURL))) {}

TPropfindReader::~TPropfindReader() = default;

void TPropfindReader::Read(const char* data, size_t size) {
  F->Bytes += size;
  // The total over all pieces is checked before this piece is parsed.
  if (F->Bytes > kLargestPropfindReply) F->TooLarge();
  std::string_view piece(data, size);
  if (!F->SeenContent) {
    // Leading whitespace is skipped across pieces; a reply of nothing else leaves SeenContent
    // false and Finish returns an empty list.
    const size_t first = piece.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return;
    F->SeenContent = true;
    piece.remove_prefix(first);
    // RFC 1952 2.3.1: the gzip magic number, on a reply that was not asked to be compressed.
    if (piece.substr(0, 2) == "\x1f\x8b")
      throw EIdConnectionError(
          "The server's answer to the calendar search is gzip-compressed, which the client did "
          "not ask for. Check the server's settings.");
  }
  if (F->NotXml) return;
  try {
    F->Stream.Read(piece.data(), piece.size());
  } catch (const EDOMParseError&) {
    // The failure is not thrown here; feeding stops, and Finish raises it again.
    F->NotXml = true;
  }
}

std::vector<TDavResource> TPropfindReader::Finish() {
  if (!F->SeenContent) return {};
  if (F->NotXml) F->Stream.Finish();  // throws the parse failure again
  F->Stream.Finish();
  // A root other than DAV multistatus yields no resources.
  return F->Listing ? std::move(F->Resources) : std::vector<TDavResource>{};
}

std::vector<TDavResource> ReadPropfind(const std::string& reply, const std::string& requestURL) {
  TPropfindReader reader(requestURL);
  // Pieces of 64 KiB send a whole reply through the same limits as a streamed one.
  constexpr size_t kPiece = 64 << 10;
  for (size_t at = 0; at < reply.size(); at += kPiece)
    reader.Read(reply.data() + at, std::min(kPiece, reply.size() - at));
  return reader.Finish();
}

}  // namespace CalDAV
