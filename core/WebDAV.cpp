#include "WebDAV.h"

#include <curl/curl.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <chrono>

#include "Failures.h"
#include "Transfer.h"
#include "Url.h"

namespace CalDAV {

namespace {

using TClock = std::chrono::steady_clock;

struct TSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TSlist = std::unique_ptr<curl_slist, TSlistDeleter>;

// A password of white space alone counts as none: a Digest challenge is then
// not answered.
bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' '; });
}

bool HasHeader(const std::vector<std::string>& headers, const char* name) {
  const size_t length = std::char_traits<char>::length(name);
  return std::any_of(headers.begin(), headers.end(), [&](const std::string& line) {
    return line.size() > length && line[length] == ':' &&
           strncasecmp(line.c_str(), name, length) == 0;
  });
}

bool IsRedirect(int32_t code) {
  return code >= 300 && code < 400 && code != 304;
}

// While a transfer runs, Cancel ends its wait for the network at once.
class TWakeOnCancel {
 public:
  TWakeOnCancel(TCDTransfer* control, CURLM* multi) : FControl(control) {
    if (FControl) FControl->SetWaker([multi] { curl_multi_wakeup(multi); });
  }
  ~TWakeOnCancel() {
    if (FControl) FControl->SetWaker({});
  }
  TWakeOnCancel(const TWakeOnCancel&) = delete;
  TWakeOnCancel& operator=(const TWakeOnCancel&) = delete;

 private:
  TCDTransfer* FControl;
};

}  // namespace

// What the libcurl callbacks of one request fill in.
struct TIdWebDAV::TTransfer {
  THttpResponse Response;
  std::string Body;
  std::string RedirectURL;
  std::chrono::milliseconds ReadTimeout;
  // The authentication schemes the reply offered (CURLAUTH_* bits).
  long AuthOffered = 0;
  // The request on the wire carries an Authorization header.
  bool SentCredentials = false;
  // A 401 answered credentials: libcurl would answer a Digest challenge
  // once more within the transfer, and the same refused password must not go out again.
  bool CredentialsRefused = false;
  // A Digest nonce that went stale is no refusal; renewed once per transfer.
  bool StaleNonceRenewed = false;
  bool Connected = false;
  bool ReadTimedOut = false;
  curl_off_t BytesSeen = 0;
  // Progress and Cancel of the calendar's requests; null for none.
  TCDTransfer* Control = nullptr;
  TClock::time_point LastActivity = TClock::now();
  char Error[CURL_ERROR_SIZE] = {};

  explicit TTransfer(long readTimeoutMs) : ReadTimeout(readTimeoutMs) {}

