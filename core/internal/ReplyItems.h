// The step from a calendar-query reply to the items of one list: every
// readable resource that is a direct member of the collection and holds the
// list's component becomes an item; every other one a load problem.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Calendar.h"
#include "Collection.h"
#include "Multistatus.h"

namespace CalDAV {

// The same record as a fetch returns: the items and the resources left out.
template <class TItem>
using TReplyItems = TCDLoaded<TItem>;

// Makes the items one resource at a time, while the reply arrives.
template <class TItem>
class TReplyItemsBuilder {
 public:
  // `collectionURL` ends in "/"; `component` is "VEVENT" or "VTODO".
  TReplyItemsBuilder(TCDCalendar* calendar, const std::string& collectionURL,
                     const std::string& component);
  // One resource of the reply; its calendar data moves into the item.
  void Add(TMultistatusResource& resource);
  TReplyItems<TItem> Take() { return std::move(FRead); }

 private:
  TCDCalendar* FCalendar;
  const TMemberHrefs FMembers;
  const std::string FComponent;
  TReplyItems<TItem> FRead;
};

// The items of a whole reply. Throws EDOMParseError when the reply is no
// multistatus document (TMultistatusReader).
template <class TItem>
TReplyItems<TItem> ItemsOfReply(TCDCalendar* calendar, const std::string& collectionURL,
                                const std::string& reply, const std::u16string& component);

}  // namespace CalDAV
