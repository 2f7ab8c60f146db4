/*
 * Helpers that work out an item's kind from its dynamic type (an event, or else a task), check
 * which component the main index points at, make a fresh item of the same kind, and test whether a
 * text parses as that kind with a matching UID. The parse runs in a scratch item from NewItemLike,
 * so the item itself never changes.
 */
#include "ItemKind.h"

#include "ContentLine.h"
#include "Event.h"
#include "Failures.h"
#include "Task.h"

namespace CalDAV {

std::string ComponentOf(const TCDItem& item) {
  return dynamic_cast<const TCDEvent*>(&item) ? "VEVENT" : "VTODO";
}

bool HoldsComponent(const TCDItem& item, const std::string& component) {
  // The bound check comes first because a list with no lines has no line at index 0.
  return item.FCompIndex < item.FLines.Count() &&
         PropName(std::string(item.FLines.View(item.FCompIndex))) == "BEGIN" &&
         PropValueUTF8(std::string(item.FLines.View(item.FCompIndex))) == component;
}

std::unique_ptr<TCDItem> NewItemLike(const TCDItem& item) {
  if (dynamic_cast<const TCDEvent*>(&item)) return std::make_unique<TCDEvent>(item.FCalendar);
  return std::make_unique<TCDTask>(item.FCalendar);
}

bool ReadsAsItemLike(const TCDItem& item, const std::string& text) {
  const auto scratch = NewItemLike(item);
  try {
    scratch->Parse(text);
  } catch (const ECalDAVError&) {
    return false;
  }
  // Another UID is another item, whatever the server put at this resource.
  return HoldsComponent(*scratch, ComponentOf(item)) &&
         (item.FUID.empty() || scratch->FUID == item.FUID);
}

}  // namespace CalDAV