  void Activity() { LastActivity = TClock::now(); }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<TTransfer*>(self);
    transfer.Activity();
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
      // A new status line: interim 1xx replies are replaced by the final one.
      transfer.Response.StatusLine = line;
      transfer.Response.Headers.clear();
      const size_t space = line.find(' ');
      if (transfer.SentCredentials && space != std::string::npos &&
          line.compare(space + 1, 3, "401") == 0)
        transfer.CredentialsRefused = true;
    } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
      const size_t value = line.find_first_not_of(" \t", colon + 1);
      transfer.Response.Headers.emplace_back(
          line.substr(0, colon), value == std::string::npos ? std::string() : line.substr(value));
      transfer.NoteStaleNonce(transfer.Response.Headers.back());
    }
    return size * count;
  }

  // RFC 7616 3.3: stale=true asks for the same password with a new nonce.
  void NoteStaleNonce(const std::pair<std::string, std::string>& header) {
    if (!CredentialsRefused || StaleNonceRenewed ||
        strcasecmp(header.first.c_str(), "WWW-Authenticate") != 0)
      return;
    const char* value = header.second.c_str();
    if (strncasecmp(value, "Digest", 6) == 0 &&
        (strcasestr(value, "stale=true") || strcasestr(value, "stale=\"true\""))) {
      CredentialsRefused = false;
      StaleNonceRenewed = true;
    }
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<TTransfer*>(self);
    transfer.Activity();
    transfer.Body.append(data, size * count);
    return size * count;
  }

  // Called before every request libcurl sends, its own retries included.
  static int OnConnected(void* self, char*, char*, int, int) {
    auto& transfer = *static_cast<TTransfer*>(self);
    if (transfer.CredentialsRefused) return CURL_PREREQFUNC_ABORT;
    transfer.Connected = true;
    transfer.Activity();
    return CURL_PREREQFUNC_OK;
  }

  // Sees the request's header block as it goes out.
  static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    if (type != CURLINFO_HEADER_OUT) return 0;
    auto& transfer = *static_cast<TTransfer*>(self);
    const std::string head(data, size);
    transfer.SentCredentials = false;
    for (size_t line = head.find('\n'); line != std::string::npos; line = head.find('\n', line + 1))
      if (strncasecmp(head.c_str() + line + 1, "Authorization:", 14) == 0)
        transfer.SentCredentials = true;
    return 0;
  }

  // The connect phase is bounded by libcurl's connect time-out; after it, a
  // request fails when no byte moved in either direction for ReadTimeout.
  // How long the transfer may wait for its next event before the read time-out
  // is due; libcurl's own timers (the connect time-out) may end the wait sooner.
  int PollWaitMs() const {
    constexpr long kLongestWait = 1000;
    if (!Connected) return kLongestWait;
    const auto due = LastActivity + ReadTimeout - TClock::now();
    const long ms = std::chrono::ceil<std::chrono::milliseconds>(due).count() + 1;
    return static_cast<int>(std::clamp(ms, 1L, kLongestWait));
  }

  static int OnProgress(void* self, curl_off_t expected, curl_off_t received, curl_off_t,
                        curl_off_t sent) {
    auto& transfer = *static_cast<TTransfer*>(self);
    if (transfer.Control) {
      if (transfer.Control->Cancelled()) return 1;
      transfer.Control->SetReceived(received, expected);
    }
    if (!transfer.Connected) return 0;
    if (received + sent != transfer.BytesSeen) {
      transfer.BytesSeen = received + sent;
      transfer.Activity();
      return 0;
    }
    if (TClock::now() - transfer.LastActivity > transfer.ReadTimeout) {
      transfer.ReadTimedOut = true;
      return 1;
    }
    return 0;
  }
};

std::string THttpResponse::Header(const std::string& name) const {
  for (const auto& [key, value] : Headers)
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  return {};
}

void TIdWebDAV::TCurlDeleter::operator()(void* handle) const {
  curl_easy_cleanup(handle);
}

void TIdWebDAV::TMultiDeleter::operator()(void* handle) const {
  curl_multi_cleanup(handle);
}

TIdWebDAV::TIdWebDAV(const THttpSettings& settings)
    : FCurl(curl_easy_init()), FMulti(curl_multi_init()) {
  if (!FCurl || !FMulti) throw EIdConnectionError("Could not initialise the HTTP library.");
  CURL* curl = FCurl.get();
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // With one cached connection, the one a fresh call replaces gets closed.
  curl_multi_setopt(FMulti.get(), CURLMOPT_MAXCONNECTS, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TTransfer::OnHeader);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TTransfer::OnBody);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &TTransfer::OnConnected);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TTransfer::OnProgress);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  // Verbose output goes to OnDebug alone, which looks for credentials.
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &TTransfer::OnDebug);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  char* systemCertificates = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &systemCertificates) == CURLE_OK &&
      systemCertificates)
    FSystemCertificates = systemCertificates;
  SetSettings(settings);
}

void TIdWebDAV::SetSettings(const THttpSettings& settings) {
  FSettings = settings;
  CURL* curl = FCurl.get();
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, FSettings.ConnectTimeoutMs);
  const std::string& certificates =
      FSettings.TrustedCertificates.empty() ? FSystemCertificates : FSettings.TrustedCertificates;
  curl_easy_setopt(curl, CURLOPT_CAINFO, certificates.empty() ? nullptr : certificates.c_str());
}

TIdWebDAV::~TIdWebDAV() = default;

