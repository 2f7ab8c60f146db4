// Loading the calendar's two lists: one calendar-query REPORT each (RFC 4791
// 7.8), and one item of every readable resource of the multistatus reply.
#include "Calendar.h"

#include <new>

#include "Collection.h"
#include "ContentLine.h"
#include "Failures.h"
#include "ItemKind.h"
#include "Multistatus.h"
#include "ReplyItems.h"
#include "Transfer.h"
#include "Url.h"
#include "WebDAV.h"

namespace CalDAV {

namespace {

const char* const QueryContentType = "application/xml; charset=\"utf-8\"";

// The calendar-query of RFC 4791 7.8 for every resource holding `component`:
// entity tag, last change and calendar data, with no time range.
std::string CalendarQuery(const std::string& component) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
         "<C:calendar-query xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
         "  <D:prop xmlns:D=\"DAV:\">\r\n"
         "    <D:getetag/>\r\n"
         "    <D:getlastmodified/>\r\n"
         "    <C:calendar-data/>\r\n"
         "  </D:prop>\r\n"
         "  <C:filter>\r\n"
         "    <C:comp-filter name=\"VCALENDAR\">\r\n"
         "      <C:comp-filter name=\"" +
         component +
         "\"/>\r\n"
         "    </C:comp-filter>\r\n"
         "  </C:filter>\r\n"
         "</C:calendar-query>";
}

std::vector<TCDLoadProblem> Joined(const std::vector<TCDLoadProblem>& first,
                                   const std::vector<TCDLoadProblem>& second) {
  std::vector<TCDLoadProblem> all = first;
  all.insert(all.end(), second.begin(), second.end());
  return all;
}

}  // namespace

template <class TItem>
TReplyItemsBuilder<TItem>::TReplyItemsBuilder(TCDCalendar* calendar,
                                              const std::string& collectionURL,
                                              const std::string& component)
    : FCalendar(calendar), FMembers(collectionURL), FComponent(component) {}

template <class TItem>
void TReplyItemsBuilder<TItem>::Add(TMultistatusResource& resource) {
  // Items are addressed as members of the collection: an href naming anything
  // else (another path, another origin) would send their requests elsewhere.
  if (resource.Problem.empty() && !FMembers.Contains(resource.Href))
    resource.Problem = "The href does not name a resource inside the calendar";
  if (!resource.Problem.empty()) {
    FRead.Problems.push_back({resource.Href, resource.Problem});
    return;
  }
  auto item = std::make_unique<TItem>(FCalendar, TCDItem::TEmpty{});
  item->FHref = resource.Href;
  item->FETag = resource.ETag;
  item->FLastModified = resource.LastModified;
  try {
    item->ParseTaking(std::move(resource.CalendarData));
  } catch (const ECalDAVError& e) {
    FRead.Problems.push_back({resource.Href, e.what()});
    return;
  }
  if (!HoldsComponent(*item, FComponent)) {
    FRead.Problems.push_back({resource.Href, "The calendar data holds no " + FComponent});
    return;
  }
  // The version both sides of a later merge start from.
  item->FStoredLines = item->FLines;
  FRead.Items.push_back(std::move(item));
}

template class TReplyItemsBuilder<TCDEvent>;
template class TReplyItemsBuilder<TCDTask>;

template <class TItem>
TReplyItems<TItem> ItemsOfReply(TCDCalendar* calendar, const std::string& collectionURL,
                                const std::string& reply, const std::u16string& component) {
  TReplyItemsBuilder<TItem> builder(calendar, collectionURL, WideToUTF8(component));
  TMultistatusReader reader([&builder](TMultistatusResource& resource) { builder.Add(resource); });
  ReadInPieces(reply, reader);
  return builder.Take();
}

template TReplyItems<TCDEvent> ItemsOfReply(TCDCalendar*, const std::string&, const std::string&,
                                            const std::u16string&);
template TReplyItems<TCDTask> ItemsOfReply(TCDCalendar*, const std::string&, const std::string&,
                                           const std::u16string&);

template <class TItem>
TCDLoaded<TItem> TCDCalendar::FetchList(const std::u16string& component) {
  if (FTransfer) FTransfer->SetItemsRead(0, 0);
  if (FURL.empty()) throw ECalDAVError("The calendar URL is empty.");
  if (FURL.back() != '/') FURL += '/';
  RecheckLocalTimeZone();
  const std::string componentName = WideToUTF8(component);
  // The items are made while the reply arrives; the list changes only once
  // the whole reply has been read, and only when the caller applies them.
  TReplyItemsBuilder<TItem> builder(this, FURL, componentName);
  int64_t read = 0;
  TMultistatusReader reader([this, &builder, &read](TMultistatusResource& resource) {
    builder.Add(resource);
    if (FTransfer) FTransfer->SetItemsRead(++read, 0);
  });
  try {
    FWebDAV->Report(FURL, CalendarQuery(componentName), QueryContentType,
                    [&reader](const char* data, size_t size) { reader.Read(data, size); });
    // Items from another server are not this calendar's, whatever their hrefs say.
    if (OriginOf(FWebDAV->Response().URL) != OriginOf(FURL))
      throw ECalDAVError(
          "The server sent the calendar listing on to another server, so it was not loaded. "
          "Check the calendar address.\r\n" +
          OriginText(OriginOf(FWebDAV->Response().URL)));
    reader.Finish();
    // The whole reply is read: the count is the total now.
    if (FTransfer) FTransfer->SetItemsRead(read, read);
    return builder.Take();
  } catch (const std::bad_alloc&) {
    // The list stays as it was; the calendar is usable once memory is free again.
    throw ECalDAVError(
        "There was not enough memory to read the server's reply. Close other programs and try "
        "again.");
  }
}

TCDLoaded<TCDEvent> TCDCalendar::FetchEvents() {
  return FetchList<TCDEvent>(u"VEVENT");
}

TCDLoaded<TCDTask> TCDCalendar::FetchTasks() {
  return FetchList<TCDTask>(u"VTODO");
}

void TCDCalendar::Apply(TCDLoaded<TCDEvent> events) {
  // A load without the copy: the next Sync brings the lists back to it.
  FListsFromCopy = false;
  FEvents = std::move(events.Items);
  FEventProblems = std::move(events.Problems);
  FLoadProblems = Joined(FEventProblems, FTaskProblems);
}

void TCDCalendar::Apply(TCDLoaded<TCDTask> tasks) {
  FListsFromCopy = false;
  FTasks = std::move(tasks.Items);
  FTaskProblems = std::move(tasks.Problems);
  FLoadProblems = Joined(FEventProblems, FTaskProblems);
}

void TCDCalendar::LoadEvents() {
  Apply(FetchEvents());
}

void TCDCalendar::LoadTasks() {
  Apply(FetchTasks());
}

}  // namespace CalDAV
