// The questions asked before an item is deleted on the server, and before a
// calendar's copy on this computer is.
#pragma once

#include <QString>

#include <string>

class QWidget;

// Asks whether the `kind` ("event", "task") with this summary is to be deleted;
// true when the user confirms. Enter confirms, Esc keeps the item.
bool AskToDelete(QWidget* parent, const QString& kind, const std::u16string& summary);

// Asks whether the calendar at `url` is to be forgotten: its copy on this
// computer deleted, its lists emptied. Enter and Esc keep it.
// Says how many changes not yet on the server go with the calendar's copy.
bool AskToForgetCalendar(QWidget* parent, const QString& url, int pending);
// Gives up a change not yet on the server.
bool AskToForgetChange(QWidget* parent);
