#include "WebDAV.h"

#include <curl/curl.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "Failures.h"
#include "HeaderText.h"
#include "PeerCertificate.h"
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

// "HTTP/1.1 100 Continue" and the other 1xx replies that precede the final one.
bool IsInterim(const std::string& statusLine) {
  const size_t space = statusLine.find(' ');
  return space != std::string::npos && statusLine.compare(space + 1, 1, "1") == 0;
}

// Methods that change nothing on the server (RFC 7231 4.2.1, RFC 4918 9.1,
// RFC 3253 3.6): only these may follow a redirect to another origin.
bool IsSafeMethod(const std::string& method) {
  for (const char* safe : {"GET", "HEAD", "OPTIONS", "PROPFIND", "REPORT"})
    if (strcasecmp(method.c_str(), safe) == 0) return true;
  return false;
}

// "512 MB", "64 kB": a size as a person reads it.
std::string SizeText(int64_t bytes) {
  if (bytes >= (int64_t{1} << 20)) return std::to_string(bytes >> 20) + " MB";
  if (bytes >= 1024) return std::to_string(bytes >> 10) + " kB";
  return std::to_string(bytes) + " bytes";
}

// "30 seconds", "250 ms".
std::string DurationText(long ms) {
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
  return std::to_string(ms) + " ms";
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

// The code of a status line ("HTTP/1.1 207 Multi-Status" gives 207); 0 for none.
int32_t StatusCode(const std::string& statusLine) {
  const size_t space = statusLine.find(' ');
  return space == std::string::npos ? 0 : std::atoi(statusLine.c_str() + space + 1);
}

}  // namespace

// What the libcurl callbacks of one request fill in.
struct TIdWebDAV::TTransfer {
  THttpResponse Response;
  // Where the final reply's body goes when it is one the call takes (2xx or an
  // accepted status); null to keep it in Body like every other reply's.
  const TBodyReader* Reader;
  const std::vector<int16_t>& AcceptedStatuses;
  bool BodyToReader = false;
  std::string Body;
  int64_t BodyBytes = 0;
  std::string RedirectURL;
  std::chrono::milliseconds ReadTimeout;
  std::chrono::milliseconds FirstByteTimeout;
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
  // The request went out whole, body included.
  bool RequestSent = false;
  // A reply is arriving: its status line came, and it is not an interim (1xx)
  // reply that ended, after which the server may think again.
  bool InReply = false;
  bool ReadTimedOut = false;
  bool FirstByteTimedOut = false;
  // The slow-transfer floor: the bytes that must move within each window.
  std::chrono::milliseconds SlowWindow;
  int64_t SlowWindowBytes;
  TClock::time_point WindowStart = TClock::now();
  int64_t WindowStartBytes = 0;
  bool TooSlow = false;
  int InterimLeft;
  bool TooManyInterim = false;
  // The blank line after the final reply's headers arrived: libcurl reports a
  // connection closed in the middle of the headers as a success.
  bool HeadersEnded = false;
  static constexpr int64_t kMaxHeaderBytes = 1 << 20;
  int64_t MaxReplyBytes;
  int64_t HeaderBytes = 0;
  bool TooLarge = false;
  // Header lines (trailers included) beyond kMaxHeaderBytes.
  bool TooManyHeaderBytes = false;
  // What a callback threw: no exception may pass through libcurl.
  std::exception_ptr Failure;
  curl_off_t BytesSeen = 0;
  // Progress and Cancel of the calendar's requests; null for none.
  TCDTransfer* Control = nullptr;
  TClock::time_point LastActivity = TClock::now();
  char Error[CURL_ERROR_SIZE] = {};
  // The certificate the server showed, kept while OpenSSL verifies it.
  TPeerCertificate Peer;

  TTransfer(const THttpSettings& settings, const TBodyReader* reader,
            const std::vector<int16_t>& acceptedStatuses)
      : Reader(reader),
        AcceptedStatuses(acceptedStatuses),
        ReadTimeout(settings.ReadTimeoutMs),
        FirstByteTimeout(settings.FirstByteTimeoutMs),
        SlowWindow(settings.SlowTransferWindowMs),
        SlowWindowBytes(int64_t{settings.SlowTransferBytesPerSecond} *
                        settings.SlowTransferWindowMs / 1000),
        InterimLeft(settings.MaxInterimReplies),
        MaxReplyBytes(settings.MaxReplyBytes) {}

