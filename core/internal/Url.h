// Taking URLs apart and putting them together (RFC 3986), through libcurl's
// URL parser.
#pragma once

#include <optional>
#include <string>

namespace CalDAV {

// Scheme, host and port of a URL (RFC 6454), in lower case and with the
// scheme's default port filled in, so that http://Host/ and http://host:80/
// have the same origin. All three are empty for a text that is no URL.
struct TOrigin {
  std::string Scheme, Host, Port;
  bool operator==(const TOrigin&) const = default;
};
TOrigin OriginOf(const std::string& url);

// The parts of a URL the client compares.
struct TURLParts {
  std::string URL;  // the whole URL, normalised
  TOrigin Origin;
  std::string Path;
  bool HasQueryOrFragment = false;
};

// "https://host:443": the origin as a person reads it, without any path or user info.
std::string OriginText(const TOrigin& origin);

// The URL `reference` names, resolved against `base` when it is relative
// (RFC 3986 5.2); nothing when it cannot be parsed.
std::optional<TURLParts> ParseURL(const std::string& reference, const std::string& base = {});

// `reference` (absolute, absolute-path or relative) resolved against the
// absolute URL `base` (RFC 3986 5.2). Empty when either cannot be read.
// Neither this nor ParseURL keeps a user name or password written into the
// URL: from a server, that is a way to disguise another host as the typed one.
std::string ResolveURL(const std::string& base, const std::string& reference);

// The URL without a user name, password or login options; empty when it
// cannot be read.
std::string WithoutUserInfo(const std::string& url);

// The text with every "%" and two hexadecimal digits replaced by that byte.
std::string PercentDecoded(const std::string& text);

}  // namespace CalDAV
