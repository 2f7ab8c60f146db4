// The calendar collection: its HTTP client and its two item lists. Loading is
// in CalendarLoad.cpp; storing and deleting on the server in CalendarStore.cpp.
#include "Calendar.h"

#include <libxml/parser.h>

#include "Collection.h"
#include "Failures.h"
#include "LocalCopy.h"
#include "WebDAV.h"

namespace CalDAV {

namespace {

template <class TItem>
TItem* Entry(const std::vector<std::unique_ptr<TItem>>& list, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) throw EListError(index);
  return list[static_cast<size_t>(index)].get();
}

}  // namespace

TCDCalendar::TCDCalendar() : FWebDAV(std::make_unique<TIdWebDAV>()) {
  // Requests may read their replies on a worker thread: libxml2 wants its
  // global state set up before a second thread uses it.
  xmlInitParser();
}

TCDCalendar::~TCDCalendar() = default;

void TCDCalendar::SetURL(const std::string& url) {
  TURLCredentials parts = SplitCredentials(url);
  CheckCollectionURL(parts.URL);
  // The lists held the copy of another collection.
  if (parts.URL != FURL) FListsFromCopy = false;
  FURL = std::move(parts.URL);
  FURLUserName = std::move(parts.UserName);
  FURLPassword = std::move(parts.Password);
  ApplyCredentials();
}

void TCDCalendar::SetUserName(const std::string& name) {
  FUserName = name;
  ApplyCredentials();
}

void TCDCalendar::SetPassword(const std::string& password) {
  FPassword = password;
  ApplyCredentials();
}

// The fields the user filled in win; the URL's credentials stand in for empty ones.
void TCDCalendar::ApplyCredentials() {
  const bool fromURL = FUserName.empty() && !FURLUserName.empty();
  FWebDAV->SetUserName(fromURL ? FURLUserName : FUserName);
  FWebDAV->SetPassword(fromURL ? FURLPassword : FPassword);
}

void TCDCalendar::SetHttpSettings(const THttpSettings& settings) {
  FWebDAV->SetSettings(settings);
}

const THttpSettings& TCDCalendar::HttpSettings() const {
  return FWebDAV->Settings();
}

void TCDCalendar::SetTransfer(TCDTransfer* transfer) {
  FTransfer = transfer;
  FWebDAV->SetTransfer(transfer);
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
  DeleteResource(*Entry(FEvents, index));
  FEvents.erase(FEvents.begin() + index);
}

void TCDCalendar::DeleteTask(int32_t index) {
  DeleteResource(*Entry(FTasks, index));
  FTasks.erase(FTasks.begin() + index);
}

void TCDCalendar::Clear() {
  FEvents.clear();
  FTasks.clear();
  FEventProblems.clear();
  FTaskProblems.clear();
  FLoadProblems.clear();
  FListsFromCopy = false;
}

}  // namespace CalDAV
