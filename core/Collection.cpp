// Where requests for a calendar's items may go: members of the collection only.
#include "Collection.h"

#include "Failures.h"
#include "Url.h"

namespace CalDAV {

bool IsMemberSegment(const std::string& segment) {
  if (segment.empty() || segment.find_first_of("?#") != std::string::npos) return false;
  const std::string decoded = PercentDecoded(segment);
  return decoded != "." && decoded != ".." &&
         decoded.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string MemberURL(const std::string& collectionURL, const std::string& segment) {
  if (collectionURL.empty() || collectionURL.back() != '/' || !IsMemberSegment(segment))
    throw ECalDAVError("'" + segment + "' does not name a resource inside the calendar " +
                       collectionURL);
  return collectionURL + segment;
}

}  // namespace CalDAV
