// Digest login (RFC 7616) against a real web server: lighttpd with its
// htdigest user file, started on a free loopback port in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "CalDAV.h"
#include "HexDigest.h"
#include "MessageOf.h"
#include "ServerProcess.h"
#include "WebDAV.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

// A port no socket holds right now. lighttpd cannot bind port 0 (it takes 0 as its
// default, 80), so the server is started on such a port and started again on
// another when something took it first.
uint16_t UnusedLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("No loopback port is free.");
  }
  close(fd);
  return ntohs(address.sin_port);
}

// Serves one file to user anna with password "secret", by Digest only, and
// logs every request it answers.
class TDigestServer {
 public:
  TDigestServer() {
    for (int attempt = 1;; ++attempt) {
      try {
        Start(UnusedLoopbackPort());
        return;
      } catch (const std::runtime_error&) {
        if (attempt == 3) throw;
      }
    }
  }

  std::string URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + path;
  }

 private:
  void Start(uint16_t port) {
    FPort = port;
    FProcess.reset();
    const auto& folder = FFolder.Path();
    std::filesystem::create_directories(folder / "www");
    WriteFile(folder / "www" / "file.txt", "hello digest\n");
    WriteFile(folder / "users", "anna:cal:" + HexDigest("anna:cal:secret", EVP_md5()) + "\n");
    WriteFile(folder / "conf",
              "server.document-root = \"" + (folder / "www").string() +
                  "\"\nserver.port = " + std::to_string(FPort) +
                  "\nserver.bind = \"127.0.0.1\"\n"
                  "server.errorlog = \"" +
                  (folder / "error.log").string() +
                  "\"\nserver.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_accesslog\")\n"
                  "accesslog.filename = \"" +
                  (folder / "access.log").string() +
                  "\"\nauth.backend = \"htdigest\"\n"
                  "auth.backend.htdigest.userfile = \"" +
                  (folder / "users").string() +
                  "\"\nauth.require = (\"/\" => (\"method\" => \"digest\", \"realm\" => \"cal\", "
                  "\"require\" => \"valid-user\"))\n");
    FProcess = std::make_unique<TChildProcess>(
        std::vector<std::string>{"lighttpd", "-D", "-f", (folder / "conf").string()},
        folder / "log");
    if (FProcess->WaitForListeningPort(20) != FPort)
      throw std::runtime_error("lighttpd listens on another port.");
  }

 public:
  // How many requests the server has answered, once it has logged at least
  // `expected` of them or a few seconds passed: lighttpd writes its access log
  // in batches.
  int Requests(int expected) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      std::ifstream log(FFolder.Path() / "access.log");
      int lines = 0;
      for (std::string line; std::getline(log, line);) ++lines;
      if (lines >= expected || std::chrono::steady_clock::now() > deadline) return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  TTempFolder FFolder;
  uint16_t FPort = 0;
  std::unique_ptr<TChildProcess> FProcess;
};

TEST(RealServerDigest, RightPasswordReadsTheFileAndLaterCallsAnswerAtOnce) {
  TDigestServer server;
  TIdWebDAV client;
  client.SetUserName("anna");
  client.SetPassword("secret");
  std::string text;
  client.ExecuteRequest("GET", server.URL("/file.txt"), nullptr, &text, {});
  EXPECT_EQ(text, "hello digest\n");
  EXPECT_EQ(server.Requests(2), 2);  // Basic refused, then Digest
  client.ExecuteRequest("GET", server.URL("/file.txt"), nullptr, &text, {});
  EXPECT_EQ(text, "hello digest\n");
  EXPECT_EQ(server.Requests(3), 3);
}

TEST(RealServerDigest, WrongPasswordIsSentOnce) {
  TDigestServer server;
  TIdWebDAV client;
  client.SetUserName("anna");
  client.SetPassword("not the password");
  std::string text;
  const std::string message =
      MessageOf([&] { client.ExecuteRequest("GET", server.URL("/file.txt"), nullptr, &text, {}); });
  EXPECT_EQ(message, "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(server.Requests(2), 2);  // Basic refused, then the one Digest answer
}

}  // namespace
