// Takes one arbitrary content line apart with every value routine.
#include "CalDAV.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace CalDAV;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input's bytes go in unchanged, zero bytes and broken UTF-8 included.
  const std::string line(reinterpret_cast<const char*>(data), size);
  (void)PropName(line);
  (void)PropParam(line);
  const std::u16string value = PropValue(line);
  (void)WideToUTF8(value);
  (void)EscapeTextValue(value);
  (void)HrefFileName(line);
  // Only the trigger and date-time readers may fail with ECalDAVError; a throw from any call above
  // escapes the run as a finding.
  try {
    int32_t count = 0;
    uint8_t period = 0;
    DecodeTrigger(line, count, period);
    (void)FormatDateTimeValue(PropDateTime(line));
  } catch (const ECalDAVError&) {
  }
  return 0;
}
