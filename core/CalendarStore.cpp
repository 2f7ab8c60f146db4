// Writing an item to the server: one PUT of its whole text to its resource in
// the collection, guarded by its entity tag so that a change made elsewhere is
// never overwritten but merged with the edit; and DELETE, guarded the same way.
// An item changes only once the server holds what it shows.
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

// A weak entity tag never matches If-Match (RFC 7232 3.1), so it cannot guard a request.
bool IsStrong(const std::string& etag) {
  return !etag.empty() && etag.rfind("W/", 0) != 0;
}

std::string IfMatch(const std::string& etag) {
  return IsStrong(etag) ? "If-Match: " + etag : std::string();
}

// RFC 4791 5.3.4 and RFC 7232 3.1, 3.2: a new resource must not replace one of
// the same name; a loaded one only the version it was loaded from.
std::string Condition(const TCDItem& item) {
  return item.FHref.empty() ? "If-None-Match: *" : IfMatch(item.FETag);
}

bool IsGone(int32_t code) {
  return code == 404 || code == 410;
}

// The revision stamps of one store (RFC 5545 3.8.7.2, 3.8.7.4): DTSTAMP is the
// time of this revision, SEQUENCE counts the revisions.
void Stamp(TCDItem& item, int32_t sequence) {
  item.SetPropUTF8("DTSTAMP", {}, UtcStamp());
  item.RemoveProp("LAST-MODIFIED");
  item.FSequence = sequence;
  item.SetPropUTF8("SEQUENCE", {}, std::to_string(sequence));
}

// One above both the item's number and the server's copy's, which is higher
// after a conflict. At the largest number a raise would overflow; the revision
// then keeps that number.
int32_t NextSequence(int32_t own, int32_t stored) {
  const int32_t current = std::max(own, stored);
  return current < INT32_MAX ? current + 1 : current;
}

struct TServerCopy {
  std::string Text, ETag;
};

// The resource as the server holds it now; nothing when it is gone. A copy
// from another server is not this resource, whatever its text says.
std::optional<TServerCopy> FetchCopy(TIdWebDAV& webDAV, const std::string& url) {
  try {
    std::string text = webDAV.Get(url);
    if (OriginOf(webDAV.Response().URL) != OriginOf(url))
      throw ECalDAVError(
          "The server sent the request for its copy of the item on to another server, so "
          "nothing was changed; check the calendar address.");
    return TServerCopy{std::move(text), CleanETag(webDAV.Response().Header("ETag"))};
  } catch (const EIdHTTPProtocolException& refusal) {
    if (IsGone(refusal.ErrorCode())) return std::nullopt;
    throw;
  }
}

// The item shows the server's copy, when that reads as an item of its kind.
void TakeCopy(TCDItem& item, const TServerCopy& copy) {
  if (!ReadsAsItemLike(item, copy.Text)) return;
  item.Parse(copy.Text);
  item.FStoredLines = item.FLines;
  item.FETag = copy.ETag;
}

// The item's resource is gone from the server: the item names none now.
void ForgetResource(TCDItem& item) {
  item.FHref.clear();
  item.FETag.clear();
  item.FStoredLines.Clear();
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
  std::string Text, Condition;
};

