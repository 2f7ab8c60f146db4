// The items of the local copy's resources, made on two threads: the copy is
// opened as the window starts, and parsing its items is most of that time.
// Each thread parses its own share of the resources into items no other
// thread sees; the shares are joined in the copy's order.
#include <exception>
#include <thread>

#include "Failures.h"
#include "ItemKind.h"
#include "SyncSession.h"

namespace CalDAV {

namespace {

// Fewer resources than this are parsed on one thread: a second one would cost
// more to start than it saves.
constexpr size_t kSplitFrom = 64;

// The copy recorded the resource's component when it stored it: the text is
// parsed once, as that kind, and moves into the item.
template <class TItem>
void TakeItem(TCDCalendar* calendar, TCopyResource& resource, TCDLoaded<TItem>& list,
              const char* component, std::vector<TCDLoadProblem>& problems) {
  auto item = std::make_unique<TItem>(calendar, TCDItem::TEmpty{});
  item->ParseTaking(std::move(resource.Text));
  if (!HoldsComponent(*item, component)) {
    problems.push_back({resource.Href, std::string("The calendar data holds no ") + component});
    return;
  }
  item->FHref = std::move(resource.Href);
  item->FETag = std::move(resource.ETag);
  // The version both sides of a later merge start from.
  item->FStoredLines = item->FLines;
  list.Items.push_back(std::move(item));
}

void AddShare(TCDCalendar* calendar, std::vector<TCopyResource>& resources, size_t from, size_t to,
              TCDSyncFetched& into) {
  for (size_t at = from; at < to; ++at) {
    TCopyResource& resource = resources[at];
    try {
      if (resource.Kind == TCopyKind::Event)
        TakeItem(calendar, resource, into.Events, "VEVENT", into.Result.Problems);
      else if (resource.Kind == TCopyKind::Task)
        TakeItem(calendar, resource, into.Tasks, "VTODO", into.Result.Problems);
    } catch (const ECalDAVError& e) {
      into.Result.Problems.push_back({resource.Href, e.what()});
    }
  }
}

template <class T>
void Append(std::vector<T>& to, std::vector<T>& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

void AddCopyItems(TCDCalendar* calendar, std::vector<TCopyResource>& resources,
                  TCDSyncFetched& into) {
  const size_t count = resources.size();
  const bool split = count >= kSplitFrom && std::thread::hardware_concurrency() > 1;
  const size_t half = split ? count / 2 : count;
  TCDSyncFetched second;
  std::exception_ptr failure;
  std::thread other;
  if (split)
    other = std::thread([&] {
      try {
        AddShare(calendar, resources, half, count, second);
      } catch (...) {
        failure = std::current_exception();
      }
    });
  try {
    AddShare(calendar, resources, 0, half, into);
  } catch (...) {
    if (other.joinable()) other.join();
    throw;
  }
  if (!split) return;
  other.join();
  if (failure) std::rethrow_exception(failure);
  Append(into.Events.Items, second.Events.Items);
  Append(into.Tasks.Items, second.Tasks.Items);
  Append(into.Result.Problems, second.Result.Problems);
}

}  // namespace CalDAV
