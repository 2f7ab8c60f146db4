// An HTTP server inside the test process for wire tests: it listens on
// 127.0.0.1 on a free port, records every request byte for byte and answers
// with raw replies scripted in advance, one per request, in order. A request
// body is read by its Content-Length; chunked request bodies are not read.
// A request with no reply left in the script gets a 500 and a closed connection.
// A TLS handshake gets what a plain-HTTP server answers to one, a 400 and a
// closed connection, and is not recorded: https to it fails at once.
// In place of a script, a responder may choose the reply to each request. A
// reply may go out slowly: in pieces, at a limited rate, or dripping.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace CalDAVTest {

// One request as the server read it.
struct TRecordedRequest {
  std::string Raw;          // request line, headers and body exactly as received
  std::string RequestLine;  // without CR LF
  std::vector<std::pair<std::string, std::string>> Headers;  // names as sent
  std::string Body;
  int Connection = 0;  // 1 for the first connection accepted, 2 for the next, ...

  std::string Method() const;
  std::string Target() const;
  // The value of the first header of that name (any letter case); empty when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
  // How many headers of that name the request carries.
  int HeaderCount(const std::string& name) const;
};

// What the server does for one request.
struct TScriptedReply {
  enum class TAfter {
    KeepOpen,  // wait for the next request on the connection
    Close,     // close the connection
    Stall,     // keep the connection open and never send another byte
  };
  std::string Raw;  // sent as it is: status line, headers, blank line, body
  TAfter After = TAfter::KeepOpen;
  // Sent after Raw one byte at a time, DripIntervalMs apart, until the client leaves.
  std::string Drip = {};
  int DripIntervalMs = 0;
  // Sends no faster than this, as a slow link would; 0 sends as fast as the socket takes it.
  long BytesPerSecond = 0;
  // A slow server: Raw goes out in this many pieces of about equal size, with
  // a pause after each but the last. Stopping the server ends a pause.
  int Pieces = 1;
  std::chrono::milliseconds Pause{0};
  // A server that thinks before it goes on: Raw up to PauseAt, then PauseMs of
  // silence, then the rest.
  size_t PauseAt = 0;
  int PauseMs = 0;
};

// Chooses the reply to a request, for a server that answers any number of
// requests alike. The reply is sent from where it lies, without a copy, so it
// must stay unchanged while the server runs.
using TResponder = std::function<const TScriptedReply&(const TRecordedRequest&)>;

class TScriptedServer {
 public:
  enum class TMode {
    Http,    // read requests and play the script
    Silent,  // accept connections, then neither read nor write anything
  };

  explicit TScriptedServer(std::vector<TScriptedReply> script = {}, TMode mode = TMode::Http);
  explicit TScriptedServer(TResponder responder);
  // On `port`, where an earlier server stopped: the same server back again.
  TScriptedServer(TResponder responder, uint16_t port);
  // Stops the server thread and closes every socket.
  ~TScriptedServer();
  TScriptedServer(const TScriptedServer&) = delete;
  TScriptedServer& operator=(const TScriptedServer&) = delete;

  uint16_t Port() const { return FPort; }
  // "http://127.0.0.1:PORT" followed by path.
  std::string URL(const std::string& path = "/") const;
  // Appends replies to the script; safe while the server runs.
  void Add(TScriptedReply reply);
  void Add(std::string raw, TScriptedReply::TAfter after = TScriptedReply::TAfter::KeepOpen);
  std::vector<TRecordedRequest> Requests() const;
  int ConnectionCount() const;

  // A complete reply with the given status line text (e.g. "207 Multi-Status"),
  // extra header lines (each without CR LF) and body; Content-Length is added.
  static std::string Reply(const std::string& status, const std::vector<std::string>& headers = {},
                           const std::string& body = {});

 private:
  void Start(uint16_t port = 0);
  void Run();
  // The reply to `request`: the responder's, or the next of the script; null
  // when the script has run out.
  const TScriptedReply* NextReply(const TRecordedRequest& request);

  TMode FMode;
  TResponder FResponder;
  // The script's reply being sent; only the server thread touches it.
  TScriptedReply FCurrent;
  int FListener = -1;
  int FStopPipe[2] = {-1, -1};
  uint16_t FPort = 0;
  mutable std::mutex FMutex;
  std::deque<TScriptedReply> FScript;
  std::vector<TRecordedRequest> FRequests;
  int FConnections = 0;
  std::thread FThread;
};

}  // namespace CalDAVTest
