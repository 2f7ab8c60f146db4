// The questions asked when the server's copy of an item changed while the user
// worked on it: a store whose changes overlap a change made elsewhere, a store
// of an item deleted elsewhere, and a delete of an item changed elsewhere.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "CalDAV.h"

class QWidget;

// One field that differs between the server's version and the user's.
struct TFieldDifference {
  QString Field, Server, Mine;
  bool operator==(const TFieldDifference&) const = default;
};

// After ECalDAVConflict: the fields the editors show (summary, times,
// location, description, reminders; for a task its completion) where the
// server's change and the user's overlap, with the server's value and the
// user's. What changed on one side only is merged and not listed.
std::vector<TFieldDifference> OverlappingFields(const CalDAV::TCDItem& item);

enum class TConflictChoice { KeepMine, TakeServers, BackToEditor };

// The dialog "ConflictDialog": what overlaps, and the three ways on. Enter
// and Esc go back to the editor.
TConflictChoice AskAboutConflict(QWidget* parent, const CalDAV::TCDItem& item);

enum class TDeletedChoice { StoreAgain, Forget, BackToEditor };

// The dialog "DeletedDialog": the item was deleted on the server meanwhile.
// Enter stores it again; Esc goes back to the editor.
TDeletedChoice AskAboutDeletion(QWidget* parent, const CalDAV::TCDItem& item);

// Runs `remove` (DeleteEvent or DeleteTask of the item). When the item changed
// on the server since it was loaded, the question "ChangedQuestion" offers to
// delete it anyway (Enter) or to keep it (Esc). True when the item is gone;
// false when the user kept it: it then holds the server's version.
bool DeleteUnlessKept(QWidget* parent, const CalDAV::TCDItem& item,
                      const std::function<void()>& remove);
