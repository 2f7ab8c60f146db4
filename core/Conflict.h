// The ways on after a store met a change made elsewhere that overlaps the
// edit (ECalDAVConflict): the item then holds the edit, FStoredLines the
// server's version and FEditBase the version the edit started from.
#pragma once

#include <string>

namespace CalDAV {

class TCDItem;

// Which side a change that both sides made in the same place comes from.
enum class TConflictSide { Mine, Servers };

// The edit merged with the server's version: every change made on one side
// only kept, and each overlapping one taken from `side`. Without a base to
// merge against, the whole edit or the whole server's version.
std::string ConflictResolution(const TCDItem& item, TConflictSide side);
// "Keep mine" stores ConflictResolution(item, Mine): TCDCalendar::StoreKeepingMine.

}  // namespace CalDAV
