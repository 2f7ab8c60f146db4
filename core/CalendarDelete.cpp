// Deleting an item's resource on the server. The DELETE is guarded by the
// item's entity tag, and since some servers ignore If-Match, the resource's
// current tag is read first: a version changed elsewhere is never deleted unseen.
#include "Calendar.h"

#include <optional>
#include <string>
#include <utility>

#include "Collection.h"
#include "ContentLine.h"
#include "Failures.h"
#include "ServerCopy.h"
#include "WebDAV.h"

namespace CalDAV {

namespace {

// The resource at `target` changed since the item's version: the item shows
// the version the server holds now, so that deleting it again deletes that
// version only. False when the resource is gone meanwhile.
bool TakeChangedVersion(TIdWebDAV& webDAV, TCDItem& item, const std::string& target) {
  const auto server = FetchCopy(webDAV, target);
  if (!server) return false;
  TakeCopy(item, *server);  // its text and tag together, or neither
  return true;
}

// The tag names another version than `etag`: the tag read can only be
// compared when the item knows one.
bool Differs(const std::optional<std::string>& current, const std::string& etag) {
  return current && !current->empty() && !etag.empty() && *current != etag;
}

// Why a delete did not go through: the status that said the resource changed.
struct TChanged {
  std::string StatusLine, Body;
};

// Deletes the resource at `target` while it still holds the version `etag`
// names; a resource gone already counts as deleted. Otherwise what said that
// it holds another one.
std::optional<TChanged> DeleteVersion(TIdWebDAV& webDAV, const std::string& target,
                                      const std::string& etag) {
  const auto current = CurrentETag(webDAV, target);
  if (!current) return std::nullopt;
  // What a guarded DELETE meets on a server that honours If-Match.
  if (Differs(current, etag)) return TChanged{PreconditionFailedStatus, {}};
  try {
    webDAV.Delete(target, IfMatch(etag));
  } catch (const EIdHTTPProtocolException& refusal) {
    if (IsGone(refusal.ErrorCode())) return std::nullopt;
    if (refusal.ErrorCode() != 412) throw;
    return TChanged{refusal.what(), refusal.ErrorMessage()};
  }
  return std::nullopt;
}

}  // namespace

void TCDCalendar::DeleteResource(TCDItem& item) {
  if (item.FHref.empty()) {
    // A resource re-created by a store the user did not confirm goes again,
    // unless it was changed elsewhere since: then it is no longer the item's.
    // The item forgets it first, so that a failure is not tried again.
    const std::string href = std::exchange(item.FRecreatedHref, {});
    const std::string etag = std::exchange(item.FRecreatedETag, {});
    if (!href.empty() && !DeleteVersion(*FWebDAV, MemberURL(FURL, HrefFileName(href)), etag))
      NoteDeleted(href);
    return;
  }
  const std::string target = MemberURL(FURL, HrefFileName(item.FHref));
  if (const auto changed = DeleteVersion(*FWebDAV, target, item.FETag))
    if (TakeChangedVersion(*FWebDAV, item, target))
      throw ECalDAVConflict(changed->StatusLine, changed->Body, item.StoredText());
  NoteDeleted(item.FHref);
  ForgetResource(item);
}

}  // namespace CalDAV
