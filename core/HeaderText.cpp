// Text from a server reply that may go into a request header line.
#include "HeaderText.h"

#include <algorithm>

namespace CalDAV {

bool IsHeaderSafe(const std::string& text) {
  return std::none_of(text.begin(), text.end(),
                      [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}  // namespace CalDAV
