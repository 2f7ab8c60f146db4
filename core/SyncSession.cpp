// One refresh of the local copy: sync-collection where the collection offers
// it (RFC 6578), else its CTag and the members' entity tags; the changed
// members come in calendar-multiget batches (RFC 4791 7.9).
#include "SyncSession.h"

#include <algorithm>
#include <map>
#include <set>

#include "Collection.h"
#include "ContentLine.h"
#include "Failures.h"
#include "HeaderText.h"
#include "ItemKind.h"
#include "Multistatus.h"
#include "SyncReport.h"
#include "Transfer.h"
#include "Url.h"
#include "WebDAV.h"

namespace CalDAV {

namespace {

const char* const XmlContentType = "Content-Type: application/xml; charset=\"utf-8\"";

bool IsGone(int32_t code) {
  return code == 404 || code == 410;
}

// The component the text is built around, as far as a glance tells.
template <class TItem>
bool TryAs(TCDCalendar* calendar, TCopyResource& resource, TCDLoaded<TItem>& list,
           const char* component, TCopyKind kind) {
  auto item = std::make_unique<TItem>(calendar, TCDItem::TEmpty{});
  item->Parse(resource.Text);
  if (!HoldsComponent(*item, component)) return false;
  item->FHref = resource.Href;
  item->FETag = resource.ETag;
  item->FStoredLines = item->FLines;
  resource.Kind = kind;
  list.Items.push_back(std::move(item));
  return true;
}

// Parses the resource into the list its component belongs to; false when it
// holds neither an event nor a task.
bool AddItem(TCDCalendar* calendar, TCopyResource& resource, TCDSyncFetched& into) {
  const bool event = resource.Text.find("BEGIN:VEVENT") != std::string::npos;
  const bool task = resource.Text.find("BEGIN:VTODO") != std::string::npos;
  if (event && TryAs(calendar, resource, into.Events, "VEVENT", TCopyKind::Event)) return true;
  if (task && TryAs(calendar, resource, into.Tasks, "VTODO", TCopyKind::Task)) return true;
  // Names in another letter case: the parse tells.
  if (!event && !task)
    return TryAs(calendar, resource, into.Events, "VEVENT", TCopyKind::Event) ||
           TryAs(calendar, resource, into.Tasks, "VTODO", TCopyKind::Task);
  return false;
}

}  // namespace

TSyncSession::TSyncSession(TCDCalendar* calendar, TIdWebDAV& webDAV,
                           const std::string& collectionURL, TLocalCopy& copy,
                           TCDTransfer* transfer)
    : FCalendar(calendar), FWebDAV(webDAV), FURL(collectionURL), FCopy(copy), FTransfer(transfer) {}

TCDSyncFetched TSyncSession::Run(bool listsFromCopy, bool everything) {
  TCopyUpdate update;
  update.Refreshed = true;
  const TCopyMarks old = FCopy.Marks();
  const bool listed = FCopy.Listed() && !everything;
  try {
    if (!listed) throw TNeedsFullListing();
    try {
      if (!old.SyncCollection || old.SyncToken.empty()) throw TNoSyncReport();
      SyncChanges(update);
    } catch (const TNoSyncReport&) {
      CompareTags(update);
    }
  } catch (const TNeedsFullListing&) {
    update = {};
    update.Refreshed = true;
    FFetched.Events = {};
    FFetched.Tasks = {};
    FFetched.Gone.clear();
    ListInFull(update);
  }
  try {
    FCopy.Commit(update);
  } catch (const ECalDAVError& e) {
    // The lists still show the server's state; the next refresh asks again.
    FFetched.Result.Problems.push_back({{}, e.what()});
  }
  if (!FFetched.WholeLists && !listsFromCopy) {
    // The lists never held the copy: they come whole from it now.
    std::vector<TCopyResource> resources;
    TCDSyncFetched whole;
    whole.Result = std::move(FFetched.Result);
    whole.WholeLists = true;
    if (FCopy.ReadAll(resources)) AddCopyItems(FCalendar, resources, whole);
    FFetched = std::move(whole);
  }
  return std::move(FFetched);
}

TCopyMarks TSyncSession::ReadMarks() {
  ++FFetched.Result.Requests;
  const std::string body = CollectionMarksPropfind;
  try {
    TCollectionMarksReader reader;
    FWebDAV.StreamRequest("PROPFIND", FURL, &body,
                          [&reader](const char* data, size_t size) { reader.Read(data, size); }, {},
                          {"Depth: 0", XmlContentType});
    return reader.Finish();
  } catch (const EIdHTTPProtocolException& e) {
    if (e.ErrorCode() == 401) throw;
  } catch (const EDOMParseError&) {
  }
  // A collection that tells nothing of itself is listed in full each time.
  return {};
}

void TSyncSession::ListInFull(TCopyUpdate& update) {
  // The marks are read before the listing: a change made meanwhile is then
  // listed again next time rather than missed.
  update.Marks = ReadMarks();
  update.NewMarks = true;
  update.ReplaceAll = true;
  FFetched.WholeLists = true;
  FFetched.Result.FullListing = true;
  ++FFetched.Result.Requests;
  const TMemberHrefs members(FURL);
  int64_t read = 0;
  TMultistatusReader reader([&](TMultistatusResource& resource) {
    if (resource.Problem.empty() && !members.Contains(resource.Href))
      resource.Problem = "The href does not name a resource inside the calendar";
    if (!resource.Problem.empty())
      FFetched.Result.Problems.push_back({resource.Href, resource.Problem});
    else
      Take({resource.Href, resource.ETag, TCopyKind::Other, std::move(resource.CalendarData)},
           update);
    if (FTransfer) FTransfer->SetItemsRead(++read, 0);
  });
  FWebDAV.Report(FURL, ListingQueryBody(true), "application/xml; charset=\"utf-8\"",
                 [&reader](const char* data, size_t size) { reader.Read(data, size); });
  reader.Finish();
  std::set<std::string> listed;
  for (const TCopyResource& resource : update.Put) listed.insert(CopyKey(resource.Href));
  for (const auto& [key, entry] : FCopy.Entries())
    if (!listed.count(key)) ++FFetched.Result.Removed;
}

void TSyncSession::SyncChanges(TCopyUpdate& update) {
  std::string token = FCopy.Marks().SyncToken;
  // The last word on each member across the rounds.
  std::map<std::string, TListedMember> members;
  TMemberListing listing;
  for (int round = 1; round <= kMostRounds; ++round) {
    const std::string body = SyncCollectionBody(token);
    TMemberListingReader reader(FURL);
    ++FFetched.Result.Requests;
    try {
      // RFC 6578 3.2: Depth 0, with the changes of the members in the reply.
      FWebDAV.StreamRequest("REPORT", FURL, &body,
                            [&reader](const char* data, size_t size) { reader.Read(data, size); },
                            {}, {"Depth: 0", XmlContentType});
    } catch (const EIdHTTPProtocolException& refusal) {
      const int32_t code = refusal.ErrorCode();
      if (code == 401 || code < 400 || code >= 500) throw;
      // RFC 6578 3.2: a token the server no longer takes, said with the
      // precondition; a 403 without it refuses the report itself.
      if (code == 403 && !NamesPrecondition(refusal.ErrorMessage(), "valid-sync-token"))
        throw TNoSyncReport();
      throw TNeedsFullListing();
    }
    listing = reader.Finish();
    for (TListedMember& member : listing.Members) members[CopyKey(member.Href)] = std::move(member);
    if (!listing.SyncToken.empty()) token = listing.SyncToken;
    if (!listing.Truncated) break;
  }
  update.Marks = FCopy.Marks();
  update.Marks.SyncToken = token;
  update.NewMarks = true;
  std::vector<TListedMember> changed;
  for (auto& [key, member] : members) {
    if (member.Gone)
      Remove(member.Href, update);
    else
      changed.push_back(std::move(member));
  }
  FetchChanged(changed, update);
}

void TSyncSession::CompareTags(TCopyUpdate& update) {
  const TCopyMarks marks = ReadMarks();
  const TCopyMarks& old = FCopy.Marks();
  update.Marks = marks;
  update.NewMarks = true;
  // Either mark unchanged means nothing changed (a server may give both).
  if ((!marks.CTag.empty() && marks.CTag == old.CTag) ||
      (!marks.SyncToken.empty() && marks.SyncToken == old.SyncToken))
    return;
  TMemberListingReader reader(FURL);
  ++FFetched.Result.Requests;
  try {
    FWebDAV.Report(FURL, ListingQueryBody(false), "application/xml; charset=\"utf-8\"",
                   [&reader](const char* data, size_t size) { reader.Read(data, size); });
  } catch (const EIdHTTPProtocolException& refusal) {
    if (refusal.ErrorCode() == 401 || refusal.ErrorCode() >= 500) throw;
    throw TNeedsFullListing();
  }
  TMemberListing listing = reader.Finish();
  std::set<std::string> listed;
  for (const TListedMember& member : listing.Members) listed.insert(CopyKey(member.Href));
  for (const auto& [key, entry] : FCopy.Entries())
    if (!listed.count(key)) Remove(entry.Href, update);
  FetchChanged(listing.Members, update);
}

void TSyncSession::FetchChanged(const std::vector<TListedMember>& listed, TCopyUpdate& update) {
  // Resources whose entity tag is unchanged are never downloaded again; one
  // without a tag (weak ones included) cannot be told unchanged.
  std::vector<std::string> hrefs;
  for (const TListedMember& member : listed) {
    const TCopyEntry* entry = FCopy.Find(member.Href);
    if (member.Gone || (entry && !member.ETag.empty() && entry->ETag == member.ETag)) continue;
    hrefs.push_back(member.Href);
  }
  for (size_t at = 0; at < hrefs.size(); at += kMultigetBatch)
    Multiget({hrefs.begin() + static_cast<ptrdiff_t>(at),
              hrefs.begin() + static_cast<ptrdiff_t>(std::min(hrefs.size(), at + kMultigetBatch))},
             update);
}

void TSyncSession::Multiget(const std::vector<std::string>& hrefs, TCopyUpdate& update) {
  std::map<std::string, std::string> asked;  // by key: the href as the listing gave it
  for (const std::string& href : hrefs) asked[CopyKey(href)] = href;
  TMultistatusReader reader([&](TMultistatusResource& resource) {
    const auto found = asked.find(CopyKey(resource.Href));
    // A resource not asked for is no answer; the listing decides what exists.
    if (found == asked.end()) return;
    const std::string href = found->second;
    asked.erase(found);
    if (!resource.Problem.empty())
      FFetched.Result.Problems.push_back({href, resource.Problem});
    else
      Take({href, resource.ETag, TCopyKind::Other, std::move(resource.CalendarData)}, update);
  });
  ++FFetched.Result.Requests;
  FWebDAV.Report(FURL, MultigetBody(hrefs), "application/xml; charset=\"utf-8\"",
                 [&reader](const char* data, size_t size) { reader.Read(data, size); });
  reader.Finish();
  // A member the reply left out (deleted meanwhile, or a server that skips
  // some): each is asked for alone, so that the lists still match the server.
  for (const auto& [key, href] : asked) FetchAlone(href, update);
}

void TSyncSession::FetchAlone(const std::string& href, TCopyUpdate& update) {
  const std::string url = MemberURL(FURL, HrefFileName(href));
  ++FFetched.Result.Requests;
  std::string text;
  try {
    text = FWebDAV.Get(url);
  } catch (const EIdHTTPProtocolException& refusal) {
    if (!IsGone(refusal.ErrorCode())) throw;
    Remove(href, update);
    return;
  }
  // A member sent on to another server is not the collection's, whatever its
  // text says: the lists drop the version they hold, as for one not readable.
  if (OriginOf(FWebDAV.Response().URL) != OriginOf(url)) {
    FFetched.Result.Problems.push_back(
        {href,
         "The server sent the request for this item on to another server, so it was not loaded; "
         "check the calendar address."});
    Remove(href, update);
    return;
  }
  std::string etag = CleanETag(FWebDAV.Response().Header("ETag"));
  Take({href, std::move(etag), TCopyKind::Other, std::move(text)}, update);
}

void TSyncSession::Take(TCopyResource resource, TCopyUpdate& update) {
  try {
    if (!AddItem(FCalendar, resource, FFetched)) resource.Kind = TCopyKind::Other;
  } catch (const ECalDAVError& e) {
    // The version the lists hold is no longer the server's: it goes too.
    FFetched.Result.Problems.push_back({resource.Href, e.what()});
    Remove(resource.Href, update);
    return;
  }
  ++FFetched.Result.Fetched;
  FFetched.Gone.push_back(resource.Href);
  update.Put.push_back(std::move(resource));
}

void TSyncSession::Remove(const std::string& href, TCopyUpdate& update) {
  if (!FCopy.Find(href)) return;
  ++FFetched.Result.Removed;
  FFetched.Gone.push_back(href);
  update.Removed.push_back(href);
}

}  // namespace CalDAV
