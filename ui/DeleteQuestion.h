// The question asked before an item is deleted on the server.
#pragma once

#include <QString>

#include <string>

class QWidget;

// Asks whether the `kind` ("event", "task") with this summary is to be deleted;
// true when the user confirms. Enter confirms, Esc keeps the item.
bool AskToDelete(QWidget* parent, const QString& kind, const std::u16string& summary);
