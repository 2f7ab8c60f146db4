// Finding the calendar collections that a server address leads to: the
// address itself, the principal or calendar home it names, the current user's
// principal (RFC 5397), or the server's /.well-known/caldav (RFC 6764); from a
// principal its calendar homes (RFC 4791 6.2.1), and the calendars in them.
#include <optional>
#include <set>

#include "Calendar.h"
#include "ContentLine.h"
#include "Failures.h"
#include "Propfind.h"
#include "Url.h"
#include "WebDAV.h"

namespace CalDAV {

namespace {

// A server that keeps pointing elsewhere is not followed for ever.
constexpr int MaxRequests = 16;
constexpr int MaxRedirects = 5;
const std::vector<int16_t> RedirectStatuses{301, 302, 303, 307, 308};
const char* const PropfindContentType = "Content-Type: application/xml; charset=\"utf-8\"";
// Where common servers keep their DAV root, tried after /.well-known/caldav
// fails: a server may answer its root with a web page of its own.
const char* const WellKnownRoots[] = {"/remote.php/dav/", "/dav.php/", "/caldav.php/", "/SOGo/dav/",
                                      "/dav/"};

std::string WithSlash(std::string url) {
  if (url.empty() || url.back() != '/') url += '/';
  return url;
}

// An address typed without a scheme, as providers give it ("cloud.example.com"),
// is reached over https.
std::string WithScheme(const std::string& address) {
  if (address.empty() || address.find("://") != std::string::npos) return address;
  return "https://" + address;
}

// The last segment of the URL's path, percent-decoded, as a name to show.
std::string LastSegment(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  while (!path.empty() && path.back() == '/') path.pop_back();
  return PlainName(PercentDecoded(path.substr(path.rfind('/') + 1)));
}

// A collection URL with a query or fragment: its members' URLs could not be
// made by adding a name to it, and a request for one would go to the
// collection itself.
bool HasQueryOrFragment(const std::string& url) {
  return url.find_first_of("?#") != std::string::npos;
}

TCDCollectionInfo InfoOf(const TDavResource& resource) {
  TCDCollectionInfo info;
  info.URL = WithSlash(resource.URL);
  info.DisplayName =
      UTF8ToWide(resource.DisplayName.empty() ? LastSegment(resource.URL) : resource.DisplayName);
  info.Events = resource.Events;
  info.Tasks = resource.Tasks;
  return info;
}

class TDiscovery {
 public:
  TDiscovery(TIdWebDAV& client, const std::string& start, const std::vector<std::string>& allowed)
      : FClient(client),
        FStart(WithScheme(start)),
        FSchemeless(!start.empty() && start.find("://") == std::string::npos) {
    FAllowed.push_back(OriginOf(FStart));
    for (const auto& url : allowed) FAllowed.push_back(OriginOf(url));
  }

  std::vector<TCDCollectionInfo> Run() {
    if (FStart.empty()) throw ECalDAVError("The server address is empty.");
    if (const auto typed = DescribeTyped())
      if (auto found = Search(*typed); !found.empty()) return found;
    if (const auto context = Describe(ResolveURL(FStart, "/.well-known/caldav")))
      if (auto found = Search(*context); !found.empty()) return found;
    for (const char* root : WellKnownRoots)
      if (const auto resource = Describe(ResolveURL(FStart, root)))
        if (auto found = Search(*resource); !found.empty()) return found;
    return {};
  }

 private:
  struct TReply {
    std::string URL;  // where the reply came from, after redirects
    std::vector<TDavResource> Resources;
  };

  // The typed address, the first request. An address typed without a scheme
  // went to https; a server there that speaks plain HTTP instead fails the
  // handshake, and the user decides whether the password may travel unencrypted.
  std::optional<TDavResource> DescribeTyped() {
    try {
      return Describe(FStart);
    } catch (const ECalDAVUntrustedCertificate&) {
      throw;
    } catch (const EIdConnectionError& failure) {
      if (!FSchemeless || !IsHandshakeFailure(failure.what())) throw;
      const std::string plain = "http" + FStart.substr(FStart.find("://"));
      if (!AnswersPlainHttp(plain)) throw;
      throw ECalDAVUnencrypted(plain);
    }
  }

  // libcurl names TLS in every handshake failure it reports.
  static bool IsHandshakeFailure(const std::string& wording) {
    return wording.find("SSL") != std::string::npos || wording.find("TLS") != std::string::npos;
  }

  // Whether an HTTP server answers at `url`: asked without credentials, so
  // that nothing secret travels unencrypted before the user agrees.
  bool AnswersPlainHttp(const std::string& url) const {
    TIdWebDAV probe(FClient.Settings());
    try {
      probe.ExecuteRequest("OPTIONS", url, nullptr, nullptr, {});
    } catch (const EIdHTTPProtocolException&) {
    } catch (const EIdConnectionError&) {
      return false;
    }
    return true;
  }

