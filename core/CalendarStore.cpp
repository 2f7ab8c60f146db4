// Writing an item to the server: one PUT of its whole text to its resource in
// the collection, guarded by its entity tag so that a change made elsewhere is
// never overwritten but merged with the edit. An item changes only once the
// server holds what it shows.
#include "Calendar.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "Collection.h"
#include "ContentLine.h"
#include "Failures.h"
#include "HeaderText.h"
#include "ItemKind.h"
#include "Merge.h"
#include "ServerCopy.h"
#include "Unfolding.h"
#include "Url.h"
#include "WebDAV.h"

namespace CalDAV {

namespace {

// A store that meets a change made elsewhere merges and tries again; a server
// that keeps changing the resource meanwhile ends it after this many tries.
constexpr int kStoreTries = 3;

// The current time as a UTC DATE-TIME value, e.g. 20240115T093000Z.
std::string UtcStamp() {
  const TDateTime now = NowUTC();
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(now, year, month, day);
  DecodeTime(now, hour, minute, second, msec);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d%02d%02dZ", year, month, day, hour, minute,
                second);
  return stamp;
}

// The revision stamps of one store (RFC 5545 3.8.7.2, 3.8.7.4): DTSTAMP is the
// time of this revision, SEQUENCE counts the revisions. Returns the DTSTAMP value.
std::string Stamp(TCDItem& item, int32_t sequence) {
  const std::string stamp = UtcStamp();
  item.SetPropUTF8("DTSTAMP", {}, stamp);
  item.RemoveProp("LAST-MODIFIED");
  item.FSequence = sequence;
  item.SetPropUTF8("SEQUENCE", {}, std::to_string(sequence));
  return stamp;
}

// One above both the item's number and the server's copy's, which is higher
// after a conflict. At the largest number a raise would overflow; the revision
// then keeps that number.
int32_t NextSequence(int32_t own, int32_t stored) {
  const int32_t current = std::max(own, stored);
  return current < INT32_MAX ? current + 1 : current;
}

// The DTSTAMP value of the text's main component; empty without one.
std::string StampOf(const TCDItem& item) {
  const int32_t line = item.FindProp("DTSTAMP", {});
  return line < 0 ? std::string() : WideToUTF8(PropValue(item.FLines[line]));
}

// Puts the item's lines and sequence number back as the user left them,
// unless the store went through.
class TEditGuard {
 public:
  explicit TEditGuard(TCDItem& item)
      : FItem(item), FLines(item.FLines), FSequence(item.FSequence) {}
  ~TEditGuard() {
    if (FKept) return;
    FItem.FLines = std::move(FLines);
    FItem.FSequence = FSequence;
  }
  TEditGuard(const TEditGuard&) = delete;
  TEditGuard& operator=(const TEditGuard&) = delete;

  std::string Text() const { return FLines.Text(); }
  void Keep() { FKept = true; }

 private:
  TCDItem& FItem;
  TLineList FLines;
  int32_t FSequence;
  bool FKept = false;
};

// What one PUT sends.
struct TRevision {
  std::string Text, Condition, Stamp;
};

// One store of an item: the PUT of its edit, and the merges and tries that
// follow a refusal.
class TStoreRun {
 public:
  TStoreRun(TIdWebDAV& webDAV, TCDItem& item, std::string target, TOverlapSide overlaps,
            std::optional<bool>& ignoresIfMatch)
      : FWebDAV(webDAV),
        FItem(item),
        FTarget(std::move(target)),
        FEdit(item),
        FComponent(ComponentOf(item)),
        FBase(item.FEditBase.Count() > 0 ? item.FEditBase.Text() : item.StoredText()),
        FMine(FEdit.Text()),
        FOverlaps(overlaps),
        FIgnoresIfMatch(ignoresIfMatch) {}

  void Run();

