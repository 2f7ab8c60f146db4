// The calendar collection (RFC 4791): its two item lists, loading them with
// calendar-query REPORT requests and deleting items on the server.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Event.h"
#include "HttpSettings.h"
#include "Task.h"

namespace CalDAV {

class TIdWebDAV;
class TCDTransfer;
enum class TOverlapSide;
class TLocalCopy;

// A resource that the last load of a list left out, and why.
struct TCDLoadProblem {
  std::string Href;
  std::string Reason;
};

// A calendar collection found from a server address, a principal, a calendar
// home or a collection URL.
struct TCDCollectionInfo {
  std::string URL;  // absolute, ending in "/"
  std::u16string DisplayName;
  bool Events = false;  // it takes events (VEVENT)
  bool Tasks = false;   // it takes tasks (VTODO)
};

// What one Sync did.
struct TCDSyncResult {
  int32_t Requests = 0;  // HTTP requests this Sync sent
  int32_t Fetched = 0;   // resources whose text was downloaded
  int32_t Removed = 0;   // items that left the lists because the server no longer holds them
  bool FullListing =
      false;  // the whole collection was listed (first time, or the token was refused)
  // Pending changes that could not be sent, and resources left out, with the reason.
  std::vector<TCDLoadProblem> Problems;
};

// One occurrence of an event, in local time. RecurrenceID is empty for an
// event that does not recur.
struct TCDOccurrence {
  TCDEvent* Event = nullptr;
  TDateTime Start = 0, End = 0;
  std::u16string Summary;
  std::string RecurrenceID;
  bool AllDay = false;
};

// A reminder due at At (local time), of the occurrence that starts at OccurrenceStart.
struct TCDAlarm {
  TCDItem* Item = nullptr;
  TDateTime At = 0;
  TDateTime OccurrenceStart = 0;
};

// What the load of one list read, not yet in the calendar.
template <class TItem>
struct TCDLoaded {
  std::vector<std::unique_ptr<TItem>> Items;
  std::vector<TCDLoadProblem> Problems;  // the resources left out
};

// What the requests of a Sync found, not yet in the lists: FetchSync runs on
// a worker thread, ApplySync on the thread that owns the calendar.
struct TCDSyncFetched {
  TCDSyncResult Result;
  // Events and Tasks are the whole lists; otherwise they are the new and
  // changed items, which take the place of those whose href is in Gone.
  bool WholeLists = false;
  TCDLoaded<TCDEvent> Events;
  TCDLoaded<TCDTask> Tasks;
  std::vector<std::string> Gone;  // hrefs of items that leave the lists or are replaced
  // New items whose pending change was sent (keys "new:" and the UID): their
  // unsent copies leave the lists for the server's.
  std::vector<std::string> SentNew;
};

// Requests may run on a worker thread while the thread that owns the calendar
// (the GUI thread) shows its lists: meanwhile that thread may read the item
// lists and their items, and call nothing else of the calendar. The work on the
// worker must then leave the lists and their items alone: the fetch steps of a
// load build items of their own, and a store or deletion works on a copy of the
// item (TCDItem::Save, DeleteResource), whose state the owning thread takes
// over afterwards.
class TCDCalendar {
 public:
  TCDCalendar();
  ~TCDCalendar();
  TCDCalendar(const TCDCalendar&) = delete;
  TCDCalendar& operator=(const TCDCalendar&) = delete;

  const std::string& URL() const { return FURL; }
  // A user name and password written into the URL are taken out of it and
  // used when SetUserName or SetPassword give none, so that no message shows them.
  void SetURL(const std::string& url);
  void SetUserName(const std::string& name);
  void SetPassword(const std::string& password);
  // The HTTP client's limits and trust; every later request uses them.
  void SetHttpSettings(const THttpSettings& settings);
  const THttpSettings& HttpSettings() const;
  // Every later request reports its progress to `transfer` and ends with
  // ECalDAVCancelled once it is cancelled; null for none. Not owned: it must
  // outlive the requests.
  void SetTransfer(TCDTransfer* transfer);
  // The transfer set, null for none: a caller that sets one only while its
  // requests run can tell whether another's are under way.
  TCDTransfer* Transfer() const { return FTransfer; }

