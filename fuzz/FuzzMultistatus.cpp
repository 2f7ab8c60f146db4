// Reads an arbitrary server reply as a calendar-query multistatus, then parses
// every resource's calendar data as an event.
#include "CalDAV.h"
#include "Multistatus.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace CalDAV;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  try {
    for (const auto& resource : ReadMultistatus(reply)) {
      TCDEvent event(nullptr);
      event.Parse(resource.CalendarData);
    }
  } catch (const ECalDAVError&) {
  }
  return 0;
}
