// An item as it was before a change, to put back when the change cannot be
// stored: its text (from which Parse derives every field) and what a store
// updates besides it.
#pragma once

#include "CalDAV.h"

class TItemSnapshot {
 public:
  explicit TItemSnapshot(const CalDAV::TCDItem& item)
      : FText(item.GetText()),
        FHref(item.FHref),
        FETag(item.FETag),
        FLastModified(item.FLastModified) {}

  void Restore(CalDAV::TCDItem& item) const {
    item.Parse(FText);
    item.FHref = FHref;
    item.FETag = FETag;
    item.FLastModified = FLastModified;
  }

 private:
  std::string FText, FHref, FETag;
  CalDAV::TDateTime FLastModified;
};
