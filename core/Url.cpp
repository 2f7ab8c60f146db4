// The parts of a URL the client compares, read with libcurl's URL parser.
#include "Url.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace CalDAV {

namespace {

struct TUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string AsciiLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return text;
}

std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return {};
  std::string result = text;
  curl_free(text);
  return result;
}

}  // namespace

std::optional<TURLParts> ParseURL(const std::string& reference, const std::string& base) {
  std::unique_ptr<CURLU, TUrlDeleter> url(curl_url());
  if (!url) return std::nullopt;
  if (!base.empty() &&
      curl_url_set(url.get(), CURLUPART_URL, base.c_str(), CURLU_GUESS_SCHEME) != CURLUE_OK)
    return std::nullopt;
  // With a base set, libcurl resolves a relative reference against it.
  if (curl_url_set(url.get(), CURLUPART_URL, reference.c_str(),
                   base.empty() ? CURLU_GUESS_SCHEME : 0) != CURLUE_OK)
    return std::nullopt;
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

TOrigin OriginOf(const std::string& url) {
  const auto parts = ParseURL(url);
  return parts ? parts->Origin : TOrigin{};
}

}  // namespace CalDAV
