#include "KeptForLater.h"

bool KeepForLater(CalDAV::TCDItem& item, bool deleted, const std::exception& failure) {
  // An untrusted certificate is a question for the user, not an absence.
  if (!dynamic_cast<const CalDAV::EIdConnectionError*>(&failure) ||
      dynamic_cast<const CalDAV::ECalDAVUntrustedCertificate*>(&failure))
    return false;
  try {
    item.FCalendar->KeepPending(item, deleted);
  } catch (const CalDAV::ECalDAVError&) {
    return false;  // no local copy, or it cannot be written: the failure stands
  }
  return true;
}

TItemLine MarkedLine(const CalDAV::TCDCalendar& calendar, TItemLine line) {
  const std::string state = line.Item ? calendar.PendingState(*line.Item) : std::string();
  if (state.empty()) return line;
  if (state == "pending") {
    line.Text += QStringLiteral("  (not yet on the server)");
  } else {
    line.Text += QStringLiteral("  (not stored: %1)").arg(QString::fromStdString(state));
    line.ToolTip = QString::fromStdString(state);
  }
  return line;
}
