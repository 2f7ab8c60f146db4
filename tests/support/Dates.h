// Dates in tests, written the way a reader says them.
#pragma once

#include "CalDAV.h"

namespace CalDAVTest {

// That day at that time of day.
inline CalDAV::TDateTime At(int year, int month, int day, int hour = 0, int minute = 0,
                            int second = 0) {
  return CalDAV::EncodeDate(year, month, day) + CalDAV::EncodeTime(hour, minute, second, 0);
}

}  // namespace CalDAVTest
