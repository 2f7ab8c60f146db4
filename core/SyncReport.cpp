// The bodies of the refresh requests and the reading of their replies.
#include "SyncReport.h"

#include "HeaderText.h"
#include "XmlReply.h"
#include "XmlStream.h"

namespace CalDAV {

namespace {

const char* const DAV = DAVNamespace;
const char* const CalendarServerNamespace = "http://calendarserver.org/ns/";
// Thrown by both readers' Finish when the reply's root is not DAV:multistatus.
const char* const NotAListing =
    "The server's reply is not a calendar listing; check that the address points to a calendar.";

// Text that goes between tags.
std::string XmlEscaped(const std::string& text) {
  // Only &, < and > are replaced: "a<b&c" becomes "a&lt;b&amp;c".
  std::string out;
  for (const char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// An element anywhere below `parent`.
bool HoldsElement(const xmlNode* parent, const char* name, const char* ns) {
  // Searches depth first through every descendant; a null parent finds nothing, so a missing
  // supported-report-set gives false.
  for (const xmlNode* child = parent ? parent->children : nullptr; child; child = child->next)
    if (Matches(child, name, ns) || HoldsElement(child, name, ns)) return true;
  return false;
}

std::string PropertyText(const std::vector<const xmlNode*>& propstats, const char* name,
                         const char* ns) {
  const xmlNode* property = FindProperty(propstats, name, ns);
  try {
    // Empty both when the property is missing and when its content is malformed.
    return property ? Trimmed(ElementText(property)) : std::string();
  } catch (const EMalformedElement&) {
    return {};
  }
}

}  // namespace

// Asks for the three marks TCollectionMarksReader reads: the CTag, the sync token and the
// supported reports.
const char* const CollectionMarksPropfind =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
    "<D:propfind xmlns:D=\"DAV:\" xmlns:CS=\"http://calendarserver.org/ns/\">\r\n"
    "  <D:prop>\r\n"
    "    <CS:getctag/>\r\n"
    "    <D:sync-token/>\r\n"
    "    <D:supported-report-set/>\r\n"
    "  </D:prop>\r\n"
    "</D:propfind>";

// The callbacks set Multistatus from the root and fill Marks from the first DAV:response that has
// propstats, taken as the collection's own; Read then makes every later response ignored.
struct TCollectionMarksReader::TState {
  TCopyMarks Marks;
  bool Multistatus = false, Read = false;
  TXmlStream Stream;

  TState()
      : Stream(
            nullptr, nullptr,
            [this](const xmlNode* root) { Multistatus = Matches(root, "multistatus", DAV); },
            [this](const xmlNode* child, bool overBudget) {
              if (!Multistatus || Read || !Matches(child, "response", DAV)) return;
              // A response too large to describe a collection tells nothing of it.
              if (overBudget) {
                Read = true;
                return;
              }
              const auto propstats = Propstats(child);
              // Read stays false here, so a later response can still give the marks.
              if (propstats.empty()) return;
              Marks.CTag = PropertyText(propstats, "getctag", CalendarServerNamespace);
              Marks.SyncToken = PropertyText(propstats, "sync-token", DAV);
              // True only when sync-collection appears somewhere under supported-report-set.
              Marks.SyncCollection = HoldsElement(
                  FindProperty(propstats, "supported-report-set", DAV), "sync-collection", DAV);
              Read = true;
            }) {}
};

// The state lives on the heap so its address stays fixed: the stream's callbacks capture its this
// pointer.
TCollectionMarksReader::TCollectionMarksReader() : F(std::make_unique<TState>()) {}

TCollectionMarksReader::~TCollectionMarksReader() = default;

void TCollectionMarksReader::Read(const char* data, size_t size) {
  F->Stream.Read(data, size);
}

// Called once after the last Read; a multistatus with no usable response gives empty marks rather
// than an error.
TCopyMarks TCollectionMarksReader::Finish() {
  F->Stream.Finish();
  if (!F->Multistatus) throw EDOMParseError(NotAListing);
  return F->Marks;
}

TCopyMarks ReadCollectionMarks(const std::string& reply) {
  TCollectionMarksReader reader;
  reader.Read(reply.data(), reply.size());
  return reader.Finish();
}

// The token is escaped as element text; sync-level 1 asks for the collection's immediate members
// only.
std::string SyncCollectionBody(const std::string& token) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
         "<D:sync-collection xmlns:D=\"DAV:\">\r\n"
         "  <D:sync-token>" +
         XmlEscaped(token) +
         "</D:sync-token>\r\n"
         "  <D:sync-level>1</D:sync-level>\r\n"
         "  <D:prop>\r\n"
         "    <D:getetag/>\r\n"
         "  </D:prop>\r\n"
         "</D:sync-collection>";
}

// Without data the query asks for entity tags alone; with it, also each member's last change and
// calendar data. The bare VCALENDAR comp-filter matches every calendar object.
std::string ListingQueryBody(bool withData) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
             "<C:calendar-query xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
             "  <D:prop>\r\n"
             "    <D:getetag/>\r\n") +
         (withData ? "    <D:getlastmodified/>\r\n"
                     "    <C:calendar-data/>\r\n"
                   : "") +
         "  </D:prop>\r\n"
         "  <C:filter>\r\n"
         "    <C:comp-filter name=\"VCALENDAR\"/>\r\n"
         "  </C:filter>\r\n"
         "</C:calendar-query>";
}