  // The calendar collections that URL() leads to (an address without a
  // scheme is taken as https), with the user name and the password: URL() itself when it is one,
  // else those of the principal or calendar home it names, of its current user's principal or of
  // the server's
  // /.well-known/caldav (RFC 6764, RFC 4791 6.2.1). Empty when there is none.
  // Throws ECalDAVOtherOrigin when the way leads to another server than those
  // of URL() and AllowOrigin.
  std::vector<TCDCollectionInfo> Discover();
  // Lets Discover go on to the server (scheme, host and port) of `url`.
  void AllowOrigin(const std::string& url) { FAllowedOrigins.push_back(url); }

  // The user's own e-mail address, which e-mail reminders go to: the first
  // mailto: address of the principal's calendar-user-address-set (RFC 6638
  // 2.4.1), the principal found with PROPFIND on the collection's
  // current-user-principal (RFC 5397). Asked once per collection and user;
  // empty when the server names none.
  std::string LookUpUserAddress();
  // What the lookup found for the collection and user now set, without a request.
  std::string KnownUserAddress() const;

  void LoadEvents();
  void LoadTasks();
  // A load in two steps. The fetch sends the query and reads the reply into
  // items of its own, leaving both lists alone; Apply then puts them in place
  // of the list's items. LoadEvents is Apply(FetchEvents()).
  TCDLoaded<TCDEvent> FetchEvents();
  TCDLoaded<TCDTask> FetchTasks();
  void Apply(TCDLoaded<TCDEvent> events);
  void Apply(TCDLoaded<TCDTask> tasks);
  TCDEvent* AddEvent();  // owned by the calendar
  TCDTask* AddTask();    // owned by the calendar
  int32_t EventCount() const;
  int32_t TaskCount() const;
  TCDEvent* GetEvent(int32_t index) const;
  TCDTask* GetTask(int32_t index) const;
  void DeleteEvent(int32_t index);
  void DeleteTask(int32_t index);
  // Forgets every item of both lists and the last loads' problems, without any
  // request: the items belonged to a collection the calendar no longer shows.
  void Clear();

  // The local copy of the collection: this collection's own folder, empty for
  // none (every load then asks the server for everything).
  void SetCacheFolder(const std::string& folder);
  // Fills both lists from the folder without a request; false when it holds no
  // readable copy of URL()'s collection.
  bool LoadCached();
  // Sends pending changes, then brings both lists and the folder to the
  // server's state with the fewest requests.
  TCDSyncResult Sync();
  // Sync in two steps. FetchSync sends the requests and brings the folder to
  // the server's state, leaving both lists alone; ApplySync then brings the
  // lists there. Sync is ApplySync(FetchSync()). `everything` lists the whole
  // collection again, whatever the copy holds.
  TCDSyncFetched FetchSync(bool everything = false);
  TCDSyncResult ApplySync(TCDSyncFetched fetched);
  // When the server was last asked, in seconds since 1970; 0 without a copy.
  int64_t CacheRefreshedAt() const;
  // Deletes the folder's copy: the calendar is forgotten, or its URL or user changed.
  void ForgetCache();
  // Keeps the item's change (or its deletion) durably for the next Sync, in
  // place of any earlier pending change of it; needs a cache folder. Throws
  // ECalDAVError when the change could not be written, and nothing is kept.
  // A deletion kept takes the item out of its list, as DeleteEvent does.
  void KeepPending(TCDItem& item, bool deleted = false);
  int32_t PendingCount() const;
  // Empty when the item has no pending change; "pending" while it waits to be
  // sent; otherwise why the server refused it (it then waits for the user).
  std::string PendingState(const TCDItem& item) const;
  // Gives up the item's pending change; the next Sync lists the server's version.
  void ForgetPending(const TCDItem& item);

  // Every occurrence of every event overlapping [from, to), sorted by start.
  std::vector<TCDOccurrence> Occurrences(TDateTime from, TDateTime to) const;
  // "This and following": ends `series` before the occurrence that starts at
  // `originalStart` and returns the new series of the rest (added to the
  // list, not yet stored).
  TCDEvent* SplitSeries(TCDEvent& series, TDateTime originalStart);

  // Every reminder due in [from, to), sorted by At; acknowledged ones left out.
  std::vector<TCDAlarm> Alarms(TDateTime from, TDateTime to) const;

  // Resources the last load of each list left out, with the reason for each.
  const std::vector<TCDLoadProblem>& LoadProblems() const { return FLoadProblems; }