  void Activity() { LastActivity = TClock::now(); }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<TTransfer*>(self);
    try {
      return transfer.ReadHeader(std::string(data, size * count)) ? size * count : 0;
    } catch (...) {
      transfer.Failure = std::current_exception();
      return 0;
    }
  }

  // False ends the transfer.
  bool ReadHeader(std::string line) {
    Activity();
    if (!InReply) {
      InReply = true;
      // The slow-transfer window starts with the reply, not with the wait for it.
      RestartWindow();
    }
    // libcurl bounds each header line, not their number: an endless header block
    // counts against the reply's cap.
    HeaderBytes += static_cast<int64_t>(line.size());
    if (HeaderBytes > std::min<int64_t>(MaxReplyBytes, kMaxHeaderBytes)) {
      (HeaderBytes > MaxReplyBytes ? TooLarge : TooManyHeaderBytes) = true;
      return false;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
      // A new status line: interim 1xx replies are replaced by the final one.
      Response.StatusLine = line;
      Response.Headers.clear();
      HeadersEnded = false;
      const size_t space = line.find(' ');
      if (SentCredentials && space != std::string::npos && line.compare(space + 1, 3, "401") == 0)
        CredentialsRefused = true;
      // An endless run of 1xx replies would keep the request open for ever.
      if (IsInterim(line) && --InterimLeft < 0) {
        TooManyInterim = true;
        return false;
      }
    } else if (line.empty()) {
      HeadersEnded = !IsInterim(Response.StatusLine);
      InReply = HeadersEnded;
      BodyToReader = HeadersEnded && Reader && Takes(StatusCode(Response.StatusLine));
    } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
      const size_t value = line.find_first_not_of(" \t", colon + 1);
      Response.Headers.emplace_back(
          line.substr(0, colon), value == std::string::npos ? std::string() : line.substr(value));
      NoteStaleNonce(Response.Headers.back());
    }
    return true;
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

  // A reply the call ends with rather than fails on.
  bool Takes(int32_t code) const {
    return (code >= 200 && code < 300) ||
           std::find(AcceptedStatuses.begin(), AcceptedStatuses.end(), code) !=
               AcceptedStatuses.end();
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<TTransfer*>(self);
    transfer.Activity();
    const size_t length = size * count;
    transfer.BodyBytes += static_cast<int64_t>(length);
    if (transfer.BodyBytes > transfer.MaxReplyBytes) {
      transfer.TooLarge = true;
      return 0;
    }
    // libcurl may decode a large compressed piece in many calls before the
    // transfer loop looks again: Cancel ends it between them.
    if (transfer.Control && transfer.Control->Cancelled()) return 0;
    try {
      if (transfer.BodyToReader) {
        const TClock::time_point started = TClock::now();
        (*transfer.Reader)(data, length);
        // The time the reader took is the client's, not the server's.
        transfer.WindowStart += TClock::now() - started;
        transfer.Activity();
      } else if (transfer.Body.size() < KeptBodyBytes) {
        transfer.Body.append(data, std::min(length, KeptBodyBytes - transfer.Body.size()));
      }
    } catch (...) {
      transfer.Failure = std::current_exception();
      return 0;
    }
    return length;
  }

  // Called before every request libcurl sends, its own retries included.
  static int OnConnected(void* self, char*, char*, int, int) {
    auto& transfer = *static_cast<TTransfer*>(self);
    if (transfer.CredentialsRefused) return CURL_PREREQFUNC_ABORT;
    transfer.Connected = true;
    transfer.Activity();
    transfer.WindowStart = transfer.LastActivity;
    return CURL_PREREQFUNC_OK;
  }

  // Sees the request's header block as it goes out.
  static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    if (type != CURLINFO_HEADER_OUT) return 0;
    auto& transfer = *static_cast<TTransfer*>(self);
    const std::string_view head(data, size);
    transfer.SentCredentials = false;
    for (size_t line = head.find('\n'); line != std::string_view::npos;
         line = head.find('\n', line + 1)) {
      const std::string_view next = head.substr(line + 1);
      if (next.size() >= 14 && strncasecmp(next.data(), "Authorization:", 14) == 0)
        transfer.SentCredentials = true;
    }
    return 0;
  }

  // Sent whole, and waiting for the server to start a reply.
  bool AwaitingReply() const { return Connected && RequestSent && !InReply; }

  // The connect phase is bounded by libcurl's connect time-out; after it, a
  // request fails when no byte moved in either direction for this long.
  std::chrono::milliseconds IdleLimit() const {
    return AwaitingReply() ? FirstByteTimeout : ReadTimeout;
  }

  // How long the transfer may wait for its next event before the idle limit
  // is due; libcurl's own timers (the connect time-out) may end the wait sooner.
  int PollWaitMs() const {
    constexpr long kLongestWait = 1000;
    if (!Connected) return kLongestWait;
    const auto due = LastActivity + IdleLimit() - TClock::now();
    const long ms = std::chrono::ceil<std::chrono::milliseconds>(due).count() + 1;
    return static_cast<int>(std::clamp(ms, 1L, kLongestWait));
  }

  // True when a whole window has passed with fewer bytes moved than the floor;
  // otherwise a passed window starts the next one. The wait for the server's
  // reply is never too slow.
  bool BelowFloor() {
    if (AwaitingReply() || TClock::now() - WindowStart < SlowWindow) return false;
    if (BytesSeen + HeaderBytes - WindowStartBytes < SlowWindowBytes) return true;
    RestartWindow();
    return false;
  }

  void RestartWindow() {
    WindowStart = TClock::now();
    WindowStartBytes = BytesSeen + HeaderBytes;
  }

  static int OnProgress(void* self, curl_off_t expected, curl_off_t received,
                        curl_off_t uploadTotal, curl_off_t sent) {
    auto& transfer = *static_cast<TTransfer*>(self);
    if (transfer.Control) {
      if (transfer.Control->Cancelled()) return 1;
      transfer.Control->SetReceived(received, expected);
    }
    if (!transfer.Connected) return 0;
    if (sent >= uploadTotal) transfer.RequestSent = true;
    if (transfer.BelowFloor()) {
      transfer.TooSlow = true;
      return 1;
    }
    if (received + sent != transfer.BytesSeen) {
      transfer.BytesSeen = received + sent;
      transfer.Activity();
      return 0;
    }
    if (TClock::now() - transfer.LastActivity > transfer.IdleLimit()) {
      (transfer.AwaitingReply() ? transfer.FirstByteTimedOut : transfer.ReadTimedOut) = true;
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
  // A resumed TLS session skips the certificate, and with it the check of a
  // pin set or removed since.
  curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);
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
  // A Content-Length above the cap fails before any of the body arrives.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(FSettings.MaxReplyBytes));
  const std::string& certificates =
      FSettings.TrustedCertificates.empty() ? FSystemCertificates : FSettings.TrustedCertificates;
  curl_easy_setopt(curl, CURLOPT_CAINFO, certificates.empty() ? nullptr : certificates.c_str());
}

