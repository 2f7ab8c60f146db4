// The HTTP client through which every request of the calendar goes: one libcurl
// easy handle for the calendar's life, with its cookies kept in memory.
// Redirects and 401 replies are handled here rather than by libcurl, so that
// the credentials reach only the origin of the URL a call was given, and a
// refused login is not tried again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "HttpSettings.h"

namespace CalDAV {

class TCDTransfer;

// The final reply of the last call.
struct THttpResponse {
  int32_t ResponseCode = 0;
  std::string StatusLine;  // as received, without CR LF
  std::vector<std::pair<std::string, std::string>> Headers;
  // The URL the reply came from, after the redirect that was followed; no user info.
  std::string URL;

  // The value of the first header of that name (any letter case); empty when absent.
  std::string Header(const std::string& name) const;
};

// Takes the body of a call's final reply piece by piece while it arrives, when
// that reply is one the call ends with (2xx or an accepted status); the start
// of any other reply's body, as much as a failure shows, goes into its failure.
// A throw ends the transfer at once, and the call with that exception.
using TBodyReader = std::function<void(const char* data, size_t size)>;

class TIdWebDAV {
 public:
  // At most one redirect is followed per call: a second redirect reply fails it.
  static constexpr int RedirectMaximum = 2;
  // How much of a body that is not handed on is kept: enough for what a
  // failure shows of it.
  static constexpr size_t KeptBodyBytes = 8 << 10;

  explicit TIdWebDAV(const THttpSettings& settings = {});
  ~TIdWebDAV();
  TIdWebDAV(const TIdWebDAV&) = delete;
  TIdWebDAV& operator=(const TIdWebDAV&) = delete;

  void SetUserName(const std::string& name) { FUserName = name; }
  void SetPassword(const std::string& password) { FPassword = password; }
  void SetSettings(const THttpSettings& settings);
  const THttpSettings& Settings() const { return FSettings; }
  // Every later request reports its progress to `transfer` and ends when it is
  // cancelled; null for none. Not owned.
  void SetTransfer(TCDTransfer* transfer) { FControl = transfer; }
  // Throws ECalDAVCancelled once the transfer set was cancelled: for work
  // between requests that may take long.
  void CheckCancelled() const;

  // Sends one request, following at most one redirect. A 401 ends the call,
  // except the first one that asks for Digest where Basic was sent: the call
  // and every later one then answer with Digest. `body` (may be null) is sent whole with its
  // Content-Length; `reply` (may be null) receives the final reply's body; `headers` are extra
  // request header lines ("Name: value"). Each call starts on a new connection.
  // Throws EIdHTTPProtocolException for a failing status (the message is the
  // status line), EIdConnectionError for everything else.
  void ExecuteRequest(const std::string& method, const std::string& url, const std::string* body,
                      std::string* reply, const std::vector<int16_t>& acceptedStatuses,
                      const std::vector<std::string>& headers = {});
  // The same, the body handed to `reader` while it arrives rather than held whole.
  void StreamRequest(const std::string& method, const std::string& url, const std::string* body,
                     const TBodyReader& reader, const std::vector<int16_t>& acceptedStatuses,
                     const std::vector<std::string>& headers = {});

  // The operations the calendar uses.
  // A calendar-query REPORT over the collection's members (Depth: 1).
  std::string Report(const std::string& url, const std::string& body,
                     const std::string& contentType);
  // The same, its reply handed to `reader` while it arrives rather than held whole.
  void Report(const std::string& url, const std::string& body, const std::string& contentType,
              const TBodyReader& reader);
  // `condition` is an If-Match or If-None-Match header line, or empty.
  void Delete(const std::string& url, const std::string& condition = {});
  // The reply's body is not kept: a store needs only its status and headers.
  void Put(const std::string& url, const std::string& body, const std::string& contentType,
           const std::string& condition);
  void Head(const std::string& url);
  // The resource's body; its entity tag is in Response().
  std::string Get(const std::string& url);

  const THttpResponse& Response() const { return FResponse; }

 private:
  struct TCurlDeleter {
    void operator()(void* handle) const;
  };
  struct TMultiDeleter {
    void operator()(void* handle) const;
  };
  struct TTransfer;

  // ExecuteRequest with the final reply's body going to `reader` (may be null).
  void Execute(const std::string& method, const std::string& url, const std::string* body,
               const TBodyReader* reader, const std::vector<int16_t>& acceptedStatuses,
               const std::vector<std::string>& headers);
  void Perform(const std::string& method, const std::string& url, const std::string* body,
               const std::vector<std::string>& headers, bool withCredentials, bool freshConnection,
               TTransfer& transfer);
  // Runs the transfer set up on the easy handle to its end.
  int Run(TTransfer& transfer);

  std::unique_ptr<void, TCurlDeleter> FCurl;    // the CURL easy handle
  std::unique_ptr<void, TMultiDeleter> FMulti;  // the CURLM handle that runs it
  THttpSettings FSettings;
  // libcurl's own certificate file, in force while no other is trusted.
  std::string FSystemCertificates;
  std::string FUserName, FPassword;
  TCDTransfer* FControl = nullptr;
  // The server refused Basic and asked for Digest.
  bool FDigest = false;
  THttpResponse FResponse;
};

}  // namespace CalDAV
