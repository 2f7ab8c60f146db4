// Reading the multistatus reply of a PROPFIND (RFC 4918 9.1) for the
// properties that lead from a server address to its calendars: resource type,
// display name, supported components (RFC 4791 5.2.3), the current user's
// principal (RFC 5397) and the principal's calendar homes (RFC 4791 6.2.1).
#pragma once

#include <string>
#include <vector>

namespace CalDAV {

// The body of every PROPFIND that looks for calendars.
extern const char* const CalendarSearchPropfind;
// The body of the PROPFIND that looks for the user's own addresses.
extern const char* const UserAddressPropfind;

struct TDavResource {
  std::string URL;  // the href resolved against the request URL
  bool Collection = false;
  bool Calendar = false;    // its resourcetype holds calendar (RFC 4791 4.2)
  std::string DisplayName;  // UTF-8; empty when the server gives none
  bool Events = true;       // a collection without a component set takes all
  bool Tasks = true;
  std::string CurrentUserPrincipal;        // absolute URL; empty when none
  std::vector<std::string> CalendarHomes;  // absolute URLs
  // A principal's calendar-user-address-set (RFC 6638 2.4.1): URIs as written.
  std::vector<std::string> UserAddresses;
};

// The resources of the reply in document order: every response element with
// an href and a usable propstat. Hrefs are resolved against `requestURL`
// (RFC 3986 5.2). A response whose elements are malformed is left out.
// Throws EDOMParseError when the reply is not well-formed XML.
std::vector<TDavResource> ReadPropfind(const std::string& reply, const std::string& requestURL);

}  // namespace CalDAV