  // Uploads the item with PUT to its resource in the collection: the member its
  // href names, or <UID>.ics for an item never stored. Stamps the revision first
  // (DTSTAMP, SEQUENCE one above the stored version's, no LAST-MODIFIED); the PUT
  // is guarded by the item's entity tag. A change made elsewhere meanwhile is
  // merged with the edit and the merge stored; changes that overlap raise
  // ECalDAVConflict, a resource deleted meanwhile ECalDAVGone (also when a
  // server that ignores If-Match re-created it: FRecreatedHref). After a
  // conflict the next store merges the edit again with the server's version
  // and conflicts again while they overlap. A server that holds the text of an
  // earlier store of this edit whose answer never came (FUnconfirmed) holds
  // the item's own: it is taken over, not merged as a change made elsewhere.
  // A store that fails leaves the item as it was before (the edit, unstamped).
  void Store(TCDItem& item);
  // Store after a conflict the user settled with "Keep mine": each change that
  // overlaps the server's is stored as the edit has it, every other change
  // made elsewhere is kept (ConflictResolution). A change made meanwhile is
  // merged again and may conflict again; a failed store leaves the conflict
  // pending.
  void StoreKeepingMine(TCDItem& item);

  // Sends DELETE for the item's resource, guarded by its entity tag, after
  // reading the resource's current tag (servers may ignore If-Match); nothing
  // for an item never stored but its re-created resource (FRecreatedHref),
  // which goes unless changed elsewhere. A resource already gone counts as deleted.
  // Afterwards the item names no resource (FHref empty), so that deleting it
  // from its list sends nothing more. A resource changed on the server raises
  // ECalDAVConflict, and the item takes that version.
  void DeleteResource(TCDItem& item);

 private:
  // One item per readable resource of the collection holding `component`; the
  // others are reported as problems.
  template <class TItem>
  TCDLoaded<TItem> FetchList(const std::u16string& component);
  // Store, with the overlaps of a pending conflict settled as `overlaps` says.
  void StoreSettling(TCDItem& item, TOverlapSide overlaps);

  // The HTTP client every request goes through.
  std::unique_ptr<TIdWebDAV> FWebDAV;
  std::string FURL;
  // The credentials given, and those the URL held.
  std::string FUserName, FPassword, FURLUserName, FURLPassword;
  void ApplyCredentials();
  std::vector<std::unique_ptr<TCDEvent>> FEvents;
  std::vector<std::unique_ptr<TCDTask>> FTasks;
  // Those of the last load of each list, and both together for LoadProblems.
  std::vector<TCDLoadProblem> FEventProblems, FTaskProblems, FLoadProblems;
  // URLs whose servers the user let Discover go on to.
  std::vector<std::string> FAllowedOrigins;
  TCDTransfer* FTransfer = nullptr;
  // Whether the server ignores If-Match, found out the first time it answered
  // a guarded PUT with 201 Created; unknown until then.
  std::optional<bool> FIgnoresIfMatch;
  std::string FCacheFolder;
  // The user address found, and the collection and user it was found for.
  std::string FUserAddress, FUserAddressFor;
  std::string UserAddressKey() const;
  // The copy in FCacheFolder, opened for URL() when first needed.
  std::unique_ptr<TLocalCopy> FCopy;
  // The lists hold what the copy holds (filled from it, or by Sync since).
  bool FListsFromCopy = false;
  TLocalCopy* OpenCopy();
  // A store or deletion of our own goes into the copy, so that the next Sync
  // does not download it again.
  void NoteStored(const TCDItem& item);
  void NoteDeleted(const std::string& href);
  // Pending changes: sent first by a Sync (the server's new versions go into
  // `fetched`), and put over what a load or a refresh brings.
  void SendPending(TCDSyncFetched& fetched);
  static void AddSent(TCDSyncFetched& fetched, TCDSyncFetched sent);
  void OverlayPending(TCDSyncFetched& fetched);
  // Takes the item out of its list, without a request.
  void Forget(const TCDItem& item);
  // PendingState's answers by resource, read from the folder when first asked
  // after a change. A store on a worker thread may reset it meanwhile.
  mutable std::optional<std::map<std::string, std::string>> FPendingStates;
  mutable std::mutex FPendingMutex;
  void ResetPendingStates() const;
  // The changes of these resources went to the server another way.
  void DropPending(const std::vector<std::string>& keys);
};

}  // namespace CalDAV
