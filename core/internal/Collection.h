// Where requests for a calendar's items may go: only to members of its
// collection, never to the collection itself or anything above it.
#pragma once

#include <string>

namespace CalDAV {

// True for a last path segment that names a member of a collection: not empty,
// no query or fragment, and neither "." nor ".." nor a "/" once percent-decoded.
bool IsMemberSegment(const std::string& segment);

// The collection URL (ending in "/") followed by `segment`. Throws ECalDAVError
// when that would not name a member of the collection.
std::string MemberURL(const std::string& collectionURL, const std::string& segment);

}  // namespace CalDAV
