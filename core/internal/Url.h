// The parts of a URL the client compares: its origin (RFC 6454) and its path,
// read with libcurl's URL parser.
#pragma once

#include <optional>
#include <string>

namespace CalDAV {

struct TOrigin {
  std::string Scheme, Host, Port;
  bool operator==(const TOrigin&) const = default;
};

struct TURLParts {
  std::string URL;  // the whole URL, normalised
  TOrigin Origin;
  std::string Path;
  bool HasQueryOrFragment = false;
};

// The URL `reference` names, resolved against `base` when it is relative
// (RFC 3986 5.2); nothing when it cannot be parsed. Scheme and host are in
// lower case and the port is filled in, so that http://Host/ and
// http://host:80/ have the same origin.
std::optional<TURLParts> ParseURL(const std::string& reference, const std::string& base = {});

// Scheme, host and port of a URL; all empty when it cannot be parsed.
TOrigin OriginOf(const std::string& url);

}  // namespace CalDAV
