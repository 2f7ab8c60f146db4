// The two time-outs of the HTTP client. Each takes 15 to 20 seconds, so each
// runs once; `ctest -E Slow` leaves them out.
#include "WebDAV.h"

#include <gtest/gtest.h>

#include <chrono>

#include "CalDAV.h"
#include "MessageOf.h"
#include "ScriptedServer.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

TEST(SlowTimeOut, ReplyThatStallsFailsWithReadTimedOut) {
  TScriptedServer server;
  server.Add("HTTP/1.1 207 Multi-Status\r\nContent-Length: 100\r\n\r\n<multistatus",
             TScriptedReply::TAfter::Stall);
  TIdWebDAV client;
  const auto start = TClock::now();
  EXPECT_EQ(MessageOf([&] { client.Report(server.URL("/cal/"), "<q/>", "application/xml"); }),
            "Read timed out.");
  EXPECT_GE(SecondsSince(start), 14.5);
  EXPECT_LT(SecondsSince(start), 19.5);
}

// A server that accepts the connection and never answers the TLS handshake.
TEST(SlowTimeOut, SilentHttpsServerFailsWithConnectTimedOut) {
  TScriptedServer server({}, TScriptedServer::TMode::Silent);
  TIdWebDAV client;
  const std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/cal/";
  const auto start = TClock::now();
  EXPECT_EQ(MessageOf([&] { client.Report(url, "<q/>", "application/xml"); }),
            "Connect timed out.");
  EXPECT_GE(SecondsSince(start), 19.5);
  EXPECT_LT(SecondsSince(start), 25);
}

}  // namespace
