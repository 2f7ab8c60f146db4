// The connect, first-byte and read time-outs of the HTTP client, with limits
// shortened through the calendar's HTTP settings.
#include <gtest/gtest.h>

#include <chrono>

#include "CalDAV.h"
#include "MessageOf.h"
#include "MultistatusReplies.h"
#include "ScriptedServer.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

using TClock = std::chrono::steady_clock;

constexpr long kLimitMs = 300;

double MillisecondsSince(TClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// The limit a test does not reach: far off, so that the failure shows which
// limit ended the request.
constexpr long kFarOffMs = 10000;

THttpSettings Limits(long connectMs, long readMs, long firstByteMs = kFarOffMs) {
  THttpSettings settings;
  settings.ConnectTimeoutMs = connectMs;
  settings.ReadTimeoutMs = readMs;
  settings.FirstByteTimeoutMs = firstByteMs;
  return settings;
}

// The load fails with a message that starts with `message` after kLimitMs, and
// at most `lateMs` later.
void ExpectLoadFailsAfterLimit(TCDCalendar& calendar, const std::string& message, long lateMs) {
  const auto start = TClock::now();
  EXPECT_EQ(MessageOf([&] { calendar.LoadEvents(); }).substr(0, message.size()), message);
  EXPECT_GE(MillisecondsSince(start), kLimitMs - 20);
  EXPECT_LT(MillisecondsSince(start), kLimitMs + lateMs);
}

TEST(HttpSettings, DefaultsAreTheProgramsLimits) {
  const TCDCalendar calendar;
  EXPECT_EQ(calendar.HttpSettings().ConnectTimeoutMs, 20000);
  EXPECT_EQ(calendar.HttpSettings().ReadTimeoutMs, 15000);
  EXPECT_EQ(calendar.HttpSettings().FirstByteTimeoutMs, 120000);
  EXPECT_EQ(calendar.HttpSettings().TrustedCertificates, "");
}

TEST(TimeOut, ReplyThatStallsFailsWithReadTimedOut) {
  TScriptedServer server;
  server.Add("HTTP/1.1 207 Multi-Status\r\nContent-Length: 100\r\n\r\n<multistatus",
             TScriptedReply::TAfter::Stall);
  TCDCalendar calendar;
  calendar.SetHttpSettings(Limits(kFarOffMs, kLimitMs));
  calendar.SetURL(server.URL("/cal/"));
  // Well under a second late: a client that looks at an idle transfer only once
  // a second would be up to a second late.
  ExpectLoadFailsAfterLimit(calendar, "Read timed out.", 600);
}

// A server that says nothing after the request fails at the first-byte limit,
// not at the shorter idle limit.
TEST(TimeOut, ServerThatNeverStartsItsReplyFailsAtTheFirstByteLimit) {
  TScriptedServer server;
  server.Add("", TScriptedReply::TAfter::Stall);
  TCDCalendar calendar;
  calendar.SetHttpSettings(Limits(kFarOffMs, kLimitMs / 3, kLimitMs));
  calendar.SetURL(server.URL("/cal/"));
  ExpectLoadFailsAfterLimit(calendar, "The server did not start its reply within 300 ms.", 600);
}

// A server that thinks longer than the idle limit and the slow-transfer window
// before its reply, or between an interim reply and the final one, is waited for.
TEST(TimeOut, ReplyThatStartsLateWithinTheFirstByteLimitLoads) {
  const std::string reply =
      MultistatusReply({{"/cal/a.ics",
                         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nEND:VEVENT\r\n"
                         "END:VCALENDAR\r\n"}});
  const std::string interim = "HTTP/1.1 102 Processing\r\n\r\n";
  for (const TScriptedReply& late :
       {TScriptedReply{.Raw = reply, .PauseAt = 0, .PauseMs = kLimitMs},
        TScriptedReply{.Raw = interim + reply, .PauseAt = interim.size(), .PauseMs = kLimitMs}}) {
    TScriptedServer server({late});
    TCDCalendar calendar;
    THttpSettings settings = Limits(kFarOffMs, kLimitMs / 3);
    settings.SlowTransferWindowMs = kLimitMs / 3;
    calendar.SetHttpSettings(settings);
    calendar.SetURL(server.URL("/cal/"));
    calendar.LoadEvents();
    EXPECT_EQ(calendar.EventCount(), 1) << late.PauseAt;
  }
}

// A server that accepts the connection and never answers the TLS handshake.
TEST(TimeOut, SilentHttpsServerFailsWithConnectTimedOut) {
  TScriptedServer server({}, TScriptedServer::TMode::Silent);
  TCDCalendar calendar;
  calendar.SetHttpSettings(Limits(kLimitMs, kFarOffMs));
  calendar.SetURL("https://127.0.0.1:" + std::to_string(server.Port()) + "/cal/");
  // Opening TLS first reads the system's certificate store, which on a busy
  // machine (or under the sanitizers) runs past the time-out by a good part of a second.
  ExpectLoadFailsAfterLimit(calendar, "Connect timed out.", 1500);
}

}  // namespace
