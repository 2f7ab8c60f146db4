// From the address the user typed to the calendar to use: the core finds the
// calendars it leads to; the user is asked before the search goes on to
// another server, and chooses when there are several calendars.
#pragma once

#include <optional>
#include <vector>

#include "CalDAV.h"
#include "ModalDialog.h"

class QTreeWidget;
class TBackgroundWork;

// The list of calendars found, by display name with what they hold and their URL.
class TDiscoverForm : public TModalDialog {
 public:
  explicit TDiscoverForm(TFailureReport& report);

  // Shows the calendars; the chosen one after OK, none after Cancel.
  std::optional<CalDAV::TCDCollectionInfo> Choose(
      const std::vector<CalDAV::TCDCollectionInfo>& calendars);

  QTreeWidget* CalendarsLV;
};

// "events", "tasks" or "events and tasks".
QString HoldsText(const CalDAV::TCDCollectionInfo& calendar);

// The calendar that the calendar's URL leads to: the only one found, or the
// one the user chooses. None when the user cancelled or did not let the search
// go on to another server or without encryption; `whyNone` then says which,
// in a sentence for the window. Throws ECalDAVError when no calendar was found.
// The search runs through `work`.
std::optional<CalDAV::TCDCollectionInfo> FindCalendar(CalDAV::TCDCalendar& calendar,
                                                      TFailureReport& report, TBackgroundWork& work,
                                                      QString& whyNone);
