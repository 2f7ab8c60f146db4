// Changes made while the server was away: kept in the copy's folder, shown in
// the lists as they will be, and sent by the next Sync through the same
// guarded store and line-by-line merge as any other change.
#include <algorithm>
#include <set>

#include "Calendar.h"
#include "FailureText.h"
#include "Failures.h"
#include "ItemKind.h"
#include "LocalCopy.h"
#include "PendingChanges.h"
#include "Transfer.h"

namespace CalDAV {

namespace {

// The item as the change leaves it: its text, with the version it started
// from as the server's copy, so that a store merges with what changed since.
template <class TItem>
std::unique_ptr<TItem> PendingItem(TCDCalendar* calendar, const TPendingChange& change) {
  auto item = std::make_unique<TItem>(calendar, TCDItem::TEmpty{});
  TLineList stored;
  if (!change.BaseText.empty()) {
    item->Parse(change.BaseText);
    stored = item->FLines;
  }
  item->Parse(change.Deleted ? change.BaseText : change.Text);
  item->FStoredLines = stored;
  item->FHref = change.Href;
  item->FETag = change.BaseETag;
  return item;
}

template <class TItem>
bool IsChanged(const TItem& item, const std::string& key) {
  return PendingKey(item.FHref, item.FUID) == key;
}

// Puts the change in place of the item it changes in `items`, or adds it.
template <class TItem>
void Overlay(TCDCalendar* calendar, std::vector<std::unique_ptr<TItem>>& items,
             const TPendingChange& change) {
  const auto found = std::find_if(items.begin(), items.end(),
                                  [&](const auto& item) { return IsChanged(*item, change.Key); });
  if (change.Deleted) {
    if (found != items.end()) items.erase(found);
    return;
  }
  auto item = PendingItem<TItem>(calendar, change);
  if (found != items.end())
    *found = std::move(item);
  else
    items.push_back(std::move(item));
}

// A refresh never overwrites a pending change: whole lists get every change
// put in; of changed items only those the change concerns, and a resource the
// server removed stays in the lists while a change of it waits.
template <class TItem>
void OverlayFetched(TCDCalendar* calendar, std::vector<std::unique_ptr<TItem>>& items,
                    TCDSyncFetched& fetched, const TPendingChange& change) {
  if (fetched.WholeLists) {
    Overlay(calendar, items, change);
    return;
  }
  const bool fetchedToo = std::any_of(
      items.begin(), items.end(), [&](const auto& item) { return IsChanged(*item, change.Key); });
  if (fetchedToo) {
    Overlay(calendar, items, change);
    return;
  }
  std::erase_if(fetched.Gone, [&](const std::string& href) { return CopyKey(href) == change.Key; });
}

// The first sentence of a refusal, which the lists show beside the change.
std::string Reason(const std::exception& failure) {
  return DescribeFailure(failure).Summary;
}

// Failures that say the server could not be asked now: the change stays as it
// is and the next Sync tries again.
bool IsPassing(const EIdHTTPProtocolException& refusal) {
  const int32_t code = refusal.ErrorCode();
  return code == 401 || code == 407 || code == 408 || code == 429 || code >= 500;
}

}  // namespace

void TCDCalendar::KeepPending(TCDItem& item, bool deleted) {
  if (FCacheFolder.empty())
    throw ECalDAVError("Changes cannot be kept for later: this calendar has no local copy.");
  TPendingChanges pending(FCacheFolder);
  ResetPendingStates();
  const std::string key = PendingKey(item.FHref, item.FUID);
  const std::vector<TPendingChange> kept = pending.ReadAll();
  const auto earlier = std::find_if(
      kept.begin(), kept.end(), [&](const TPendingChange& change) { return change.Key == key; });
  TPendingChange change;
  if (earlier != kept.end()) {
    // The version the first change started from stays the base of the merge.
    change = *earlier;
  } else {
    change.Order = pending.NextOrder();
    change.Key = key;
    change.Href = item.FHref;
    change.BaseETag = item.FETag;
    if (!item.FHref.empty()) change.BaseText = item.StoredText();
  }
  // A new item deleted before it was ever sent leaves nothing to send.
  if (deleted && change.Href.empty()) {
    pending.Remove(key);
    Forget(item);
    return;
  }
  // A store whose answer never came may be on the server: its stamp tells.
  if (!item.FUnconfirmed.Stamp.empty()) change.UnconfirmedStamp = item.FUnconfirmed.Stamp;
  change.Kind = ComponentOf(item) == "VTODO" ? TCopyKind::Task : TCopyKind::Event;
  change.Deleted = deleted;
  change.Text = deleted ? std::string() : item.GetText();
  // An edit made after a refusal is a new try.
  change.Problem.clear();
  pending.Keep(change);
  if (deleted) Forget(item);
}

void TCDCalendar::Forget(const TCDItem& item) {
  const auto same = [&](const auto& entry) { return entry.get() == &item; };
  std::erase_if(FEvents, same);
  std::erase_if(FTasks, same);
}

int32_t TCDCalendar::PendingCount() const {
  if (FCacheFolder.empty()) return 0;
  return static_cast<int32_t>(TPendingChanges(FCacheFolder).ReadAll().size());
}

std::string TCDCalendar::PendingState(const TCDItem& item) const {
  if (FCacheFolder.empty()) return {};
  // The lists ask for every line: the folder is read once until a change.
  const std::lock_guard<std::mutex> lock(FPendingMutex);
  if (!FPendingStates) {
    FPendingStates.emplace();
    for (const TPendingChange& change : TPendingChanges(FCacheFolder).ReadAll())
      (*FPendingStates)[change.Key] = change.Problem.empty() ? "pending" : change.Problem;
  }
  const auto found = FPendingStates->find(PendingKey(item.FHref, item.FUID));
  return found == FPendingStates->end() ? std::string() : found->second;
}

void TCDCalendar::ForgetPending(const TCDItem& item) {
  DropPending({PendingKey(item.FHref, item.FUID)});
}

void TCDCalendar::DropPending(const std::vector<std::string>& keys) {
  if (FCacheFolder.empty()) return;
  TPendingChanges pending(FCacheFolder);
  for (const std::string& key : keys) pending.Remove(key);
  ResetPendingStates();
}

void TCDCalendar::ResetPendingStates() const {
  const std::lock_guard<std::mutex> lock(FPendingMutex);
  FPendingStates.reset();
}

void TCDCalendar::OverlayPending(TCDSyncFetched& fetched) {
  if (FCacheFolder.empty()) return;
  for (const TPendingChange& change : TPendingChanges(FCacheFolder).ReadAll()) {
    try {
      if (change.Kind == TCopyKind::Task)
        OverlayFetched(this, fetched.Tasks.Items, fetched, change);
      else
        OverlayFetched(this, fetched.Events.Items, fetched, change);
    } catch (const ECalDAVError& e) {
      fetched.Result.Problems.push_back({change.Href, e.what()});
    }
  }
}

void TCDCalendar::SendPending(TCDSyncFetched& fetched) {
  TPendingChanges pending(FCacheFolder);
  for (TPendingChange& change : pending.ReadAll()) {
    // A refused change waits until the user edits it or gives it up.
    if (!change.Problem.empty()) {
      fetched.Result.Problems.push_back({change.Href, change.Problem});
      continue;
    }
    std::unique_ptr<TCDItem> item;
    if (change.Kind == TCopyKind::Task)
      item = PendingItem<TCDTask>(this, change);
    else
      item = PendingItem<TCDEvent>(this, change);
    item->FUnconfirmed.Stamp = change.UnconfirmedStamp;
    if (!change.UnconfirmedStamp.empty()) item->FUnconfirmed.Edit = change.Text;
    ++fetched.Result.Requests;
    try {
      if (change.Deleted)
        DeleteResource(*item);
      else
        Store(*item);
    } catch (const ECalDAVConflict& e) {
      change.Problem = Reason(e);
    } catch (const ECalDAVGone& e) {
      change.Problem = Reason(e);
    } catch (const EIdHTTPProtocolException& e) {
      if (IsPassing(e)) throw;
      change.Problem = Reason(e);
    } catch (const EIdConnectionError&) {
      // The store may have reached the server: its stamp tells our own copy.
      change.UnconfirmedStamp = item->FUnconfirmed.Stamp;
      pending.Keep(change);
      throw;
    } catch (const ECalDAVCancelled&) {
      change.UnconfirmedStamp = item->FUnconfirmed.Stamp;
      pending.Keep(change);
      throw;
    }
    if (!change.Problem.empty()) {
      pending.Keep(change);
      fetched.Result.Problems.push_back({change.Href, change.Problem});
      continue;
    }
    pending.Remove(change.Key);
    // The lists take the server's new version in place of the one they show.
    if (change.Href.empty())
      fetched.SentNew.push_back(change.Key);
    else
      fetched.Gone.push_back(change.Href);
    if (change.Deleted) continue;
    if (change.Kind == TCopyKind::Task)
      fetched.Tasks.Items.emplace_back(static_cast<TCDTask*>(item.release()));
    else
      fetched.Events.Items.emplace_back(static_cast<TCDEvent*>(item.release()));
  }
}

void TCDCalendar::AddSent(TCDSyncFetched& fetched, TCDSyncFetched sent) {
  fetched.Result.Requests += sent.Result.Requests;
  fetched.Result.Problems.insert(fetched.Result.Problems.end(), sent.Result.Problems.begin(),
                                 sent.Result.Problems.end());
  // Whole lists hold the server's versions already.
  if (fetched.WholeLists) return;
  const auto add = [&](auto& into, auto& items) {
    for (auto& item : items) {
      const std::string key = CopyKey(item->FHref);
      if (std::none_of(into.begin(), into.end(),
                       [&](const auto& other) { return CopyKey(other->FHref) == key; }))
        into.push_back(std::move(item));
    }
  };
  add(fetched.Events.Items, sent.Events.Items);
  add(fetched.Tasks.Items, sent.Tasks.Items);
  fetched.Gone.insert(fetched.Gone.end(), sent.Gone.begin(), sent.Gone.end());
  fetched.SentNew.insert(fetched.SentNew.end(), sent.SentNew.begin(), sent.SentNew.end());
}

}  // namespace CalDAV
