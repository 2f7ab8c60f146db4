// The question asked before an occurrence of a series is changed or deleted:
// that occurrence alone, it and all that follow, or the whole series.
#pragma once

#include <string>

class QWidget;

enum class TOccurrenceChoice { Cancel, OnlyThis, ThisAndFollowing, All };
enum class TOccurrenceAction { Change, Delete };

// Esc cancels. Enter takes "Only this occurrence" for a change, and keeps the
// series for a delete, as every delete question defaults to keeping.
TOccurrenceChoice AskWhichOccurrences(QWidget* parent, TOccurrenceAction action,
                                      const std::u16string& summary);
