// Storing an item: one PUT of its whole text to its resource in the collection,
// guarded by its entity tag so that a change made elsewhere is not overwritten.
#include "Calendar.h"

#include <cstdint>
#include <cstdio>

#include "Collection.h"
#include "ContentLine.h"
#include "Failures.h"
#include "WebDAV.h"

namespace CalDAV {

namespace {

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

// A weak entity tag never matches If-Match (RFC 7232 3.1), so it cannot guard a PUT.
bool IsStrong(const std::string& etag) {
  return !etag.empty() && etag.rfind("W/", 0) != 0;
}

// RFC 4791 5.3.4 and RFC 7232 3.1, 3.2: a new resource must not replace one of
// the same name; a loaded one only the version it was loaded from.
std::string Condition(const std::string& href, const std::string& etag) {
  if (href.empty()) return "If-None-Match: *";
  return IsStrong(etag) ? "If-Match: " + etag : std::string();
}

}  // namespace

void TCDItem::Save() {
  FCalendar->Store(*this);
}

void TCDCalendar::Store(TCDItem& item) {
  // RFC 5545 3.8.7.2: DTSTAMP is required and names the time of this revision.
  item.SetPropUTF8("DTSTAMP", {}, UtcStamp());
  item.RemoveProp("LAST-MODIFIED");
  // At the largest SEQUENCE a raise would overflow; the revision then keeps that number.
  if (item.FSequence < INT32_MAX) ++item.FSequence;
  item.SetPropUTF8("SEQUENCE", {}, std::to_string(item.FSequence));

  const std::string target =
      MemberURL(FURL, item.FHref.empty() ? item.FUID + ".ics" : HrefFileName(item.FHref));
  FWebDAV->Put(target, item.GetText(), "text/calendar", Condition(item.FHref, item.FETag));
  item.FHref = target;
  // A server that changed the text on the way in sends no entity tag with
  // its reply (RFC 4791 5.3.4); the stored version's tag then comes from HEAD.
  std::string etag = FWebDAV->Response().Header("ETag");
  if (etag.empty()) {
    try {
      FWebDAV->Head(target);
      etag = FWebDAV->Response().Header("ETag");
    } catch (const ECalDAVError&) {
      // The text is stored; without a tag the next store is merely unguarded.
    }
  }
  item.FETag = etag;
}

}  // namespace CalDAV
