// Turns an arbitrary server reply into the items of both lists, as a load
// does: multistatus reading, href resolution, calendar data parsing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CalDAV.h"
#include "ReplyItems.h"

using namespace CalDAV;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  const std::string collection = "http://calendar.invalid/cal/";
  try {
    for (const auto& event : ItemsOfReply<TCDEvent>(nullptr, collection, reply, u"VEVENT").Items)
      (void)event->GetText();
  } catch (const ECalDAVError&) {
  }
  try {
    for (const auto& task : ItemsOfReply<TCDTask>(nullptr, collection, reply, u"VTODO").Items)
      (void)task->GetText();
  } catch (const ECalDAVError&) {
  }
  return 0;
}
