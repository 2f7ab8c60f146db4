// The local copy of the collection and Sync: the lists come from the copy at
// once, and a Sync asks the server only for what changed since.
#include <algorithm>
#include <set>

#include "Calendar.h"
#include "Failures.h"
#include "ItemKind.h"
#include "LocalCopy.h"
#include "PendingChanges.h"
#include "SyncSession.h"
#include "Transfer.h"
#include "WebDAV.h"

namespace CalDAV {

namespace {

// Drops the items whose resource is in `keys`; items never stored stay.
template <class TItem>
void DropItems(std::vector<std::unique_ptr<TItem>>& items, const std::set<std::string>& keys) {
  std::erase_if(items, [&](const std::unique_ptr<TItem>& item) {
    return !item->FHref.empty() && keys.count(CopyKey(item->FHref));
  });
}

// Drops the unsent copies of new items whose pending change went to the server.
template <class TItem>
void DropUnsent(std::vector<std::unique_ptr<TItem>>& items, const std::set<std::string>& sent) {
  std::erase_if(items, [&](const std::unique_ptr<TItem>& item) {
    return item->FHref.empty() && sent.count(PendingKey({}, item->FUID));
  });
}

template <class TItem>
void AddItems(std::vector<std::unique_ptr<TItem>>& items, TCDLoaded<TItem>& loaded) {
  for (auto& item : loaded.Items) items.push_back(std::move(item));
}

// A strong tag guards the next store; any other cannot tell a version.
std::string StoredTag(const std::string& etag) {
  return etag.rfind("W/", 0) == 0 ? std::string() : etag;
}

}  // namespace

void TCDCalendar::SetCacheFolder(const std::string& folder) {
  FCacheFolder = folder;
  ResetPendingStates();
  FCopy.reset();
  FListsFromCopy = false;
}

TLocalCopy* TCDCalendar::OpenCopy() {
  if (FCacheFolder.empty() || FURL.empty()) return nullptr;
  if (FURL.back() != '/') FURL += '/';
  if (!FCopy || FCopy->URL() != FURL) {
    FCopy = std::make_unique<TLocalCopy>(FCacheFolder);
    FCopy->Open(FURL);
  }
  return FCopy.get();
}

bool TCDCalendar::LoadCached() {
  TLocalCopy* copy = OpenCopy();
  std::vector<TCopyResource> resources;
  if (!copy || !copy->Listed() || !copy->ReadAll(resources)) return false;
  RecheckLocalTimeZone();
  TCDSyncFetched fetched;
  fetched.WholeLists = true;
  AddCopyItems(this, resources, fetched);
  OverlayPending(fetched);
  ApplySync(std::move(fetched));
  return true;
}

TCDSyncFetched TCDCalendar::FetchSync(bool everything) {
  TLocalCopy* copy = OpenCopy();
  if (!copy) {
    // Without a copy every Sync lists the collection, as a load does.
    TCDSyncFetched fetched;
    fetched.Events = FetchEvents();
    fetched.Tasks = FetchTasks();
    fetched.WholeLists = true;
    fetched.Result.Requests = 2;
    fetched.Result.Fetched =
        static_cast<int32_t>(fetched.Events.Items.size() + fetched.Tasks.Items.size());
    fetched.Result.FullListing = true;
    return fetched;
  }
  RecheckLocalTimeZone();
  if (FTransfer) FTransfer->SetItemsRead(0, 0);
  TCDSyncFetched sent;
  SendPending(sent);
  TSyncSession session(this, *FWebDAV, FURL, *copy, FTransfer);
  TCDSyncFetched fetched = session.Run(FListsFromCopy, everything);
  AddSent(fetched, std::move(sent));
  OverlayPending(fetched);
  return fetched;
}

TCDSyncResult TCDCalendar::ApplySync(TCDSyncFetched fetched) {
  // The Sync may have sent pending changes or found them refused.
  ResetPendingStates();
  std::vector<TCDLoadProblem> problems = fetched.Events.Problems;
  problems.insert(problems.end(), fetched.Tasks.Problems.begin(), fetched.Tasks.Problems.end());
  problems.insert(problems.end(), fetched.Result.Problems.begin(), fetched.Result.Problems.end());
  if (fetched.WholeLists) {
    FEvents = std::move(fetched.Events.Items);
    FTasks = std::move(fetched.Tasks.Items);
    FEventProblems = std::move(problems);
  } else {
    std::set<std::string> gone;
    for (const std::string& href : fetched.Gone) gone.insert(CopyKey(href));
    DropItems(FEvents, gone);
    DropItems(FTasks, gone);
    const std::set<std::string> sent(fetched.SentNew.begin(), fetched.SentNew.end());
    DropUnsent(FEvents, sent);
    DropUnsent(FTasks, sent);
    AddItems(FEvents, fetched.Events);
    AddItems(FTasks, fetched.Tasks);
    // The problems of resources that changed or left are over.
    std::erase_if(FEventProblems,
                  [&](const TCDLoadProblem& problem) { return gone.count(CopyKey(problem.Href)); });
    // A change still waiting is reported by every Sync: once in the list.
    for (TCDLoadProblem& problem : problems)
      if (std::none_of(FEventProblems.begin(), FEventProblems.end(), [&](const auto& known) {
            return known.Href == problem.Href && known.Reason == problem.Reason;
          }))
        FEventProblems.push_back(std::move(problem));
  }
  FTaskProblems.clear();
  FLoadProblems = FEventProblems;
  FListsFromCopy = FCopy != nullptr;
  fetched.Result.Problems = FLoadProblems;
  return std::move(fetched.Result);
}

TCDSyncResult TCDCalendar::Sync() {
  return ApplySync(FetchSync());
}

int64_t TCDCalendar::CacheRefreshedAt() const {
  return FCopy ? FCopy->RefreshedAt() : 0;
}

void TCDCalendar::ForgetCache() {
  if (FCacheFolder.empty()) return;
  TPendingChanges(FCacheFolder).RemoveAll();
  ResetPendingStates();
  TLocalCopy(FCacheFolder).Remove();
  FCopy.reset();
  FListsFromCopy = false;
}

void TCDCalendar::NoteStored(const TCDItem& item) {
  // A change kept for later and then stored directly is no longer pending.
  DropPending({PendingKey(item.FHref, item.FUID), PendingKey({}, item.FUID)});
  if (!FCopy || !FCopy->Listed()) return;
  const TCopyKind kind = ComponentOf(item) == "VTODO" ? TCopyKind::Task : TCopyKind::Event;
  try {
    TCopyUpdate update;
    update.Put.push_back({item.FHref, StoredTag(item.FETag), kind, item.GetText()});
    FCopy->Commit(update);
  } catch (const ECalDAVError&) {
    // The server holds the change; the next Sync finds it there.
  }
}

void TCDCalendar::NoteDeleted(const std::string& href) {
  DropPending({CopyKey(href)});
  if (!FCopy || !FCopy->Listed() || !FCopy->Find(href)) return;
  try {
    TCopyUpdate update;
    update.Removed.push_back(href);
    FCopy->Commit(update);
  } catch (const ECalDAVError&) {
    // The next Sync finds the resource gone on the server.
  }
}

}  // namespace CalDAV
