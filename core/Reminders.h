// An event's reminders: one record per VALARM block (RFC 5545 3.6.6) directly
// inside the event's main component, and their TRIGGER values.
#pragma once

#include <cstdint>
#include <string>

namespace CalDAV {

struct TCDReminder {
  int32_t Count = 0;
  uint8_t Period = 0;  // 0 minutes, 1 hours, 2 days, 3 weeks
  uint8_t Method = 0;  // 0 display, 1 email
};

std::string EncodeTrigger(uint8_t period, int32_t count);
void DecodeTrigger(const std::string& line, int32_t& count, uint8_t& period);

}  // namespace CalDAV
