// An item as it was before a change, to put back when the change cannot be
// stored: its text (from which Parse derives every field) and what a store
// updates besides it. What the item knows of stores whose outcome the server
// decided meanwhile (FUnconfirmed, FRecreatedHref) stays as it is: putting
// the change back does not undo them.
#pragma once

#include <memory>

#include "CalDAV.h"

class TItemSnapshot {
 public:
  explicit TItemSnapshot(const CalDAV::TCDItem& item)
      : FText(item.GetText()),
        FHref(item.FHref),
        FETag(item.FETag),
        FStoredLines(item.FStoredLines),
        FEditBase(item.FEditBase),
        FLastModified(item.FLastModified) {}

  void Restore(CalDAV::TCDItem& item) const {
    item.Parse(FText);
    item.FHref = FHref;
    item.FETag = FETag;
    item.FStoredLines = FStoredLines;
    item.FEditBase = FEditBase;
    item.FLastModified = FLastModified;
  }

 private:
  std::string FText, FHref, FETag;
  CalDAV::TLineList FStoredLines, FEditBase;
  CalDAV::TDateTime FLastModified;
};

// What `to` knows of the stores of `from`: their outcomes on the server.
inline void TakeStoreOutcomes(CalDAV::TCDItem& to, const CalDAV::TCDItem& from) {
  to.FUnconfirmed = from.FUnconfirmed;
  to.FRecreatedHref = from.FRecreatedHref;
  to.FRecreatedETag = from.FRecreatedETag;
}

// A new item of the same kind and calendar as `item`, holding what it holds.
inline std::unique_ptr<CalDAV::TCDItem> CopyOf(const CalDAV::TCDItem& item) {
  std::unique_ptr<CalDAV::TCDItem> copy;
  if (dynamic_cast<const CalDAV::TCDEvent*>(&item))
    copy = std::make_unique<CalDAV::TCDEvent>(item.FCalendar, CalDAV::TCDItem::TEmpty{});
  else
    copy = std::make_unique<CalDAV::TCDTask>(item.FCalendar, CalDAV::TCDItem::TEmpty{});
  TItemSnapshot(item).Restore(*copy);
  TakeStoreOutcomes(*copy, item);
  return copy;
}
