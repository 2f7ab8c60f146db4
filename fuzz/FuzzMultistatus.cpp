// Reads an arbitrary server reply as a calendar-query multistatus, then parses
// every resource's calendar data as an event. The reply read in pieces, cut
// where the input says, must read as it does whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "CalDAV.h"
#include "Multistatus.h"

using namespace CalDAV;

namespace {

// The resources a reader hands on, or that it failed: a failure is all that
// counts then, since a load keeps nothing of a reply that fails.
std::string Outcome(const std::string& reply, size_t cutEvery) {
  std::string outcome;
  try {
    TMultistatusReader reader([&outcome](TMultistatusResource& resource) {
      outcome += resource.Href + '\0' + resource.ETag + '\0' +
                 std::to_string(resource.LastModified) + '\0' + resource.CalendarData + '\0' +
                 resource.Problem + '\n';
      TCDEvent event(nullptr, TCDItem::TEmpty{});
      try {
        event.Parse(resource.CalendarData);
      } catch (const ECalDAVError&) {
      }
    });
    for (size_t at = 0; at < reply.size(); at += cutEvery)
      reader.Read(reply.data() + at, std::min(cutEvery, reply.size() - at));
    reader.Finish();
  } catch (const ECalDAVError&) {
    return "failed";
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  // Pieces of 1 to 97 bytes, changing as the input grows and shrinks.
  if (Outcome(reply, reply.size() + 1) != Outcome(reply, size % 97 + 1)) __builtin_trap();
  return 0;
}
