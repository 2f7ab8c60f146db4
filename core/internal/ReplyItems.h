// The step from a calendar-query reply to the items of one list: every
// readable resource that is a direct member of the collection and holds the
// list's component becomes an item; every other one a load problem.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Calendar.h"

namespace CalDAV {

template <class TItem>
struct TReplyItems {
  std::vector<std::unique_ptr<TItem>> Items;
  std::vector<TCDLoadProblem> Problems;
};

// `collectionURL` ends in "/"; `component` is u"VEVENT" or u"VTODO". Throws
// EDOMParseError when the reply is no multistatus document (ReadMultistatus).
template <class TItem>
TReplyItems<TItem> ItemsOfReply(TCDCalendar* calendar, const std::string& collectionURL,
                                const std::string& reply, const std::u16string& component);

}  // namespace CalDAV
