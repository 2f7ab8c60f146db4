// Reading the multistatus reply of a PROPFIND (RFC 4918 9.1) for the
// properties that lead from a server address to its calendars: resource type,
// display name, supported components (RFC 4791 5.2.3), the current user's
// principal (RFC 5397) and the principal's calendar homes (RFC 4791 6.2.1).
#pragma once

#include <cstddef>
#include <memory>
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

// How much of a PROPFIND reply the search reads: far more than a server with
// thousands of calendars sends.
inline constexpr size_t kLargestPropfindReply = 16 << 20;
inline constexpr size_t kMostPropfindResponses = 10000;

// Reads a PROPFIND reply while it arrives, in pieces cut anywhere; the reply
// is never held whole. Hrefs are resolved against `requestURL` (RFC 3986 5.2).
class TPropfindReader {
 public:
  explicit TPropfindReader(std::string requestURL);
  ~TPropfindReader();
  TPropfindReader(const TPropfindReader&) = delete;
  TPropfindReader& operator=(const TPropfindReader&) = delete;

  // The next piece. Throws EIdConnectionError when the reply grows beyond
  // kLargestPropfindReply bytes or kMostPropfindResponses responses, or is
  // still gzip-compressed; a reply that is no XML fails only at Finish.
  void Read(const char* data, size_t size);
  // The resources of the reply in document order: every response element with
  // an href and a usable propstat. A response whose elements are malformed or
  // too large is left out. None for an empty reply or one that is no
  // multistatus; throws EDOMParseError when it is not well-formed XML.
  std::vector<TDavResource> Finish();

 private:
  struct TState;
  std::unique_ptr<TState> F;
};

// A whole reply read with TPropfindReader.
std::vector<TDavResource> ReadPropfind(const std::string& reply, const std::string& requestURL);

// A name from a server as it may be shown: without control characters, and
// without the invisible ones that reorder or hide text (bidi and zero-width
// marks), trimmed. `utf8` must be UTF-8.
std::string PlainName(const std::string& utf8);

}  // namespace CalDAV
