// One of the calendar's two lists, as a list group of the main window works on it.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "ListLines.h"

struct TItemSource {
  QString Kind;  // for the user: "event", "task"
  int32_t (*Count)();
  CalDAV::TCDItem* (*Get)(int32_t index);
  void (*Delete)(int32_t index);
  std::vector<TItemLine> (*Lines)(const TLineFormat& format);
};
