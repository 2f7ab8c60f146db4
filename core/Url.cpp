// Taking URLs apart and putting them together with libcurl's URL parser.
#include "Url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace CalDAV {

namespace {

// Lets TUrl free a libcurl handle with curl_url_cleanup when it goes out of scope, on every early
// return of Parsed.
struct TUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using TUrl = std::unique_ptr<CURLU, TUrlDeleter>;

std::string AsciiLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    // Only A to Z are lowered, whatever the C locale says; bytes above 127 pass unchanged.
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return text;
}

std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  // Any failure, an absent part included, yields an empty string, so callers cannot tell a missing
  // part from an empty one.
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return {};
  std::string result = text;
  // libcurl allocates the text, so it is copied first and then freed with curl_free.
  curl_free(text);
  return result;
}

// `reference` read on its own, or resolved against `base` when one is given:
// with a base set, libcurl resolves a relative reference against it.
// `firstFlags` applies to the first URL read. Null when either cannot be read.
TUrl Parsed(const std::string& reference, const std::string& base, unsigned firstFlags) {
  TUrl url(curl_url());
  if (!url) return nullptr;
  if (!base.empty() &&
      curl_url_set(url.get(), CURLUPART_URL, base.c_str(), firstFlags) != CURLUE_OK)
    return nullptr;
  if (curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), base.empty() ? firstFlags : 0) !=
      CURLUE_OK)
    return nullptr;
  // Clearing user, password and options means every URL read back from the result carries no
  // credentials.
  for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS})
    curl_url_set(url.get(), part, nullptr, 0);
  return url;
}

}  // namespace

std::optional<TURLParts> ParseURL(const std::string& reference, const std::string& base) {
  // Only ParseURL lets libcurl guess a scheme for a reference that lacks one.
  const TUrl url = Parsed(reference, base, CURLU_GUESS_SCHEME);
  if (!url) return std::nullopt;
  TURLParts parts;
  parts.URL = UrlPart(url.get(), CURLUPART_URL, 0);
  parts.Origin = {AsciiLower(UrlPart(url.get(), CURLUPART_SCHEME, 0)),
                  AsciiLower(UrlPart(url.get(), CURLUPART_HOST, 0)),
                  UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)};
  parts.Path = UrlPart(url.get(), CURLUPART_PATH, 0);
  parts.HasQueryOrFragment = !UrlPart(url.get(), CURLUPART_QUERY, 0).empty() ||
                             !UrlPart(url.get(), CURLUPART_FRAGMENT, 0).empty();
  return parts;
}

std::string OriginText(const TOrigin& origin) {
  return origin.Scheme + "://" + origin.Host + ":" + origin.Port;
}

std::string WithoutUserInfo(const std::string& url) {
  const TUrl parsed = Parsed(url, {}, 0);
  return parsed ? UrlPart(parsed.get(), CURLUPART_URL, 0) : std::string();
}

TOrigin OriginOf(const std::string& url) {
  const auto parts = ParseURL(url);
  return parts ? parts->Origin : TOrigin{};
}

std::string ResolveURL(const std::string& base, const std::string& reference) {
  // Without a base nothing is resolved, not even an absolute reference.
  if (base.empty()) return {};
  const TUrl url = Parsed(reference, base, 0);
  return url ? UrlPart(url.get(), CURLUPART_URL, 0) : std::string();
}

std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      // Each valid %XX becomes one raw byte, so %40 becomes @; a % without two hex digits after it
      // is copied as written.
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace CalDAV
