// Reading a calendar-query's multistatus reply while it arrives: one record per
// resource, and a resource that cannot be read (oversized, badly encoded,
// malformed) only named, so that the others still load.
#include "Multistatus.h"

#include <strings.h>

#include <algorithm>

#include "HeaderText.h"
#include "HttpDate.h"
#include "ReplyInput.h"
#include "XmlReply.h"
#include "XmlStream.h"

namespace CalDAV {

namespace {

const char* const DAV = DAVNamespace;
const char* const NoCalendarData = "The resource has no calendar data";
const char* const NotUTF8 = "The resource's text is not valid UTF-8";
const char* const NotAListing =
    "The server's reply is not a calendar listing; check that the address points to a calendar.";
// Pieces a reply held whole is read in, as a transfer hands them on.
constexpr size_t kPieceSize = 64 << 10;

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
      resource.ETag = CleanETag(ElementText(etag));
    if (const xmlNode* data = FindProperty(propstats, "calendar-data", CalDAVNamespace))
      resource.CalendarData = TXmlStream::TakeKeptText(data);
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

// A response that outgrew the budget, named by its href when that came first.
TMultistatusResource OversizedResource(const xmlNode* response) {
  TMultistatusResource resource;
  try {
    if (const xmlNode* href = FindChild(response, "href", NamespaceOf(response)))
      resource.Href = Trimmed(ElementText(href));
  } catch (const EMalformedElement&) {
  }
  const TXmlBudget budget;
  resource.Problem = "The server's entry for the resource is too large: it holds more than " +
                     std::to_string(budget.Nodes) + " XML nodes or " +
                     std::to_string(budget.Bytes >> 20) + " MB beside its calendar data";
  return resource;
}

}  // namespace

struct TMultistatusReader::TState {
  TResourceHandler OnResource;
  TXmlStream Stream;
  // The reply's first bytes, until they tell its encoding.
  std::string Head;
  TReplyEncoding Encoding = TReplyEncoding::Undecided;
  TUTF8Input Input;
  TCDataCutter Cutter;
  bool SeenContent = false;
  std::string RootName;
  bool Listing = false;

  explicit TState(TResourceHandler onResource)
      : OnResource(std::move(onResource)),
        Stream(
            "calendar-data", CalDAVNamespace,
            [this](const xmlNode* root) {
              RootName = reinterpret_cast<const char*>(root->name);
              Listing = Matches(root, "multistatus", DAV);
            },
            [this](const xmlNode* child, bool overBudget) {
              if (!Listing) return;
              if (overBudget) {
                if (!Matches(child, "response", DAV)) return;
                TMultistatusResource resource = OversizedResource(child);
                return OnResource(resource);
              }
              // A response without a propstat in "DAV:" names no resource.
              if (!FindChild(child, "propstat", DAV)) return;
              TMultistatusResource resource = ReadResource(child);
              OnResource(resource);
            }) {}

  // Passes the head on once it tells the encoding; false while it does not.
  bool PassHead(bool last) {
    Encoding = DetectReplyEncoding(Head, last);
    if (Encoding == TReplyEncoding::Undecided) return false;
    const std::string head = std::move(Head);
    Head.clear();
    Pass(head, last);
    return true;
  }

  // A reply in UTF-8 is made ready first; one in an encoding the cut would
  // spoil goes to the parser as it came, which decodes it or fails it.
  void Pass(std::string_view piece, bool last) {
    const auto read = [this](std::string_view part) { Stream.Read(part.data(), part.size()); };
    if (Encoding == TReplyEncoding::Other) return read(piece);
    Cutter.Pass(Encoding == TReplyEncoding::UTF8 ? Input.Ready(piece, last) : piece, read, last);
  }
};

TMultistatusReader::TMultistatusReader(TResourceHandler onResource)
    : F(std::make_unique<TState>(std::move(onResource))) {}

TMultistatusReader::~TMultistatusReader() = default;

void TMultistatusReader::Read(const char* data, size_t size) {
  const std::string_view piece(data, size);
  if (!F->SeenContent) F->SeenContent = piece.find_first_not_of(" \t\r\n") != std::string::npos;
  if (F->Encoding != TReplyEncoding::Undecided) {
    F->Pass(piece, false);
    return;
  }
  F->Head.append(piece);
  // RFC 1952 2.3.1: the gzip magic number. A body the HTTP client did not
  // decode would otherwise read as a puzzling XML error.
  if (F->Head.size() >= 2 && F->Head[0] == '\x1f' && F->Head[1] == '\x8b')
    throw EDOMParseError(NotAListing +
                         std::string("\r\nThe reply is still gzip-compressed: the server "
                                     "compressed it without saying so, or unasked."));
  F->PassHead(false);
}

void TMultistatusReader::Finish() {
  // A login page or an empty 2xx is no listing: taking it for one would empty the lists.
  if (!F->SeenContent) throw EDOMParseError(NotAListing + std::string("\r\nThe reply is empty."));
  if (F->Encoding != TReplyEncoding::Undecided)
    F->Pass({}, true);
  else
    F->PassHead(true);
  F->Stream.Finish();
  if (!F->Listing)
    throw EDOMParseError(NotAListing + std::string("\r\nThe reply's root element is ") +
                         (F->RootName.empty() ? "missing." : "<" + F->RootName + ">."));
}

std::vector<TMultistatusResource> ReadMultistatus(const std::string& reply) {
  std::vector<TMultistatusResource> resources;
  TMultistatusReader reader(
      [&resources](TMultistatusResource& resource) { resources.push_back(std::move(resource)); });
  ReadInPieces(reply, reader);
  return resources;
}

void ReadInPieces(const std::string& reply, TMultistatusReader& reader) {
  for (size_t at = 0; at < reply.size(); at += kPieceSize)
    reader.Read(reply.data() + at, std::min(kPieceSize, reply.size() - at));
  reader.Finish();
}

}  // namespace CalDAV
