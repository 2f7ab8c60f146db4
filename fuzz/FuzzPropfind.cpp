// Reads an arbitrary server reply as the PROPFIND multistatus that discovery
// follows, and resolves its hrefs as the next requests would. The reply read
// in pieces, cut where the input says, must read as it does whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "CalDAV.h"
#include "Propfind.h"
#include "Url.h"

using namespace CalDAV;

namespace {

std::string Outcome(const std::string& reply, size_t cutEvery) {
  const std::string requestURL = "http://calendar.invalid/dav/";
  std::string outcome;
  try {
    TPropfindReader reader(requestURL);
    for (size_t at = 0; at < reply.size(); at += cutEvery)
      reader.Read(reply.data() + at, std::min(cutEvery, reply.size() - at));
    for (const auto& resource : reader.Finish()) {
      (void)OriginOf(resource.URL);
      outcome += resource.URL + '\0' + resource.DisplayName + '\0' + resource.CurrentUserPrincipal +
                 '\0' + (resource.Calendar ? "c" : "-") + '\n';
      for (const auto& home : resource.CalendarHomes) outcome += ResolveURL(home, "../") + '\n';
    }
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