  bool Allowed(const std::string& url) const {
    const TOrigin origin = OriginOf(url);
    for (const auto& allowed : FAllowed)
      if (origin == allowed) return true;
    return false;
  }

  // The credentials go with every request: only to servers the user chose.
  void RequireAllowed(const std::string& url) const {
    if (Allowed(url)) return;
    if (FAllowed.front().Scheme == "https" && OriginOf(url).Scheme != "https")
      throw EIdConnectionError("Refused to go on from https to an unencrypted URL: " + url);
    throw ECalDAVOtherOrigin(url);
  }

  // A PROPFIND with redirects followed here, so that each new server is
  // checked first. Empty when the address has nothing to offer (an error
  // status, a reply that is no multistatus); a refused login fails.
  std::optional<TReply> Propfind(std::string url, int depth) {
    for (int redirects = 0; redirects <= MaxRedirects && !url.empty(); ++redirects) {
      RequireAllowed(url);
      if (++FRequests > MaxRequests) return std::nullopt;
      const std::string body = CalendarSearchPropfind;
      // The reply is read while it arrives, within the reader's budget.
      TPropfindReader reader(url);
      try {
        FClient.StreamRequest("PROPFIND", url, &body,
                              [&reader](const char* data, size_t size) { reader.Read(data, size); },
                              RedirectStatuses,
                              {"Depth: " + std::to_string(depth), PropfindContentType});
      } catch (const EIdHTTPProtocolException& e) {
        if (e.ErrorCode() == 401) throw;
        return std::nullopt;
      }
      const int32_t code = FClient.Response().ResponseCode;
      if (code >= 300 && code < 400) {
        url = ResolveURL(url, FClient.Response().Header("Location"));
        continue;
      }
      try {
        return TReply{url, reader.Finish()};
      } catch (const EDOMParseError&) {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // The resource at `url` as a Depth 0 PROPFIND describes it. A reply naming
  // only resources on other servers describes nothing: a calendar found there
  // would take the password to a server the user did not choose.
  std::optional<TDavResource> Describe(const std::string& url) {
    if (!FDescribed.insert(WithSlash(url)).second) return std::nullopt;
    const auto reply = Propfind(url, 0);
    if (!reply) return std::nullopt;
    for (const auto& resource : reply->Resources)
      if (WithSlash(resource.URL) == WithSlash(reply->URL)) return resource;
    for (const auto& resource : reply->Resources)
      if (Allowed(resource.URL)) return resource;
    return std::nullopt;
  }

  // The calendars among the members of a collection (Depth 1).
  std::vector<TCDCollectionInfo> CalendarsIn(const std::string& url) {
    std::vector<TCDCollectionInfo> calendars;
    if (!FListed.insert(WithSlash(url)).second) return calendars;
    const auto reply = Propfind(url, 1);
    if (!reply) return calendars;
    std::set<std::string> seen;
    for (const auto& resource : reply->Resources) {
      // A calendar on another server would take the password there unasked.
      if (!resource.Calendar || !Allowed(resource.URL) || HasQueryOrFragment(resource.URL))
        continue;
      if (seen.insert(WithSlash(resource.URL)).second) calendars.push_back(InfoOf(resource));
    }
    return calendars;
  }

  // The resource as a calendar, as a principal with calendar homes, as a
  // calendar home, and then its current user's principal.
  std::vector<TCDCollectionInfo> Search(const TDavResource& resource) {
    if (resource.Calendar)
      return HasQueryOrFragment(resource.URL) ? std::vector<TCDCollectionInfo>{}
                                              : std::vector<TCDCollectionInfo>{InfoOf(resource)};
    for (const auto& home : resource.CalendarHomes)
      if (auto found = CalendarsIn(home); !found.empty()) return found;
    if (resource.Collection)
      if (auto found = CalendarsIn(resource.URL); !found.empty()) return found;
    if (!resource.CurrentUserPrincipal.empty())
      if (const auto principal = Describe(resource.CurrentUserPrincipal)) return Search(*principal);
    return {};
  }

  TIdWebDAV& FClient;
  std::string FStart;
  bool FSchemeless;               // the user typed no scheme: https was our choice
  std::vector<TOrigin> FAllowed;  // the typed address's server first
  std::set<std::string> FDescribed, FListed;
  int FRequests = 0;
};

}  // namespace

std::vector<TCDCollectionInfo> TCDCalendar::Discover() {
  return TDiscovery(*FWebDAV, FURL, FAllowedOrigins).Run();
}

}  // namespace CalDAV
