// The local copy of the collection and Sync. Until a copy is kept, Sync lists
// the whole collection, as Connect always did.
#include "Calendar.h"
#include "Failures.h"

namespace CalDAV {

void TCDCalendar::SetCacheFolder(const std::string& folder) {
  FCacheFolder = folder;
}

bool TCDCalendar::LoadCached() {
  return false;
}

TCDSyncResult TCDCalendar::Sync() {
  TCDLoaded<TCDEvent> events = FetchEvents();
  TCDLoaded<TCDTask> tasks = FetchTasks();
  TCDSyncResult result;
  result.Requests = 2;
  result.Fetched = static_cast<int32_t>(events.Items.size() + tasks.Items.size());
  result.FullListing = true;
  Apply(std::move(events));
  Apply(std::move(tasks));
  result.Problems = LoadProblems();
  return result;
}

void TCDCalendar::KeepPending(TCDItem&, bool) {
  throw ECalDAVError("Changes cannot be kept for later: this calendar has no local copy.");
}

int32_t TCDCalendar::PendingCount() const {
  return 0;
}

}  // namespace CalDAV