TIdWebDAV::~TIdWebDAV() = default;

void TIdWebDAV::CheckCancelled() const {
  if (FControl) FControl->CheckCancelled();
}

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
  SetTrust(curl, FSettings, url, &transfer.Peer);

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
  // "" offers every encoding libcurl was built to decode, and decodes the reply.
  const bool compressed = FSettings.CompressedListings && strcasecmp(method.c_str(), "REPORT") == 0;
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, compressed ? "" : nullptr);

  // Basic goes from the first request on, without waiting for a challenge.
  // Digest (RFC 7616) answers the server's nonce; libcurl keeps the nonce of
  // the last challenge, so a later request answers it at once, and a stale
  // nonce is renewed within the request. Other origins get no Authorization
  // header at all.
  // With neither a user name nor a password there is nothing to send: an
  // empty Basic header would only say so.
  const bool credentials = withCredentials && !(FUserName.empty() && FPassword.empty());
  curl_easy_setopt(curl, CURLOPT_HTTPAUTH,
                   static_cast<long>(FDigest ? CURLAUTH_DIGEST : CURLAUTH_BASIC));
  curl_easy_setopt(curl, CURLOPT_USERNAME, credentials ? FUserName.c_str() : nullptr);
  curl_easy_setopt(curl, CURLOPT_PASSWORD, credentials ? FPassword.c_str() : nullptr);

  // A line that came with text from a reply must not end early or add lines.
  for (const auto& line : headers)
    if (!IsHeaderSafe(line))
      throw ECalDAVError(
          "The request was not sent: one of its header lines holds a control character.");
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

  CURLcode result = CURLE_OK;
  {
    // The handle must not keep pointers to the list and the error buffer, which
    // end with this call, whichever way it ends.
    const std::unique_ptr<CURL, void (*)(CURL*)> forget(curl, [](CURL* handle) {
      curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
      curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    });
    result = static_cast<CURLcode>(Run(transfer));
  }
  // The handshake failed on the certificate, before any byte of the request.
  if ((result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_PINNEDPUBKEYNOTMATCH) &&
      !transfer.Peer.Der.empty())
    throw UntrustedCertificate(url, PinFor(FSettings, url), transfer.Peer.Der,
                               transfer.Error[0] ? transfer.Error : curl_easy_strerror(result));
  if (transfer.TooLarge || result == CURLE_FILESIZE_EXCEEDED)
    throw EIdConnectionError(
        "The reply is too large: the server sent more than " + SizeText(FSettings.MaxReplyBytes) +
        ". Check that the address points to a calendar, not to a file or a stream.");
  if (transfer.TooManyHeaderBytes)
    throw EIdConnectionError("The server sent more than " + SizeText(TTransfer::kMaxHeaderBytes) +
                             " of header lines. Try again later.");
  if (transfer.Failure) std::rethrow_exception(transfer.Failure);
  if (transfer.TooSlow)
    throw EIdConnectionError("The server sent its reply too slowly (less than " +
                             SizeText(FSettings.SlowTransferBytesPerSecond) + " a second over " +
                             DurationText(FSettings.SlowTransferWindowMs) + "). Try again later.");
  if (transfer.TooManyInterim)
    throw EIdConnectionError(
        "The server sent interim replies (1xx) without end. Try again later.\r\n" +
        transfer.Response.StatusLine);
  if (result == CURLE_OPERATION_TIMEDOUT && !transfer.Connected)
    throw EIdConnectionError("Connect timed out.");
  if (transfer.FirstByteTimedOut)
    throw EIdConnectionError(
        "The server did not start its reply within " + DurationText(FSettings.FirstByteTimeoutMs) +
        ". Try again later.\r\nNo byte of a reply to the " + method + " request came within " +
        std::to_string(FSettings.FirstByteTimeoutMs) + " ms.");
  if (transfer.ReadTimedOut || result == CURLE_OPERATION_TIMEDOUT)
    throw EIdConnectionError("Read timed out.");
  // Every write our callback refuses is accounted for above: any other comes
  // from libcurl's decoder, which refuses bytes after the compressed data's end.
  if (result == CURLE_BAD_CONTENT_ENCODING || result == CURLE_WRITE_ERROR)
    throw EIdConnectionError(
        "The server's compressed reply could not be decoded. Try again later.\r\n" +
        std::string(transfer.Error[0] ? transfer.Error : curl_easy_strerror(result)));
  // The refusal stopped libcurl's own second answer: the 401 is the reply.
  const bool refused = result == CURLE_ABORTED_BY_CALLBACK && transfer.CredentialsRefused;
  if (result != CURLE_OK && !refused)
    throw EIdConnectionError(transfer.Error[0] ? transfer.Error : curl_easy_strerror(result));
  if (!transfer.HeadersEnded)
    throw EIdConnectionError("The server closed the connection before its reply was complete.");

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
  // A callback that saw Cancel ended the transfer with a failure of its own.
  if (cancelled || (result != CURLE_OK && FControl && FControl->Cancelled()))
    throw ECalDAVCancelled();
  if (status != CURLM_OK) throw EIdConnectionError(curl_multi_strerror(status));
  return result;
}