// Each href is escaped and gets its own element; an empty list gives a multiget naming no
// resource.
std::string MultigetBody(const std::vector<std::string>& hrefs) {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
      "<C:calendar-multiget xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
      "  <D:prop>\r\n"
      "    <D:getetag/>\r\n"
      "    <D:getlastmodified/>\r\n"
      "    <C:calendar-data/>\r\n"
      "  </D:prop>\r\n";
  for (const std::string& href : hrefs) body += "  <D:href>" + XmlEscaped(href) + "</D:href>\r\n";
  return body + "</C:calendar-multiget>";
}

bool NamesPrecondition(const std::string& body, const char* name) {
  // A plain substring search: the element's namespace and prefix are not checked.
  return body.find(name) != std::string::npos;
}

// Members keeps only hrefs inside the collection. The stream callbacks record the root's name and
// whether it is a multistatus, and pass each child of a multistatus root to Take.
struct TMemberListingReader::TState {
  TMemberHrefs Members;
  TMemberListing Listing;
  bool Multistatus = false;
  std::string RootName;
  TXmlStream Stream;

  explicit TState(const std::string& collectionURL)
      : Members(collectionURL),
        Stream(
            "calendar-data", CalDAVNamespace,
            [this](const xmlNode* root) {
              RootName = reinterpret_cast<const char*>(root->name);
              Multistatus = Matches(root, "multistatus", DAV);
            },
            // A response too large to describe names no member.
            [this](const xmlNode* child, bool overBudget) {
              if (Multistatus && !overBudget) Take(child);
            }) {}

  // The function try block confines a malformed element to the child being read; members already
  // taken stay in the listing.
  void Take(const xmlNode* child) try {
    // A later sync-token element replaces an earlier one.
    if (Matches(child, "sync-token", DAV)) {
      Listing.SyncToken = Trimmed(ElementText(child));
      return;
    }
    if (!Matches(child, "response", DAV)) return;
    const auto status = StatusOf(child);
    // RFC 6578 3.6: the collection's own 507 says that the reply stops short.
    if (status == 507) Listing.Truncated = true;
    const xmlNode* href = FindChild(child, "href", DAV);
    if (!href) return;
    // A 404 status marks the member as removed from the collection.
    TListedMember member{Trimmed(ElementText(href)), {}, status == 404};
    // Hrefs and tags go into later requests: nothing may end a line there.
    if (!IsHeaderSafe(member.Href) || !Members.Contains(member.Href)) return;
    // A removed member keeps an empty tag; a present one without propstats is not listed.
    if (!member.Gone) {
      const auto propstats = Propstats(child);
      if (propstats.empty()) return;
      member.ETag = PropertyText(propstats, "getetag", DAV);
      // A tag that fails IsHeaderSafe is cleared while the member stays listed, so it cannot be
      // matched as unchanged.
      if (!IsHeaderSafe(member.ETag)) member.ETag.clear();
    }
    Listing.Members.push_back(std::move(member));
  } catch (const EMalformedElement&) {
    // A response that cannot be read names nothing.
  }
};

TMemberListingReader::TMemberListingReader(const std::string& collectionURL)
    : F(std::make_unique<TState>(collectionURL)) {}

TMemberListingReader::~TMemberListingReader() = default;

void TMemberListingReader::Read(const char* data, size_t size) {
  F->Stream.Read(data, size);
}

TMemberListing TMemberListingReader::Finish() {
  F->Stream.Finish();
  if (!F->Multistatus) throw EDOMParseError(NotAListing);
  return std::move(F->Listing);
}

}  // namespace CalDAV