 private:
  // The first PUT: the edit, or its merge with the server's version when a
  // conflict is pending.
  TRevision FirstRevision();
  // `text` stamped as the revision `sequence`, to be stored with `condition`.
  TRevision Stamped(const std::string& text, int32_t sequence, const std::string& condition) const;
  // The next try after a refusal; none when the server holds the edit already.
  std::optional<TRevision> AfterRefusal(const EIdHTTPProtocolException& refusal, bool lastTry);
  // The server holds a copy of an earlier store of this edit whose answer
  // never came: the item takes it over, and the edit goes over it.
  std::optional<TRevision> OverOwnCopy(const TServerCopy& copy,
                                       const EIdHTTPProtocolException& refusal);
  bool IsOwnCopy(const TServerCopy& copy) const;
  // The edit and the server's version overlap: the item keeps the edit, and
  // the conflict stays pending against `server`.
  [[noreturn]] void Conflict(const TServerCopy& server, const std::string& statusLine,
                             const std::string& body);
  // The server holds the revision: the item shows it and names the resource.
  void Stored(const std::string& text, const std::string& etag);
  // The guarded PUT of `revision` was answered with 201 Created: true when the
  // server ignores If-Match, so that it made the resource anew; `etag` is then
  // the tag of what it holds now.
  bool Recreated(const TRevision& revision, std::string& etag);
  // A merge ends with ECalDAVCancelled once the user cancels.
  TMergeCheck MergeCheck() const {
    return [this](TMergeStep) { FWebDAV.CheckCancelled(); };
  }

