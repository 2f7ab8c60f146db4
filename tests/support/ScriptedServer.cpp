/*
 * Runs one server thread that polls a stop pipe, the listener and every connection not marked
 * quiet. Bytes read go into that connection's pending buffer, and each complete request (head plus
 * Content-Length body) is recorded under the mutex and then answered with the responder's reply or
 * the front of the script. SendReply can split, pause, rate-limit and drip a reply, and each of
 * its waits also watches the stop pipe, so the destructor's single byte ends both a pause and the
 * loop. The mutex guards the script, the recorded requests and the connection count, which test
 * threads read while the thread runs.
 */
#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace CalDAVTest {

namespace {

// An all-blank text gives empty; otherwise the span from the first to the last non-blank
// character, e.g. "  a b\t" gives "a b".
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Sends `data`, at most `bytesPerSecond` on average when that is not 0. False
// when the client went away; nothing is left to tell it then.
bool SendAll(int socket, std::string_view data, long bytesPerSecond = 0) {
  using TClock = std::chrono::steady_clock;
  // A slow link delivers in small bursts: a hundredth of a second's worth each.
  const size_t burst = bytesPerSecond > 0 ? std::max<size_t>(bytesPerSecond / 100, 1) : data.size();
  // Pacing is measured from one start time rather than per burst, so oversleeping does not add up:
  // at 1000 bytes/s with bursts of 10, the burst after 500 bytes waits until start plus 0.5 s.
  const TClock::time_point start = TClock::now();
  size_t sent = 0;
  while (sent < data.size()) {
    if (bytesPerSecond > 0)
      std::this_thread::sleep_until(
          start + std::chrono::microseconds(static_cast<int64_t>(sent) * 1000000 / bytesPerSecond));
    const size_t size = std::min(burst, data.size() - sent);
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE in the
    // test process.
    const ssize_t n = ::send(socket, data.data() + sent, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // Zero or any error other than EINTR means the peer is gone; an interrupted send retries the
    // same burst.
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// A slow server: the bytes one at a time, `intervalMs` apart, for as long as
// the client reads them.
void SendDripping(int socket, const std::string& data, int intervalMs) {
  // The sleep comes before each byte, so even the first byte waits; an empty Drip returns at once,
  // and the first failed send ends the drip.
  for (const char byte : data) {
    std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    if (!SendAll(socket, std::string(1, byte))) return;
  }
}

// True when the server is to stop: the stop pipe is readable.
bool StopRequested(int stopPipe, std::chrono::milliseconds wait) {
  // An interrupted poll is retried with the full wait again. No code here reads from the pipe, so
  // once the destructor has written to it, every later check returns true at once.
  pollfd stop{stopPipe, POLLIN, 0};
  int ready = 0;
  while ((ready = ::poll(&stop, 1, static_cast<int>(wait.count()))) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

// Sends the reply in its pieces; false when the server was stopped or the
// client went away half-way.
bool SendReply(int socket, const TScriptedReply& reply, int stopPipe) {
  std::string_view raw(reply.Raw);
  if (reply.PauseMs > 0) {
    // PauseAt is clamped to the reply's size, so a PauseAt past the end sends all of Raw before
    // the pause and nothing after it but the drip.
    const size_t pauseAt = std::min(reply.PauseAt, raw.size());
    if (!SendAll(socket, raw.substr(0, pauseAt))) return false;
    if (StopRequested(stopPipe, std::chrono::milliseconds(reply.PauseMs))) return false;
    raw.remove_prefix(pauseAt);
  }
  // Pieces below 1 count as 1 and the size rounds up, e.g. 10 bytes in 3 pieces go out as 4, 4 and
  // 2; an empty Raw sends nothing.
  const size_t pieces = static_cast<size_t>(std::max(reply.Pieces, 1));
  const size_t size = (raw.size() + pieces - 1) / pieces;
  for (size_t start = 0; start < raw.size(); start += size) {
    // The pause falls only between pieces; a stop during it abandons the rest of the reply.
    if (start > 0 && StopRequested(stopPipe, reply.Pause)) return false;
    if (!SendAll(socket, raw.substr(start, size), reply.BytesPerSecond)) return false;
  }
  // A client leaving during the drip does not count as a failure, so the caller goes on as after a
  // complete reply.
  SendDripping(socket, reply.Drip, reply.DripIntervalMs);
  return true;
}

// Splits a complete head (up to the blank line) into request line and headers.
void ParseHead(const std::string& head, TRecordedRequest& request) {
  // Without any CR LF the whole head becomes the request line and no headers are read.
  size_t pos = head.find("\r\n");
  request.RequestLine = head.substr(0, pos);
  // The loop ends at the empty line that closes the head. Lines without a colon are skipped, names
  // are kept as sent, values are trimmed, and repeated headers are all kept in order.
  while (pos != std::string::npos && pos + 2 < head.size()) {
    const size_t start = pos + 2;
    pos = head.find("\r\n", start);
    const std::string line = head.substr(start, pos == std::string::npos ? pos : pos - start);
    if (line.empty()) break;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    request.Headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
  }
}

// One accepted connection and the bytes read from it that no request used yet.
struct TConnection {
  int Socket;
  // The server's connection count at accept time, copied into every request read from this
  // connection.
  int Number;
  // May hold the start of a later request after the earlier ones are erased.
  std::string Pending;
  bool Quiet;  // stalled or silent: never read from again
};

}  // namespace

// Text before the first space, or the whole line when it has none.
std::string TRecordedRequest::Method() const {
  return RequestLine.substr(0, RequestLine.find(' '));
}

// The text between the first and second spaces, e.g. "GET /a HTTP/1.1" gives "/a"; empty without a
// space, and the rest of the line without a second space.
std::string TRecordedRequest::Target() const {
  const size_t first = RequestLine.find(' ');
  if (first == std::string::npos) return {};
  const size_t second = RequestLine.find(' ', first + 1);
  return RequestLine.substr(first + 1, second == std::string::npos ? second : second - first - 1);
}

std::string TRecordedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : Headers)
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  return {};
}

bool TRecordedRequest::HasHeader(const std::string& name) const {
  return HeaderCount(name) > 0;
}

int TRecordedRequest::HeaderCount(const std::string& name) const {
  return static_cast<int>(std::count_if(Headers.begin(), Headers.end(), [&](const auto& header) {
    return strcasecmp(header.first.c_str(), name.c_str()) == 0;
  }));
}

TScriptedServer::TScriptedServer(std::vector<TScriptedReply> script, TMode mode)
    : FMode(mode), FScript(script.begin(), script.end()) {
  // Start comes last in each constructor, so the thread begins only after the mode, script or
  // responder are set.
  Start();
}

TScriptedServer::TScriptedServer(TResponder responder)
    : FMode(TMode::Http), FResponder(std::move(responder)) {
  Start();
}

TScriptedServer::TScriptedServer(TResponder responder, uint16_t port)
    : FMode(TMode::Http), FResponder(std::move(responder)) {
  Start(port);
}

void TScriptedServer::Start(uint16_t port) {
  FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FListener < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
  // A port given again was closed a moment ago: its old connections may linger.
  const int reuse = 1;
  ::setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);  // 0: the system picks a free port
  socklen_t length = sizeof address;
  // Any failing step closes the listener and throws; getsockname reads back the port the system
  // chose when `port` is 0.
  if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(FListener, 16) != 0 ||
      ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(FStopPipe, O_CLOEXEC) != 0) {
    const std::string reason = std::strerror(errno);
    ::close(FListener);
    throw std::runtime_error("scripted server: " + reason);
  }
  FPort = ntohs(address.sin_port);
  // The thread starts last, once FPort and both pipe ends are valid.
  FThread = std::thread(&TScriptedServer::Run, this);
}

TScriptedServer::~TScriptedServer() {
  const char stop = 's';
  // One byte both wakes the poll loop and ends any pause in SendReply; join comes before the
  // closes, so the thread never uses a closed descriptor.
  while (::write(FStopPipe[1], &stop, 1) < 0 && errno == EINTR) {
  }
  FThread.join();
  ::close(FListener);
  ::close(FStopPipe[0]);
  ::close(FStopPipe[1]);
}

std::string TScriptedServer::URL(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

void TScriptedServer::Add(TScriptedReply reply) {
  // The lock is needed because the server thread pops replies from the same deque.
  std::lock_guard lock(FMutex);
  FScript.push_back(std::move(reply));
}

void TScriptedServer::Add(std::string raw, TScriptedReply::TAfter after) {
  Add(TScriptedReply{std::move(raw), after});
}

std::vector<TRecordedRequest> TScriptedServer::Requests() const {
  std::lock_guard lock(FMutex);
  // A copy under the lock, so the caller may read it while the thread appends.
  return FRequests;
}

int TScriptedServer::ConnectionCount() const {
  std::lock_guard lock(FMutex);
  return FConnections;
}

std::string TScriptedServer::Reply(const std::string& status,
                                   const std::vector<std::string>& headers,
                                   const std::string& body) {
  std::string raw = "HTTP/1.1 " + status + "\r\n";
  for (const auto& header : headers) raw += header + "\r\n";
  // E.g. Reply("204 No Content") gives "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n".
  raw += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return raw;
}

const TScriptedReply* TScriptedServer::NextReply(const TRecordedRequest& request) {
  // The responder's reply is used by address without a copy. A script reply is moved into FCurrent
  // instead, so the returned pointer stays valid until the next request, and the lock covers only
  // the deque.
  if (FResponder) return &FResponder(request);
  std::lock_guard lock(FMutex);
  if (FScript.empty()) return nullptr;
  FCurrent = std::move(FScript.front());
  FScript.pop_front();
  return &FCurrent;
}

// Takes every complete request out of the connection's pending bytes and answers
// it; false when the connection is to be closed.
static bool AnswerPending(TConnection& connection, std::mutex& mutex,
                          std::vector<TRecordedRequest>& requests,
                          const std::function<const TScriptedReply*(const TRecordedRequest&)>& next,
                          int stopPipe) {
  // A TLS record starts with its content type, 22 for a handshake.
  constexpr char kTlsHandshake = 0x16;
  if (!connection.Pending.empty() && connection.Pending.front() == kTlsHandshake) {
    SendAll(connection.Socket, TScriptedServer::Reply("400 Bad Request", {"Connection: close"}));
    return false;
  }
  for (;;) {
    // No complete head yet: the bytes stay pending until more arrive.
    const size_t headEnd = connection.Pending.find("\r\n\r\n");
    if (headEnd == std::string::npos) return true;
    TRecordedRequest request;
    ParseHead(connection.Pending.substr(0, headEnd + 4), request);
    const std::string lengthText = request.Header("Content-Length");
    // A missing or non-numeric Content-Length gives 0, so the body is taken as empty.
    const size_t length = std::strtoul(lengthText.c_str(), nullptr, 10);
    if (connection.Pending.size() < headEnd + 4 + length) return true;
    request.Raw = connection.Pending.substr(0, headEnd + 4 + length);
    request.Body = request.Raw.substr(headEnd + 4);
    request.Connection = connection.Number;
    // Only this request is removed, so pipelined bytes are handled in the next turn of the loop.
    connection.Pending.erase(0, request.Raw.size());
    {
      // Recorded before the reply is chosen, so a request that gets the 500 still shows up in
      // Requests.
      std::lock_guard lock(mutex);
      requests.push_back(request);
    }
    const TScriptedReply* reply = next(request);
    if (!reply) {
      SendAll(connection.Socket,
              TScriptedServer::Reply("500 No Scripted Reply", {"Connection: close"}));
      return false;
    }
    if (!SendReply(connection.Socket, *reply, stopPipe)) return false;
    if (reply->After == TScriptedReply::TAfter::Close) return false;
    if (reply->After == TScriptedReply::TAfter::Stall) {
      // Run no longer polls a quiet connection, so any bytes already pending on it stay
      // unanswered.
      connection.Quiet = true;
      return true;
    }
  }
}

void TScriptedServer::Run() {
  std::vector<TConnection> connections;
  const auto next = [this](const TRecordedRequest& request) { return NextReply(request); };
  for (;;) {
    // The stop pipe and the listener sit at indices 0 and 1; owners maps each later entry back
    // into connections, since quiet ones are skipped.
    std::vector<pollfd> watched{{FStopPipe[0], POLLIN, 0}, {FListener, POLLIN, 0}};
    std::vector<size_t>
        owners;  // index into connections for each watched socket after the first two
    for (size_t i = 0; i < connections.size(); ++i) {
      if (connections[i].Quiet) continue;
      watched.push_back({connections[i].Socket, POLLIN, 0});
      owners.push_back(i);
    }
    // Poll waits without a timeout; any error other than EINTR ends the loop.
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Stop is checked before any read, so no request is answered after the destructor has asked to
    // stop.
    if (watched[0].revents != 0) break;
    std::vector<size_t> closing;
    for (size_t w = 2; w < watched.size(); ++w) {
      if (watched[w].revents == 0) continue;
      TConnection& connection = connections[owners[w - 2]];
      char buffer[16384];
      // An interrupted recv skips the connection for this round; poll reports it again on the next
      // one. Zero means the peer closed.
      const ssize_t n = ::recv(connection.Socket, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        closing.push_back(owners[w - 2]);
        continue;
      }
      connection.Pending.append(buffer, static_cast<size_t>(n));
      if (!AnswerPending(connection, FMutex, FRequests, next, FStopPipe[0]))
        closing.push_back(owners[w - 2]);
    }
    // Erasing from the highest index down keeps the lower indices in closing valid.
    std::sort(closing.rbegin(), closing.rend());
    for (const size_t index : closing) {
      ::close(connections[index].Socket);
      connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index));
    }
    if (watched[1].revents != 0) {
      // Accepting after the reads means a new connection is first polled in the next round, when
      // owners is rebuilt.
      const int socket = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (socket >= 0) {
        std::lock_guard lock(FMutex);
        // The count is raised under the lock because ConnectionCount reads it. In Silent mode a
        // connection starts quiet and is never read.
        connections.push_back({socket, ++FConnections, {}, FMode == TMode::Silent});
      }
    }
  }
  // Sockets of connections still open when the loop ends are closed here.
  for (const auto& connection : connections) ::close(connection.Socket);
}

}  // namespace CalDAVTest
