// Where requests for a calendar's items may go: members of the collection only.
#include "Collection.h"

#include <algorithm>
#include <string_view>

#include "Failures.h"

namespace CalDAV {

TURLCredentials SplitCredentials(const std::string& url) {
  TURLCredentials result{url, {}, {}, false};
  // An address typed without a scheme ("anna:pw@cloud.example.com"), as
  // discovery takes it, starts with its authority.
  const size_t scheme = url.find("://");
  // "://" counts as a scheme only when it comes before the first "/", "?" or "#".
  const size_t start =
      scheme != std::string::npos && scheme < url.find_first_of("/?#") ? scheme + 3 : 0;
  const size_t end = std::min(url.find_first_of("/?#", start), url.size());
  // An empty authority, or one without "@", returns the address unchanged with HasUserInfo false.
  if (end == start) return result;
  const size_t at = url.rfind('@', end - 1);
  if (at == std::string::npos || at < start) return result;
  const std::string userInfo = url.substr(start, at - start);
  const size_t colon = userInfo.find(':');
  result.UserName = PercentDecoded(userInfo.substr(0, colon));
  if (colon != std::string::npos) result.Password = PercentDecoded(userInfo.substr(colon + 1));
  result.URL = url.substr(0, start) + url.substr(at + 1);
  result.HasUserInfo = true;
  return result;
}

// A segment is accepted only if, once decoded, it is not a dot segment and holds no slash,
// backslash or NUL, so it cannot name anything outside the collection.
bool IsMemberSegment(const std::string& segment) {
  if (segment.empty() || segment.find_first_of("?#") != std::string::npos) return false;
  const std::string decoded = PercentDecoded(segment);
  return decoded != "." && decoded != ".." &&
         decoded.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool IsMemberHref(const std::string& collectionURL, const std::string& href) {
  return TMemberHrefs(collectionURL).Contains(href);
}

TMemberHrefs::TMemberHrefs(const std::string& collectionURL)
    : FURL(collectionURL), FCollection(ParseURL(collectionURL)) {}

bool TMemberHrefs::Contains(const std::string& href) const {
  // Only a collection path ending in "/" has members.
  if (!FCollection || FCollection->Path.empty() || FCollection->Path.back() != '/') return false;
  const std::string& path = FCollection->Path;
  // An absolute path (not "//", which starts an authority) whose last segment
  // holds only characters that resolving and normalising leave alone.
  if (href.size() > path.size() && href[0] == '/' && href[1] != '/' &&
      href.compare(0, path.size(), path) == 0 &&
      std::all_of(href.begin() + static_cast<std::ptrdiff_t>(path.size()), href.end(), [](char c) {
        // Only unreserved and sub-delimiter characters, ":" and "@" pass, so "/" and "%" never
        // occur and the rest of the href is a single segment taken without resolving.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
      }))
    return IsMemberSegment(href.substr(path.size()));
  // Any other href is resolved against the collection URL and must keep its origin, carry no query
  // or fragment and extend the collection path.
  const auto member = ParseURL(href, FURL);
  if (!member || member->HasQueryOrFragment || member->Origin != FCollection->Origin ||
      member->Path.size() <= path.size() || member->Path.compare(0, path.size(), path) != 0)
    return false;
  return IsMemberSegment(member->Path.substr(path.size()));
}

void CheckCollectionURL(const std::string& collectionURL) {
  if (collectionURL.find_first_of("?#") != std::string::npos)
    throw ECalDAVError(
        "The calendar address must not hold a query (\"?\") or a fragment (\"#\"). Enter the "
        "address of the calendar collection itself.\r\n" +
        collectionURL);
}

// A path without a trailing "/" gets one before the segment.
std::string MemberURL(const std::string& collectionURL, const std::string& segment) {
  CheckCollectionURL(collectionURL);
  const auto parsed = ParseURL(collectionURL);
  if (!parsed || parsed->Path.empty() || !IsMemberSegment(segment))
    throw ECalDAVError("'" + segment + "' does not name a resource inside the calendar " +
                       collectionURL);
  // Built from the parsed path, so that nothing but the path can take the name.
  return parsed->URL + (parsed->Path.back() == '/' ? "" : "/") + segment;
}

}  // namespace CalDAV