  TIdWebDAV& FWebDAV;
  TCDItem& FItem;
  const std::string FTarget;
  TEditGuard FEdit;
  const std::string FComponent;
  // The three-way merge's base and mine: the version the edit started from,
  // and the edit as the user left it.
  std::string FBase, FMine;
  // How the first merge with a pending conflict's server version settles what overlaps.
  const TOverlapSide FOverlaps;
  // The calendar's knowledge of the server: whether it ignores If-Match.
  std::optional<bool>& FIgnoresIfMatch;
};

// RFC 4791 5.3.4 and RFC 7232 3.1, 3.2: a new resource must not replace one of
// the same name; a loaded one only the version it was loaded from.
std::string Condition(const TCDItem& item) {
  if (!item.FHref.empty()) return IfMatch(item.FETag);
  if (!item.FRecreatedHref.empty()) return IfMatch(item.FRecreatedETag);
  return "If-None-Match: *";
}

bool IsGuarded(const std::string& condition) {
  return condition.rfind("If-Match:", 0) == 0;
}

TRevision TStoreRun::Stamped(const std::string& text, int32_t sequence,
                             const std::string& condition) const {
  const auto result = NewItemLike(FItem);
  result->Parse(text);
  const std::string stamp = Stamp(*result, sequence);
  return {result->GetText(), condition, stamp};
}

TRevision TStoreRun::FirstRevision() {
  const int32_t sequence =
      NextSequence(FItem.FSequence, SequenceOf(FItem.StoredText(), FComponent));
  if (FItem.FEditBase.Count() == 0) {
    const std::string stamp = Stamp(FItem, sequence);
    return {FItem.GetText(), Condition(FItem), stamp};
  }
  // The user saw the overlap: the edit is merged again with the server's
  // version, and still overlapping it is no store, unless the user chose a side.
  const std::string server = FItem.StoredText();
  const TMergeResult merge =
      MergeItemTexts(FBase, FMine, server, FComponent, FOverlaps, MergeCheck());
  if (merge.Merged) return Stamped(merge.Text, sequence, Condition(FItem));
  if (FOverlaps == TOverlapSide::None) throw ECalDAVConflict(PreconditionFailedStatus, {}, server);
  // Texts that cannot be compared line by line: the edit goes whole.
  const std::string stamp = Stamp(FItem, sequence);
  return {FItem.GetText(), Condition(FItem), stamp};
}

void TStoreRun::Run() {
  TRevision revision = FirstRevision();
  for (int tries = 1;; ++tries) {
    try {
      FWebDAV.Put(FTarget, revision.Text, "text/calendar", revision.Condition);
      break;
    } catch (const EIdHTTPProtocolException& refusal) {
      auto next = AfterRefusal(refusal, tries == kStoreTries);
      if (!next) return;
      revision = std::move(*next);
    } catch (...) {
      // No answer: the request may have reached the server all the same.
      FItem.FUnconfirmed = {revision.Stamp, FMine};
      throw;
    }
  }
  std::string etag = CleanETag(FWebDAV.Response().Header("ETag"));
  if (FWebDAV.Response().ResponseCode == 201 && IsGuarded(revision.Condition)) {
    const std::string statusLine = FWebDAV.Response().StatusLine;
    if (Recreated(revision, etag)) {
      // It stays only if the user stores the item again.
      ForgetResource(FItem);
      FItem.FRecreatedHref = FTarget;
      FItem.FRecreatedETag = etag;
      throw ECalDAVGone(statusLine, 201, {});
    }
  }
  Stored(revision.Text, etag);
  if (IsStrong(FItem.FETag)) return;
  // A server that changed the text on the way in sends no entity tag with its
  // reply (RFC 4791 5.3.4): the item takes the version the server holds.
  try {
    if (const auto copy = FetchCopy(FWebDAV, FTarget)) TakeCopy(FItem, *copy);
  } catch (const ECalDAVError&) {
    // The text is stored; without a tag the next store is merely unguarded.
  }
}

bool TStoreRun::Recreated(const TRevision& revision, std::string& etag) {
  // With If-Match a PUT never creates a resource (RFC 7232 3.1), yet some
  // servers answer every PUT with 201. Whether this one ignores If-Match is
  // asked once: the same text again under a tag no version has is refused by
  // a server that honours it, and stored again, harmlessly, by one that does not.
  if (!FIgnoresIfMatch) {
    try {
      FWebDAV.Put(FTarget, revision.Text, "text/calendar", "If-Match: \"no-such-version\"");
      FIgnoresIfMatch = true;
      etag = FWebDAV.Response().Header("ETag");
    } catch (const EIdHTTPProtocolException& refusal) {
      if (refusal.ErrorCode() == 412) FIgnoresIfMatch = false;
    } catch (const ECalDAVError&) {
      // No answer: the store went through, and the question stays open.
    }
  }
  return FIgnoresIfMatch.value_or(false);
}

void TStoreRun::Stored(const std::string& text, const std::string& etag) {
  if (text != FItem.GetText()) FItem.Parse(text);  // a merge or a copy was stored
  FEdit.Keep();
  FItem.FHref = FTarget;
  FItem.FStoredLines = FItem.FLines;
  FItem.FETag = etag;
  FItem.FEditBase.Clear();
  FItem.FUnconfirmed = {};
  FItem.FRecreatedHref.clear();
  FItem.FRecreatedETag.clear();
}

std::optional<TRevision> TStoreRun::AfterRefusal(const EIdHTTPProtocolException& refusal,
                                                 bool lastTry) {
  // 412: the resource changed since the item's version; 404: it is gone.
  const bool changed = refusal.ErrorCode() == 412;
  if (!changed && !IsGone(refusal.ErrorCode())) throw refusal;
  if (FItem.FHref.empty() && !FItem.FRecreatedHref.empty()) {
    // The re-created resource changed or went again: it is not the item's any more.
    FItem.FRecreatedHref.clear();
    FItem.FRecreatedETag.clear();
    throw refusal;
  }
  if (changed && lastTry) throw refusal;  // the server keeps changing it
  const auto server = changed ? FetchCopy(FWebDAV, FTarget) : std::nullopt;
  if (server && IsOwnCopy(*server)) return OverOwnCopy(*server, refusal);
  // A new item whose name is taken has nothing to merge with: the refusal stands.
  if (FItem.FHref.empty()) throw refusal;
  if (!server) {
    // Deleted on the server: the edit stays, to be stored as a new resource.
    ForgetResource(FItem);
    throw ECalDAVGone(refusal.what(), refusal.ErrorCode(), refusal.ErrorMessage());
  }
  if (!ReadsAsItemLike(FItem, server->Text))
    throw ECalDAVError(
        "This item was changed on the server, and the server's version cannot be read.");
  const TMergeResult merge = FBase.empty() ? TMergeResult{}
                                           : MergeItemTexts(FBase, FMine, server->Text, FComponent,
                                                            TOverlapSide::None, MergeCheck());
  // Only a strong tag of the copy merged guards the store of the merge.
  if (!merge.Merged || !IsStrong(server->ETag))
    Conflict(*server, refusal.what(), refusal.ErrorMessage());
  const auto result = NewItemLike(FItem);
  result->Parse(merge.Text);
  return Stamped(merge.Text, NextSequence(result->FSequence, SequenceOf(server->Text, FComponent)),
                 IfMatch(server->ETag));
}

bool TStoreRun::IsOwnCopy(const TServerCopy& copy) const {
  if (FItem.FUnconfirmed.Stamp.empty() || !ReadsAsItemLike(FItem, copy.Text)) return false;
  const auto server = NewItemLike(FItem);
  server->Parse(copy.Text);
  return server->FUID == FItem.FUID && StampOf(*server) == FItem.FUnconfirmed.Stamp;
}

std::optional<TRevision> TStoreRun::OverOwnCopy(const TServerCopy& copy,
                                                const EIdHTTPProtocolException& refusal) {
  // The copy is a revision of this edit: what changed there since the edit it
  // held came from elsewhere (a merge), what changed here since is the user's.
  FBase = FItem.FUnconfirmed.Edit;
  FItem.FUnconfirmed = {};
  FItem.FHref = FTarget;
  FItem.FRecreatedHref.clear();
  FItem.FRecreatedETag.clear();
  FItem.FStoredLines = UnfoldedLineList(copy.Text);
  FItem.FETag = copy.ETag;
  FItem.FEditBase.Clear();
  const TMergeResult merge =
      MergeItemTexts(FBase, FMine, copy.Text, FComponent, TOverlapSide::None, MergeCheck());
  if (!merge.Merged) Conflict(copy, refusal.what(), refusal.ErrorMessage());
  if (SameRevision(merge.Text, copy.Text)) {
    Stored(copy.Text, copy.ETag);
    return std::nullopt;
  }
  if (!IsStrong(copy.ETag)) Conflict(copy, refusal.what(), refusal.ErrorMessage());
  // The copy counted this edit already: its SEQUENCE stays.
  return Stamped(merge.Text, SequenceOf(copy.Text, FComponent), IfMatch(copy.ETag));
}

void TStoreRun::Conflict(const TServerCopy& server, const std::string& statusLine,
                         const std::string& body) {
  // The next store merges the edit with the server's version again, against
  // the version the edit started from.
  FItem.FEditBase = UnfoldedLineList(FBase);
  FItem.FStoredLines = UnfoldedLineList(server.Text);
  FItem.FETag = server.ETag;
  throw ECalDAVConflict(statusLine, body, server.Text);
}

}  // namespace

void TCDItem::Save() {
  FCalendar->Store(*this);
}

void TCDItem::Revert() {
  FEditBase.Clear();
  if (FStoredLines.Count() == 0) return;
  Parse(StoredText());
  FStoredLines = FLines;  // the same lines: one copy of them is enough
}

void TCDCalendar::Store(TCDItem& item) {
  StoreSettling(item, TOverlapSide::None);
}

void TCDCalendar::StoreKeepingMine(TCDItem& item) {
  StoreSettling(item, TOverlapSide::Mine);
}

void TCDCalendar::StoreSettling(TCDItem& item, TOverlapSide overlaps) {
  const std::string& href = item.FHref.empty() ? item.FRecreatedHref : item.FHref;
  const std::string target =
      MemberURL(FURL, href.empty() ? item.FUID + ".ics" : HrefFileName(href));
  TStoreRun(*FWebDAV, item, target, overlaps, FIgnoresIfMatch).Run();
  NoteStored(item);
}

}  // namespace CalDAV
