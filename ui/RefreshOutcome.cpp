/*
 * Keys each resource by the decoded file name of its href. It also snapshots the item pointer and
 * entity tag of every resource. ChangedIn compares two snapshots to find the resources touched in
 * between, and LeaveOut strips exactly those from a refresh's result.
 */
#include "RefreshOutcome.h"

#include <QUrl>

#include <algorithm>

namespace {

template <class TItem>
void LeaveOutItems(std::vector<std::unique_ptr<TItem>>& items, const std::set<std::string>& kept) {
  std::erase_if(items, [&](const std::unique_ptr<TItem>& item) {
    return kept.count(ResourceKey(item->FHref)) > 0;
  });
}

}  // namespace

// Percent-decoding makes "a%20b.ics" and "a b.ics" the same key.
std::string ResourceKey(const std::string& href) {
  return QUrl::fromPercentEncoding(QByteArray::fromStdString(CalDAV::HrefFileName(href)))
      .toStdString();
}

TResourceStates::TResourceStates(const CalDAV::TCDCalendar& calendar) {
  const auto take = [this](const CalDAV::TCDItem* item) {
    // Items without an href have no resource to match and are skipped. When an event and a task
    // share a key, the task taken later wins.
    if (!item->FHref.empty()) FStates[ResourceKey(item->FHref)] = {item, item->FETag};
  };
  for (int32_t i = 0; i < calendar.EventCount(); ++i) take(calendar.GetEvent(i));
  for (int32_t i = 0; i < calendar.TaskCount(); ++i) take(calendar.GetTask(i));
}

std::set<std::string> TResourceStates::ChangedIn(const TResourceStates& now) const {
  std::set<std::string> changed;
  for (const auto& [key, state] : FStates) {
    const auto found = now.FStates.find(key);
    // The pair compares both the pointer and the tag, so a resource whose item was replaced by a
    // new object counts as changed even with the same tag.
    if (found == now.FStates.end() || found->second != state) changed.insert(key);
  }
  // Keys only in `now` are resources added since.
  for (const auto& [key, state] : now.FStates)
    if (!FStates.count(key)) changed.insert(key);
  return changed;
}

void LeaveOut(CalDAV::TCDSyncFetched& fetched, const std::set<std::string>& kept,
              const CalDAV::TCDCalendar& calendar) {
  // With nothing kept, whole lists stay whole.
  if (kept.empty()) return;
  if (fetched.WholeLists) {
    // Every item the lists hold goes, but those kept; the refresh's take their place.
    fetched.WholeLists = false;
    // Every href the calendar holds is listed as gone, and the fetched items add them back. The
    // kept ones are removed below from both sides, so their items stay untouched.
    fetched.Gone.clear();
    const auto gone = [&](const CalDAV::TCDItem* item) {
      if (!item->FHref.empty()) fetched.Gone.push_back(item->FHref);
    };
    for (int32_t i = 0; i < calendar.EventCount(); ++i) gone(calendar.GetEvent(i));
    for (int32_t i = 0; i < calendar.TaskCount(); ++i) gone(calendar.GetTask(i));
  }
  std::erase_if(fetched.Gone,
                [&](const std::string& href) { return kept.count(ResourceKey(href)) > 0; });
  LeaveOutItems(fetched.Events.Items, kept);
  LeaveOutItems(fetched.Tasks.Items, kept);
}
