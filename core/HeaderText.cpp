// Text from a server reply that may go into a request header line.
#include "HeaderText.h"

#include <algorithm>

namespace CalDAV {

bool IsHeaderSafe(const std::string& text) {
  return std::none_of(text.begin(), text.end(),
                      [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

std::string CleanETag(const std::string& value) {
  const size_t first = value.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  std::string tag = value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
  return IsHeaderSafe(tag) ? tag : std::string();
}

}  // namespace CalDAV
