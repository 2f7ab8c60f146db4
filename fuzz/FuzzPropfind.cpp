// Reads an arbitrary server reply as the PROPFIND multistatus that discovery
// follows, and resolves its hrefs as the next requests would.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CalDAV.h"
#include "Propfind.h"
#include "Url.h"

using namespace CalDAV;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  const std::string requestURL = "http://calendar.invalid/dav/";
  try {
    for (const auto& resource : ReadPropfind(reply, requestURL)) {
      (void)OriginOf(resource.URL);
      for (const auto& home : resource.CalendarHomes) (void)ResolveURL(home, "../");
    }
  } catch (const ECalDAVError&) {
  }
  return 0;
}