void TIdWebDAV::Perform(const std::string& method, const std::string& url, const std::string* body,
                        const std::vector<std::string>& headers, bool withCredentials,
                        bool freshConnection, TTransfer& transfer) {
  CURL* curl = FCurl.get();
  // The handle keeps every option until it is set again, so each option that
  // differs between requests is set here, for every request.
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer.Error);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &transfer);

  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  if (strcasecmp(method.c_str(), "HEAD") == 0) {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());

  // Basic goes from the first request on, without waiting for a challenge.
  // Digest (RFC 7616) answers the server's nonce; libcurl keeps the nonce of
  // the last challenge, so a later request answers it at once, and a stale
  // nonce is renewed within the request. Other origins get no Authorization
  // header at all.
  curl_easy_setopt(curl, CURLOPT_HTTPAUTH,
                   static_cast<long>(FDigest ? CURLAUTH_DIGEST : CURLAUTH_BASIC));
  curl_easy_setopt(curl, CURLOPT_USERNAME, withCredentials ? FUserName.c_str() : nullptr);
  curl_easy_setopt(curl, CURLOPT_PASSWORD, withCredentials ? FPassword.c_str() : nullptr);

  // An empty Expect header keeps libcurl from announcing the body with
  // "Expect: 100-continue" and waiting for an interim reply some servers never send.
  std::vector<std::string> lines{"Expect:"};
  if (body && !HasHeader(headers, "Content-Type")) lines.emplace_back("Content-Type:");
  lines.insert(lines.end(), headers.begin(), headers.end());
  TSlist list;
  for (const auto& line : lines) {
    curl_slist* extended = curl_slist_append(list.get(), line.c_str());
    if (!extended) throw std::bad_alloc();
    (void)list.release();
    list.reset(extended);
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.get());

  const auto result = static_cast<CURLcode>(Run(transfer));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  if (result == CURLE_OPERATION_TIMEDOUT && !transfer.Connected)
    throw EIdConnectionError("Connect timed out.");
  if (transfer.ReadTimedOut || result == CURLE_OPERATION_TIMEDOUT)
    throw EIdConnectionError("Read timed out.");
  // The refusal stopped libcurl's own second answer: the 401 is the reply.
  const bool refused = result == CURLE_ABORTED_BY_CALLBACK && transfer.CredentialsRefused;
  if (result != CURLE_OK && !refused)
    throw EIdConnectionError(transfer.Error[0] ? transfer.Error : curl_easy_strerror(result));

  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  transfer.Response.ResponseCode = refused ? 401 : static_cast<int32_t>(code);
  curl_easy_getinfo(curl, CURLINFO_HTTPAUTH_AVAIL, &transfer.AuthOffered);
  char* location = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
    transfer.RedirectURL = location;
}

