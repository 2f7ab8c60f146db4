// The step from a calendar-query reply to the items of one list: every
// readable resource that is a direct member of the collection and holds the
// list's component becomes an item; every other one a load problem.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Calendar.h"
#include "Transfer.h"

namespace CalDAV {

// The same record as a fetch returns: the items and the resources left out.
template <class TItem>
using TReplyItems = TCDLoaded<TItem>;

// `collectionURL` ends in "/"; `component` is u"VEVENT" or u"VTODO". Throws
// EDOMParseError when the reply is no multistatus document (ReadMultistatus).
// With a transfer, the items read are counted there and a cancel ends the step.
template <class TItem>
TReplyItems<TItem> ItemsOfReply(TCDCalendar* calendar, const std::string& collectionURL,
                                const std::string& reply, const std::u16string& component,
                                TCDTransfer* transfer = nullptr);

}  // namespace CalDAV
