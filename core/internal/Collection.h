// Where requests for a calendar's items may go: only to members of its
// collection, never to the collection itself or anything above it.
#pragma once

#include <optional>
#include <string>

#include "Url.h"

namespace CalDAV {

// True for a last path segment that names a member of a collection: not empty,
// no query or fragment, and neither "." nor ".." nor a "/" once percent-decoded.
bool IsMemberSegment(const std::string& segment);

// A URL with the user name and password written into its authority
// ("http://anna:secret@host/cal/", RFC 3986 3.2.1; the scheme may be left
// out) taken apart: the URL without them, and the two percent-decoded.
// Without them the URL is kept as is.
struct TURLCredentials {
  std::string URL;
  std::string UserName, Password;
  bool HasUserInfo = false;
};
TURLCredentials SplitCredentials(const std::string& url);

// True when `href` from a reply, resolved against the collection URL (RFC 3986
// 5.2), names a direct member of the collection: same origin, the collection's
// path followed by one member segment, no query or fragment.
bool IsMemberHref(const std::string& collectionURL, const std::string& href);

// IsMemberHref for the hrefs of one reply, with the collection URL taken
// apart once, and the common href that spells out the collection's path and
// a plain segment seen at once.
class TMemberHrefs {
 public:
  explicit TMemberHrefs(const std::string& collectionURL);
  bool Contains(const std::string& href) const;

 private:
  std::string FURL;
  std::optional<TURLParts> FCollection;
};

// Throws ECalDAVError when the collection URL holds a query or a fragment:
// a name added to it would not name a member, and a store or deletion of the
// member would go to the collection itself.
void CheckCollectionURL(const std::string& collectionURL);

// The collection URL, with a "/" added to its path when it lacks one, followed
// by `segment`. Throws ECalDAVError when that would not name a member of the
// collection.
std::string MemberURL(const std::string& collectionURL, const std::string& segment);

}  // namespace CalDAV
