// What a refresh read reaches the lists later when it came while a dialog or
// a request held items of theirs: resources the user stored, deleted or added
// meanwhile keep what the user's own requests left, since those came later
// than the refresh; the rest takes the refresh's result.
#pragma once

#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CalDAV.h"
#include "ListLines.h"

// What a refresh read, not yet in the lists.
struct TRefreshOutcome {
  CalDAV::TCDSyncFetched Fetched;
  // The lines of whole lists, made on the worker from items no one else sees yet.
  std::vector<TItemLine> EventLines, TaskLines;
  std::exception_ptr Failure;
};

// The item standing for each resource of both lists, and its entity tag.
class TResourceStates {
 public:
  explicit TResourceStates(const CalDAV::TCDCalendar& calendar);
  // The resources whose item is not the same, or has another tag, in `now`:
  // stored, deleted or added since this was taken.
  std::set<std::string> ChangedIn(const TResourceStates& now) const;

 private:
  std::map<std::string, std::pair<const CalDAV::TCDItem*, std::string>> FStates;
};

// The name that stands for a resource, as the calendar matches them: the last
// segment of its href, percent-decoded.
std::string ResourceKey(const std::string& href);

// Leaves out of `fetched` every change of the resources in `kept`, whose items
// stay as the calendar holds them. Whole lists become changes of the lists.
void LeaveOut(CalDAV::TCDSyncFetched& fetched, const std::set<std::string>& kept,
              const CalDAV::TCDCalendar& calendar);

// A refresh's result waiting for the window to take it, and the state of the
// lists when it came.
struct TPendingRefresh {
  TRefreshOutcome Outcome;
  std::optional<TResourceStates> Before;
};