// The next try after the PUT of the item's `edit` to `target` was refused: the
// merge of the edit with the server's current version, to be stored over that
// version only. Raises ECalDAVGone when the resource is gone, ECalDAVConflict
// when the changes overlap, and the refusal itself when nothing can follow it.
TRevision MergedRevision(TIdWebDAV& webDAV, TCDItem& item, const std::string& edit,
                         const std::string& target, const EIdHTTPProtocolException& refusal,
                         bool lastTry) {
  // A new item whose name is taken has nothing to merge with: the 412 stands.
  if (item.FHref.empty()) throw refusal;
  // 412: the resource changed since the item's version; 404: it is gone.
  const bool changed = refusal.ErrorCode() == 412;
  if (!changed && !IsGone(refusal.ErrorCode())) throw refusal;
  if (changed && lastTry) throw refusal;  // the server keeps changing it
  const auto server = changed ? FetchCopy(webDAV, target) : std::nullopt;
  if (!server) {
    // Deleted on the server: the edit stays, to be stored as a new resource.
    ForgetResource(item);
    throw ECalDAVGone(refusal.what(), refusal.ErrorCode(), refusal.ErrorMessage());
  }
  if (!ReadsAsItemLike(item, server->Text))
    throw ECalDAVError(
        "This item was changed on the server, and the server's version cannot be read.");
  const std::string component = ComponentOf(item);
  const TMergeResult merge = item.FStoredLines.Count() == 0
                                 ? TMergeResult{}
                                 : MergeItemTexts(item.StoredText(), edit, server->Text, component,
                                                  [&webDAV] { webDAV.CheckCancelled(); });
  // Only a strong tag of the copy merged guards the store of the merge.
  if (!merge.Merged || !IsStrong(server->ETag)) {
    // The next store puts the edit over the server's version, still guarded.
    item.FStoredLines = UnfoldedLineList(server->Text);
    item.FETag = server->ETag;
    throw ECalDAVConflict(refusal.what(), refusal.ErrorMessage(), server->Text);
  }
  const auto result = NewItemLike(item);
  result->Parse(merge.Text);
  Stamp(*result, NextSequence(result->FSequence, SequenceOf(server->Text, component)));
  return {result->GetText(), IfMatch(server->ETag)};
}

}  // namespace

void TCDItem::Save() {
  FCalendar->Store(*this);
}

void TCDItem::Revert() {
  if (FStoredLines.Count() == 0) return;
  Parse(StoredText());
  FStoredLines = FLines;  // the same lines: one copy of them is enough
}

void TCDCalendar::Store(TCDItem& item) {
  const std::string target =
      MemberURL(FURL, item.FHref.empty() ? item.FUID + ".ics" : HrefFileName(item.FHref));
  TEditGuard edit(item);
  Stamp(item, NextSequence(item.FSequence, SequenceOf(item.StoredText(), ComponentOf(item))));
  TRevision revision{item.GetText(), Condition(item)};
  for (int tries = 1;; ++tries) {
    try {
      FWebDAV->Put(target, revision.Text, "text/calendar", revision.Condition);
      break;
    } catch (const EIdHTTPProtocolException& refusal) {
      revision = MergedRevision(*FWebDAV, item, edit.Text(), target, refusal, tries == kStoreTries);
    }
  }
  if (revision.Text != item.GetText()) item.Parse(revision.Text);  // a merge was stored
  edit.Keep();
  item.FHref = target;
  item.FStoredLines = item.FLines;
  item.FETag = CleanETag(FWebDAV->Response().Header("ETag"));
  if (IsStrong(item.FETag)) return;
  // A server that changed the text on the way in sends no entity tag with its
  // reply (RFC 4791 5.3.4): the item takes the version the server holds.
  try {
    if (const auto copy = FetchCopy(*FWebDAV, target)) TakeCopy(item, *copy);
  } catch (const ECalDAVError&) {
    // The text is stored; without a tag the next store is merely unguarded.
  }
}

// An item that was never stored has no href: it only leaves its list.
void TCDCalendar::DeleteResource(TCDItem& item) {
  if (item.FHref.empty()) return;
  const std::string target = MemberURL(FURL, HrefFileName(item.FHref));
  try {
    FWebDAV->Delete(target, IfMatch(item.FETag));
  } catch (const EIdHTTPProtocolException& refusal) {
    // A resource gone already was deleted elsewhere.
    if (!IsGone(refusal.ErrorCode())) {
      if (refusal.ErrorCode() != 412) throw;
      // Changed on the server: the item shows that version, and deleting it
      // again deletes that version only.
      if (const auto server = FetchCopy(*FWebDAV, target)) {
        TakeCopy(item, *server);  // its text and tag together, or neither
        throw ECalDAVConflict(refusal.what(), refusal.ErrorMessage(), server->Text);
      }
    }
  }
  ForgetResource(item);
}

}  // namespace CalDAV
