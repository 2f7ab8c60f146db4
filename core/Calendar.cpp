// The calendar collection: its two item lists, the calendar-query loads and
// deletion of items on the server.
#include <cctype>

#include "Calendar.h"
#include "Collection.h"
#include "ContentLine.h"
#include "Failures.h"
#include "Multistatus.h"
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

std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The item's text holds the component the list is made of: otherwise Parse
// found nothing to read and every later edit would land outside it.
bool HoldsComponent(const TCDItem& item, const std::u16string& component) {
  return item.FCompIndex < item.FLines.Count() &&
         PropName(item.FLines[item.FCompIndex]) == "BEGIN" &&
         PropValue(item.FLines[item.FCompIndex]) == component;
}

// Replaces `list` with one item per readable resource of the collection
// holding `component`; the others are reported in `problems`. The list changes
// only once the whole reply has been read.
template <class TItem>
void LoadList(TCDCalendar* calendar, std::string& url, const std::u16string& component,
              std::vector<std::unique_ptr<TItem>>& list, std::vector<TCDLoadProblem>& problems) {
  if (url.empty()) throw ECalDAVError("The calendar URL is empty.");
  if (url.back() != '/') url += '/';
  const std::string reply =
      calendar->WebDAV().Report(url, CalendarQuery(WideToUTF8(component)), QueryContentType);
  std::vector<std::unique_ptr<TItem>> items;
  std::vector<TCDLoadProblem> leftOut;
  for (auto& resource : ReadMultistatus(reply)) {
    if (resource.Problem.empty() && !IsMemberSegment(HrefFileName(resource.Href)))
      resource.Problem = "The href does not name a resource inside the calendar";
    if (!resource.Problem.empty()) {
      leftOut.push_back({resource.Href, resource.Problem});
      continue;
    }
    auto item = std::make_unique<TItem>(calendar);
    item->FHref = resource.Href;
    item->FETag = resource.ETag;
    item->FLastModified = resource.LastModified;
    try {
      item->Parse(resource.CalendarData);
    } catch (const ECalDAVError& e) {
      leftOut.push_back({resource.Href, e.what()});
      continue;
    }
    if (!HoldsComponent(*item, component)) {
      leftOut.push_back({resource.Href, "The calendar data holds no " + WideToUTF8(component)});
      continue;
    }
    items.push_back(std::move(item));
  }
  list = std::move(items);
  problems = std::move(leftOut);
}

std::vector<TCDLoadProblem> Joined(const std::vector<TCDLoadProblem>& first,
                                   const std::vector<TCDLoadProblem>& second) {
  std::vector<TCDLoadProblem> all = first;
  all.insert(all.end(), second.begin(), second.end());
  return all;
}

template <class TItem>
TItem* Entry(const std::vector<std::unique_ptr<TItem>>& list, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) throw EListError(index);
  return list[static_cast<size_t>(index)].get();
}

// An item that was never stored has no href: it only leaves the list.
template <class TItem>
void DeleteEntry(TIdWebDAV& client, const std::string& url,
                 std::vector<std::unique_ptr<TItem>>& list, int32_t index) {
  const TItem* item = Entry(list, index);
  if (!item->FHref.empty()) client.Delete(MemberURL(url, HrefFileName(item->FHref)));
  list.erase(list.begin() + index);
}

}  // namespace

bool IsMemberSegment(const std::string& segment) {
  if (segment.empty() || segment.find_first_of("?#") != std::string::npos) return false;
  const std::string decoded = PercentDecoded(segment);
  return decoded != "." && decoded != ".." &&
         decoded.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string MemberURL(const std::string& collectionURL, const std::string& segment) {
  if (collectionURL.empty() || collectionURL.back() != '/' || !IsMemberSegment(segment))
    throw ECalDAVError("'" + segment + "' does not name a resource inside the calendar " +
                       collectionURL);
  return collectionURL + segment;
}

TCDCalendar::TCDCalendar() : FWebDAV(std::make_unique<TIdWebDAV>()) {}

TCDCalendar::~TCDCalendar() = default;

void TCDCalendar::SetUserName(const std::string& name) {
  FWebDAV->SetUserName(name);
}

void TCDCalendar::SetPassword(const std::string& password) {
  FWebDAV->SetPassword(password);
}

void TCDCalendar::LoadEvents() {
  LoadList(this, FURL, u"VEVENT", FEvents, FEventProblems);
  FLoadProblems = Joined(FEventProblems, FTaskProblems);
}

void TCDCalendar::LoadTasks() {
  LoadList(this, FURL, u"VTODO", FTasks, FTaskProblems);
  FLoadProblems = Joined(FEventProblems, FTaskProblems);
}

TCDEvent* TCDCalendar::AddEvent() {
  return FEvents.emplace_back(std::make_unique<TCDEvent>(this)).get();
}

TCDTask* TCDCalendar::AddTask() {
  return FTasks.emplace_back(std::make_unique<TCDTask>(this)).get();
}

int32_t TCDCalendar::EventCount() const {
  return static_cast<int32_t>(FEvents.size());
}

int32_t TCDCalendar::TaskCount() const {
  return static_cast<int32_t>(FTasks.size());
}

TCDEvent* TCDCalendar::GetEvent(int32_t index) const {
  return Entry(FEvents, index);
}

TCDTask* TCDCalendar::GetTask(int32_t index) const {
  return Entry(FTasks, index);
}

void TCDCalendar::DeleteEvent(int32_t index) {
  DeleteEntry(*FWebDAV, FURL, FEvents, index);
}

void TCDCalendar::DeleteTask(int32_t index) {
  DeleteEntry(*FWebDAV, FURL, FTasks, index);
}

void TCDCalendar::Clear() {
  FEvents.clear();
  FTasks.clear();
  FEventProblems.clear();
  FTaskProblems.clear();
  FLoadProblems.clear();
}

}  // namespace CalDAV