void TIdWebDAV::ExecuteRequest(const std::string& method, const std::string& url,
                               const std::string* body, std::string* reply,
                               const std::vector<int16_t>& acceptedStatuses,
                               const std::vector<std::string>& headers) {
  TBodyReader appendToReply;
  if (reply) {
    reply->clear();
    appendToReply = [reply](const char* data, size_t size) { reply->append(data, size); };
  }
  Execute(method, url, body, reply ? &appendToReply : nullptr, acceptedStatuses, headers);
}

void TIdWebDAV::StreamRequest(const std::string& method, const std::string& url,
                              const std::string* body, const TBodyReader& reader,
                              const std::vector<int16_t>& acceptedStatuses,
                              const std::vector<std::string>& headers) {
  Execute(method, url, body, &reader, acceptedStatuses, headers);
}

void TIdWebDAV::Execute(const std::string& method, const std::string& url, const std::string* body,
                        const TBodyReader* reader, const std::vector<int16_t>& acceptedStatuses,
                        const std::vector<std::string>& headers) try {
  FResponse = {};
  const TOrigin credentialOrigin = OriginOf(url);
  std::string target = url;
  int redirects = 0;
  for (bool fresh = true;; fresh = false) {
    TTransfer transfer(FSettings, reader, acceptedStatuses);
    // The user's credentials go only to the origin of the URL the call was given.
    const bool withCredentials =
        !credentialOrigin.Scheme.empty() && OriginOf(target) == credentialOrigin;
    Perform(method, target, body, headers, withCredentials, fresh, transfer);
    FResponse = transfer.Response;
    FResponse.URL = target;
    const int32_t code = FResponse.ResponseCode;

    if (transfer.Takes(code)) return;
    if (IsRedirect(code) && !transfer.RedirectURL.empty()) {
      // A second redirect fails the call: its empty body must not pass for a reply.
      if (++redirects >= RedirectMaximum)
        throw EIdHTTPProtocolException(FResponse.StatusLine, code, std::move(transfer.Body));
      const TOrigin next = OriginOf(transfer.RedirectURL);
      if (OriginOf(target).Scheme == "https" && next.Scheme != "https")
        throw EIdConnectionError("Refused to follow a redirect from https to an unencrypted URL: " +
                                 transfer.RedirectURL);
      // A store or a deletion sent on to another server did not happen on this one.
      if (!IsSafeMethod(method) && next != OriginOf(target))
        throw EIdConnectionError("The server sent the " + method +
                                 " request on to another server, so nothing was changed; "
                                 "check the calendar address.\r\n" +
                                 FResponse.StatusLine + "\r\nLocation: " + OriginText(next));
      // A user name in the Location is the server's, never the user's to send.
      target = WithoutUserInfo(transfer.RedirectURL);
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
} catch (const std::bad_alloc&) {
  // The handle holds nothing of the failed request, so the calendar stays usable.
  throw EIdConnectionError(
      "There was not enough memory for the server's reply. Close other programs and try again.");
}

std::string TIdWebDAV::Report(const std::string& url, const std::string& body,
                              const std::string& contentType) {
  std::string reply;
  Report(url, body, contentType,
         [&reply](const char* data, size_t size) { reply.append(data, size); });
  return reply;
}

void TIdWebDAV::Report(const std::string& url, const std::string& body,
                       const std::string& contentType, const TBodyReader& reader) {
  // RFC 4791 7.8: without Depth the query covers the collection alone (Depth 0)
  // and finds no member resource.
  Execute("REPORT", url, &body, &reader, {}, {"Depth: 1", "Content-Type: " + contentType});
}

void TIdWebDAV::Delete(const std::string& url, const std::string& condition) {
  std::vector<std::string> headers;
  if (!condition.empty()) headers.push_back(condition);
  ExecuteRequest("DELETE", url, nullptr, nullptr, {}, headers);
}

void TIdWebDAV::Put(const std::string& url, const std::string& body, const std::string& contentType,
                    const std::string& condition) {
  std::vector<std::string> headers{"Content-Type: " + contentType};
  if (!condition.empty()) headers.push_back(condition);
  ExecuteRequest("PUT", url, &body, nullptr, {}, headers);
}

void TIdWebDAV::Head(const std::string& url) {
  ExecuteRequest("HEAD", url, nullptr, nullptr, {});
}

std::string TIdWebDAV::Get(const std::string& url) {
  std::string reply;
  ExecuteRequest("GET", url, nullptr, &reply, {});
  return reply;
}

}  // namespace CalDAV