// curl_easy_perform looks at an idle transfer about once a second, so a read
// time-out would fire up to a second late; this loop wakes when it is due.
int TIdWebDAV::Run(TTransfer& transfer) {
  if (FControl) {
    FControl->CheckCancelled();
    FControl->SetReceived(0, 0);
  }
  transfer.Control = FControl;
  CURLM* multi = FMulti.get();
  CURL* curl = FCurl.get();
  const TWakeOnCancel wake(FControl, multi);
  CURLMcode status = curl_multi_add_handle(multi, curl);
  CURLcode result = CURLE_OK;
  bool cancelled = false;
  for (int running = 1; status == CURLM_OK;) {
    status = curl_multi_perform(multi, &running);
    if (status != CURLM_OK) break;
    if (!running) {
      int left = 0;
      while (const CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
          result = message->data.result;
      break;
    }
    if (FControl && FControl->Cancelled()) {
      cancelled = true;  // removing the handle below ends the transfer half-way
      break;
    }
    status = curl_multi_poll(multi, nullptr, 0, transfer.PollWaitMs(), nullptr);
  }
  curl_multi_remove_handle(multi, curl);
  if (cancelled || (result == CURLE_ABORTED_BY_CALLBACK && FControl && FControl->Cancelled()))
    throw ECalDAVCancelled();
  if (status != CURLM_OK) throw EIdConnectionError(curl_multi_strerror(status));
  return result;
}

void TIdWebDAV::ExecuteRequest(const std::string& method, const std::string& url,
                               const std::string* body, std::string* reply,
                               const std::vector<int16_t>& acceptedStatuses,
                               const std::vector<std::string>& headers) {
  if (reply) reply->clear();
  FResponse = {};
  const TOrigin credentialOrigin = OriginOf(url);
  std::string target = url;
  int redirects = 0;
  for (bool fresh = true;; fresh = false) {
    TTransfer transfer(FSettings.ReadTimeoutMs);
    // The user's credentials go only to the origin of the URL the call was given.
    const bool withCredentials =
        !credentialOrigin.Scheme.empty() && OriginOf(target) == credentialOrigin;
    Perform(method, target, body, headers, withCredentials, fresh, transfer);
    FResponse = transfer.Response;
    const int32_t code = FResponse.ResponseCode;

    const bool accepted =
        std::find(acceptedStatuses.begin(), acceptedStatuses.end(), code) != acceptedStatuses.end();
    if (accepted || (code >= 200 && code < 300)) {
      if (reply) *reply = std::move(transfer.Body);
      return;
    }
    if (IsRedirect(code) && !transfer.RedirectURL.empty()) {
      // The second redirect ends the call as its final reply, with no body.
      if (++redirects >= RedirectMaximum) return;
      if (OriginOf(target).Scheme == "https" && OriginOf(transfer.RedirectURL).Scheme != "https")
        throw EIdConnectionError("Refused to follow a redirect from https to an unencrypted URL: " +
                                 transfer.RedirectURL);
      target = transfer.RedirectURL;
      continue;
    }
    // Refused credentials are not sent again: lock-out rules count every
    // attempt. The one retry is for a server that wants Digest and not Basic,
    // since the Digest answer has not been sent yet; the calendar keeps
    // answering with Digest from then on and never falls back to Basic.
    if (code == 401 && withCredentials && !IsBlank(FPassword) && !FDigest &&
        (transfer.AuthOffered & CURLAUTH_DIGEST) && !(transfer.AuthOffered & CURLAUTH_BASIC)) {
      FDigest = true;
      continue;
    }
    throw EIdHTTPProtocolException(FResponse.StatusLine, code, std::move(transfer.Body));
  }
}

std::string TIdWebDAV::Report(const std::string& url, const std::string& body,
                              const std::string& contentType) {
  std::string reply;
  // RFC 4791 7.8: without Depth the query covers the collection alone (Depth 0)
  // and finds no member resource.
  ExecuteRequest("REPORT", url, &body, &reply, {}, {"Depth: 1", "Content-Type: " + contentType});
  return reply;
}

void TIdWebDAV::Delete(const std::string& url, const std::string& condition) {
  std::vector<std::string> headers;
  if (!condition.empty()) headers.push_back(condition);
  ExecuteRequest("DELETE", url, nullptr, nullptr, {}, headers);
  RequireArrival();
}

std::string TIdWebDAV::Put(const std::string& url, const std::string& body,
                           const std::string& contentType, const std::string& condition) {
  std::vector<std::string> headers{"Content-Type: " + contentType};
  if (!condition.empty()) headers.push_back(condition);
  std::string reply;
  ExecuteRequest("PUT", url, &body, &reply, {}, headers);
  RequireArrival();
  return reply;
}

void TIdWebDAV::RequireArrival() const {
  // A call that ends on the redirect it may not follow never reached the resource:
  // a store or a deletion must not pass for done then.
  if (IsRedirect(FResponse.ResponseCode))
    throw EIdHTTPProtocolException(FResponse.StatusLine, FResponse.ResponseCode, {});
}

void TIdWebDAV::Head(const std::string& url) {
  ExecuteRequest("HEAD", url, nullptr, nullptr, {});
}

std::string TIdWebDAV::Get(const std::string& url) {
  std::string reply;
  ExecuteRequest("GET", url, nullptr, &reply, {});
  RequireArrival();
  return reply;
}

}  // namespace CalDAV
