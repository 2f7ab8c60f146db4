// The items of the local copy's resources, made on two threads: the copy is
// opened as the window starts, and parsing its items is most of that time.
// Each thread parses shares of the resources into items no other thread sees,
// the second after checking the copy's files; the shares are joined in the
// copy's order.
#include <algorithm>
#include <atomic>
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
// The resources a thread takes at a time.
constexpr size_t kShare = 128;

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

bool AddCopyItems(TCDCalendar* calendar, std::vector<TCopyResource>& resources,
                  TCDSyncFetched& into, const std::function<bool()>& check) {
  // Shares of a fixed size, taken by whichever thread is free, and joined in
  // the copy's order.
  const size_t count = resources.size();
  std::vector<TCDSyncFetched> shares((count + kShare - 1) / kShare);
  std::atomic<size_t> next{0};
  const auto parse = [&] {
    for (size_t share; (share = next++) < shares.size();)
      AddShare(calendar, resources, share * kShare, std::min(count, (share + 1) * kShare),
               shares[share]);
  };
  std::atomic<bool> checked{true};
  // The check first, then the parse: a failed check ends the parse.
  const auto checkThenParse = [&] {
    if (check && !check()) {
      checked = false;
      next = shares.size();
      return;
    }
    parse();
  };
  std::exception_ptr failure;
  std::thread other;
  if (count >= kSplitFrom && std::thread::hardware_concurrency() > 1)
    other = std::thread([&] {
      try {
        checkThenParse();
      } catch (...) {
        next = shares.size();
        failure = std::current_exception();
      }
    });
  try {
    if (other.joinable())
      parse();
    else
      checkThenParse();
  } catch (...) {
    next = shares.size();
    if (other.joinable()) other.join();
    throw;
  }
  if (other.joinable()) other.join();
  if (failure) std::rethrow_exception(failure);
  if (!checked) return false;
  for (TCDSyncFetched& share : shares) {
    Append(into.Events.Items, share.Events.Items);
    Append(into.Tasks.Items, share.Tasks.Items);
    Append(into.Result.Problems, share.Result.Problems);
  }
  return true;
}

}  // namespace CalDAV
