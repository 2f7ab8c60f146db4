// The question asked before an occurrence of a series is changed or deleted:
// that occurrence alone, it and all that follow, or the whole series.
#pragma once

#include <QString>

#include <string>

class QWidget;

enum class TOccurrenceChoice { Cancel, OnlyThis, ThisAndFollowing, All };

// `action` is "Change" or "Delete". Esc cancels; Enter takes "Only this occurrence".
TOccurrenceChoice AskWhichOccurrences(QWidget* parent, const QString& action,
                                      const std::u16string& summary);
