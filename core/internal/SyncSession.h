// The requests of one refresh of a local copy and what it read: the copy is
// brought to the server's state with the fewest requests, and the resources
// downloaded become items. The calendar's lists are left alone.
#pragma once

#include <string>
#include <vector>

#include "Calendar.h"
#include "LocalCopy.h"
#include "SyncReport.h"

namespace CalDAV {

class TIdWebDAV;
class TCDTransfer;

// Items of the copy's resources: events and tasks, by the component the copy
// recorded for each; the texts move into the items.
void AddCopyItems(TCDCalendar* calendar, std::vector<TCopyResource>& resources,
                  TCDSyncFetched& into);

class TSyncSession {
 public:
  // At most this many hrefs go into one calendar-multiget.
  static constexpr size_t kMultigetBatch = 100;
  // A sync-collection that keeps saying "truncated" stops after this many
  // rounds; the token reached is kept and the next refresh goes on from there.
  static constexpr int kMostRounds = 20;

  // `collectionURL` ends in "/".
  TSyncSession(TCDCalendar* calendar, TIdWebDAV& webDAV, const std::string& collectionURL,
               TLocalCopy& copy, TCDTransfer* transfer);
  // `listsFromCopy`: the lists hold the copy already, so only changes are
  // needed; otherwise the whole lists come back.
  TCDSyncFetched Run(bool listsFromCopy, bool everything);

 private:
  struct TNeedsFullListing {};
  struct TNoSyncReport {};

  TCopyMarks ReadMarks();
  void ListInFull(TCopyUpdate& update);
  // Changes since the copy's token; throws TNeedsFullListing or TNoSyncReport.
  void SyncChanges(TCopyUpdate& update);
  // Compares the members' entity tags with the copy's; throws TNeedsFullListing
  // when the listing is refused.
  void CompareTags(TCopyUpdate& update);
  // Downloads the members whose tags differ from the copy's; `listed` are the
  // members the server holds now (those not listed stay unless in `removed`).
  void FetchChanged(const std::vector<TListedMember>& listed, TCopyUpdate& update);
  void Multiget(const std::vector<std::string>& hrefs, TCopyUpdate& update);
  // One resource a reply left out: a GET of its own.
  void FetchAlone(const std::string& href, TCopyUpdate& update);
  void Take(TCopyResource resource, TCopyUpdate& update);
  void Remove(const std::string& href, TCopyUpdate& update);

  TCDCalendar* FCalendar;
  TIdWebDAV& FWebDAV;
  const std::string FURL;
  TLocalCopy& FCopy;
  TCDTransfer* FTransfer;
  TCDSyncFetched FFetched;
};

}  // namespace CalDAV
