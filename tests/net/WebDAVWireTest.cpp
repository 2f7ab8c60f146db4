// What the HTTP client puts on the wire, checked on the raw requests that an
// in-process server records.
#include "WebDAV.h"

#include <gtest/gtest.h>

#include <functional>

#include "CalDAV.h"
#include "MessageOf.h"
#include "ScriptedServer.h"

using namespace CalDAV;
using namespace CalDAVTest;
using TAfter = TScriptedReply::TAfter;

namespace {

// 300 'q' plus 55 'z' makes 355 bytes, the Content-Length the tests expect.
const std::string QueryBody = std::string(300, 'q') + std::string(55, 'z');  // 355 bytes

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs 3
// times in "aaaa".
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class WebDAVWire : public testing::Test {
 protected:
  // Every fixture request carries this user and password, so an Authorization header is expected
  // unless a test says otherwise.
  WebDAVWire() {
    Client.SetUserName("anna");
    Client.SetPassword("secret");
  }
  TScriptedServer Server;
  TIdWebDAV Client;
};

TEST_F(WebDAVWire, ReportSendsItsBodyOnceRightAfterTheHeaders) {
  Server.Add(TScriptedServer::Reply("207 Multi-Status", {}, "<multistatus/>"));
  EXPECT_EQ(Client.Report(Server.URL("/cal/"), QueryBody, "application/xml"), "<multistatus/>");
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].RequestLine, "REPORT /cal/ HTTP/1.1");
  EXPECT_EQ(requests[0].Header("Content-Length"), "355");
  EXPECT_EQ(requests[0].Body, QueryBody);
  EXPECT_EQ(Occurrences(requests[0].Raw, QueryBody), 1u);
  // The request ends with the blank line that closes the headers (4 bytes) followed by exactly the
  // 355-byte body.
  EXPECT_EQ(requests[0].Raw.substr(requests[0].Raw.size() - 355 - 4), "\r\n\r\n" + QueryBody);
}

TEST_F(WebDAVWire, MethodSpelledInLowerCaseStillSendsTheBody) {
  Server.Add(TScriptedServer::Reply("207 Multi-Status"));
  std::string reply;
  // The method goes out as spelled, and the body is still sent for it.
  Client.ExecuteRequest("report", Server.URL("/cal/"), &QueryBody, &reply, {});
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method(), "report");
  EXPECT_EQ(requests[0].Header("Content-Length"), "355");
  EXPECT_EQ(requests[0].Body, QueryBody);
}

// Each operation's headers: Depth only on REPORT, conditions only where given,
// the Content-Type of its caller, never "Expect: 100-continue".
struct THeaderCase {
  const char* name;
  std::function<void(TIdWebDAV&, const std::string&)> call;
  // An empty depth or contentType means the header must be absent; for the two conditions it means
  // Header() must return "".
  std::string depth, contentType, ifMatch, ifNoneMatch;
};

// gtest prints each parameter by its name rather than as raw bytes.
void PrintTo(const THeaderCase& c, std::ostream* out) {
  *out << c.name;
}

class WebDAVHeaders : public testing::TestWithParam<THeaderCase> {};

TEST_P(WebDAVHeaders, CarryOnlyTheirOwnHeaders) {
  TScriptedServer server({{TScriptedServer::Reply("200 OK"), TAfter::KeepOpen}});
  TIdWebDAV client;
  client.SetUserName("anna");
  client.SetPassword("secret");
  // Each case makes its single call against the same path.
  GetParam().call(client, server.URL("/cal/a.ics"));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.Header("Depth"), GetParam().depth);
  EXPECT_EQ(request.HasHeader("Depth"), !GetParam().depth.empty());
  EXPECT_EQ(request.Header("Content-Type"), GetParam().contentType);
  EXPECT_EQ(request.HasHeader("Content-Type"), !GetParam().contentType.empty());
  EXPECT_EQ(request.Header("If-Match"), GetParam().ifMatch);
  EXPECT_EQ(request.Header("If-None-Match"), GetParam().ifNoneMatch);
  EXPECT_FALSE(request.HasHeader("If"));
  EXPECT_FALSE(request.HasHeader("Expect"));
  // Basic credentials built from the user name and password set just above.
  EXPECT_EQ(request.Header("Authorization"), "Basic YW5uYTpzZWNyZXQ=");
}

// Each instance is named after its case, so a failure names the operation.
INSTANTIATE_TEST_SUITE_P(
    Operations, WebDAVHeaders,
    testing::Values(
        THeaderCase{"Report",
                    [](TIdWebDAV& c, const std::string& url) {
                      c.Report(url, QueryBody, "application/xml; charset=\"utf-8\"");
                    },
                    "1", "application/xml; charset=\"utf-8\"", "", ""},
        THeaderCase{"Delete", [](TIdWebDAV& c, const std::string& url) { c.Delete(url); }, "", "",
                    "", ""},
        THeaderCase{"PutNew",
                    [](TIdWebDAV& c, const std::string& url) {
                      // The condition is passed as a whole header line and must arrive as
                      // If-None-Match: *.
                      c.Put(url, "BEGIN:VCALENDAR\r\n", "text/calendar", "If-None-Match: *");
                    },
                    "", "text/calendar", "", "*"},
        THeaderCase{"PutLoaded",
                    [](TIdWebDAV& c, const std::string& url) {
                      c.Put(url, "BEGIN:VCALENDAR\r\n", "text/calendar", "If-Match: \"e1\"");
                    },
                    "", "text/calendar", "\"e1\"", ""},
        THeaderCase{"PutUnconditional",
                    [](TIdWebDAV& c, const std::string& url) {
                      c.Put(url, "BEGIN:VCALENDAR\r\n", "text/calendar", "");
                    },
                    "", "text/calendar", "", ""},
        THeaderCase{"Head", [](TIdWebDAV& c, const std::string& url) { c.Head(url); }, "", "", "",
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebDAVWire, PutBodyIsWrittenOnce) {
  const std::string text = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
  Server.Add(TScriptedServer::Reply("201 Created", {"ETag: \"x\""}));
  Client.Put(Server.URL("/cal/a.ics"), text, "text/calendar", "");
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Body, text);
  EXPECT_EQ(Occurrences(requests[0].Raw, text), 1u);
  // The reply's ETag header is found even when asked for as "etag".
  EXPECT_EQ(Client.Response().Header("etag"), "\"x\"");
}

// libcurl would announce a large body with "Expect: 100-continue" and wait for
// an interim reply that some servers never send.
TEST_F(WebDAVWire, LargePutIsNotAnnouncedWithExpect) {
  // A 2 MiB (2097152-byte) body, large enough that an Expect header would otherwise be a risk.
  const std::string text(2 * 1024 * 1024, 'x');
  Server.Add(TScriptedServer::Reply("201 Created"));
  Client.Put(Server.URL("/cal/big.ics"), text, "text/calendar", "");
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].HasHeader("Expect"));
  EXPECT_EQ(requests[0].Body.size(), text.size());
}

// The redirect is followed with the same method, body, Depth and credentials, since the target has
// the same origin.
TEST_F(WebDAVWire, FollowsOneRedirectWithTheSameMethodAndBody) {
  Server.Add(TScriptedServer::Reply("301 Moved Permanently", {"Location: /moved/"}, "gone"));
  Server.Add(TScriptedServer::Reply("207 Multi-Status", {}, "<ok/>"));
  EXPECT_EQ(Client.Report(Server.URL("/cal/"), QueryBody, "application/xml"), "<ok/>");
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].RequestLine, "REPORT /moved/ HTTP/1.1");
  EXPECT_EQ(requests[1].Body, QueryBody);
  EXPECT_EQ(requests[1].Header("Depth"), "1");
  EXPECT_EQ(requests[1].Header("Authorization"), "Basic YW5uYTpzZWNyZXQ=");
  // Within one call the open connection is used again.
  EXPECT_EQ(requests[1].Connection, requests[0].Connection);
}

// A reply read while it arrives: what its reader throws ends the transfer and
// the call, and the client goes on with the next call.
TEST_F(WebDAVWire, ReaderThatThrowsEndsTheCall) {
  // A 1 MiB body; the reader throws on its first chunk, so less than the whole body is read.
  Server.Add(TScriptedServer::Reply("207 Multi-Status", {}, std::string(1 << 20, 'x')));
  size_t read = 0;
  EXPECT_THROW(Client.Report(Server.URL("/cal/"), QueryBody, "application/xml",
                             [&read](const char*, size_t size) {
                               read += size;
                               throw ECalDAVError("no more");
                             }),
               ECalDAVError);
  EXPECT_LT(read, size_t{1} << 20);
  Server.Add(TScriptedServer::Reply("207 Multi-Status", {}, "<ok/>"));
  // The next call on the same client works as before.
  EXPECT_EQ(Client.Report(Server.URL("/cal/"), QueryBody, "application/xml"), "<ok/>");
}

// The second redirect is not followed: it is the error, with its own status line as the message
// and code.
TEST_F(WebDAVWire, SecondRedirectFailsWithItsStatusLine) {
  Server.Add(TScriptedServer::Reply("302 Found", {"Location: /one/"}, "first"));
  Server.Add(TScriptedServer::Reply("302 Found", {"Location: /two/"}, "second"));
  EXPECT_EQ(MessageOf([&] { Client.Report(Server.URL("/cal/"), QueryBody, "application/xml"); }),
            "HTTP/1.1 302 Found");
  EXPECT_EQ(Server.Requests().size(), 2u);
  EXPECT_EQ(Client.Response().ResponseCode, 302);
}

// A store or a deletion that ends on the redirect it may not follow did not happen.
TEST_F(WebDAVWire, PutOrDeleteRedirectedTwiceFailsWithTheStatusLine) {
  // Each call meets two 302 replies, so the loop uses 4 requests in all.
  const std::vector<std::function<void()>> calls{
      [&] { Client.Put(Server.URL("/cal/a.ics"), "BEGIN:VCALENDAR\r\n", "text/calendar", {}); },
      [&] { Client.Delete(Server.URL("/cal/a.ics")); }};
  for (const auto& call : calls) {
    Server.Add(TScriptedServer::Reply("302 Found", {"Location: /one/"}));
    Server.Add(TScriptedServer::Reply("302 Found", {"Location: /two/"}));
    try {
      call();
      ADD_FAILURE() << "no failure";
    } catch (const EIdHTTPProtocolException& e) {
      EXPECT_STREQ(e.what(), "HTTP/1.1 302 Found");
      EXPECT_EQ(e.ErrorCode(), 302);
    }
  }
  EXPECT_EQ(Server.Requests().size(), 4u);
}

// The redirect leads to another origin, so the Authorization header that went to the first server
// does not go along.
TEST_F(WebDAVWire, RedirectToAnotherOriginGoesWithoutCredentials) {
  TScriptedServer other({{TScriptedServer::Reply("207 Multi-Status"), TAfter::KeepOpen}});
  Server.Add(TScriptedServer::Reply("307 Temporary Redirect", {"Location: " + other.URL("/x/")}));
  Client.Report(Server.URL("/cal/"), QueryBody, "application/xml");
  ASSERT_EQ(other.Requests().size(), 1u);
  EXPECT_EQ(other.Requests()[0].RequestLine, "REPORT /x/ HTTP/1.1");
  EXPECT_FALSE(other.Requests()[0].HasHeader("Authorization"));
  EXPECT_TRUE(Server.Requests()[0].HasHeader("Authorization"));
}

// A store or a deletion sent on to another server would pass for done here.
TEST_F(WebDAVWire, PutOrDeleteRedirectedToAnotherOriginFailsUnsent) {
  // A PUT or DELETE redirected to another origin fails with a message naming the redirect, and the
  // other server receives nothing.
  TScriptedServer other;
  const std::vector<std::function<void()>> calls{
      [&] { Client.Put(Server.URL("/cal/a.ics"), "BEGIN:VCALENDAR\r\n", "text/calendar", {}); },
      [&] { Client.Delete(Server.URL("/cal/a.ics")); }};
  for (const auto& call : calls) {
    Server.Add(
        TScriptedServer::Reply("307 Temporary Redirect", {"Location: " + other.URL("/a.ics")}));
    const std::string message = MessageOf(call);
    EXPECT_EQ(message.rfind("The server sent the ", 0), 0u) << message;
    EXPECT_NE(message.find("HTTP/1.1 307 Temporary Redirect"), std::string::npos) << message;
  }
  EXPECT_TRUE(other.Requests().empty());
}

TEST_F(WebDAVWire, CredentialsGoToTheSameOriginWrittenDifferently) {
  // An upper-case scheme with the same host and port is the same origin, so credentials go along.
  Server.Add(TScriptedServer::Reply(
      "301 Moved", {"Location: HTTP://127.0.0.1:" + std::to_string(Server.Port()) + "/b"}));
  Server.Add(TScriptedServer::Reply("204 No Content"));
  Client.Delete(Server.URL("/a"));
  ASSERT_EQ(Server.Requests().size(), 2u);
  EXPECT_TRUE(Server.Requests()[1].HasHeader("Authorization"));
}

// No account: an empty Basic header would say nothing.
TEST_F(WebDAVWire, NoUserNameNorPasswordSendsNoAuthorization) {
  // No user name and no password set on this client.
  TIdWebDAV anonymous;
  Server.Add(TScriptedServer::Reply("204 No Content"));
  anonymous.Delete(Server.URL("/a"));
  ASSERT_EQ(Server.Requests().size(), 1u);
  EXPECT_FALSE(Server.Requests()[0].HasHeader("Authorization"));
}

TEST_F(WebDAVWire, RedirectWithoutLocationFailsWithItsStatusLine) {
  Server.Add(TScriptedServer::Reply("302 Found"));
  // A redirect without a Location header fails with its status line as the message.
  EXPECT_THROW(
      {
        try {
          Client.Delete(Server.URL("/a"));
        } catch (const EIdHTTPProtocolException& e) {
          EXPECT_STREQ(e.what(), "HTTP/1.1 302 Found");
          throw;
        }
      },
      EIdHTTPProtocolException);
}

TEST_F(WebDAVWire, EmptyOrBlankPasswordFailsAtTheFirst401) {
  // An empty or blank password gets exactly one request: the 401 is not retried.
  for (const std::string password : {"", "   "}) {
    TScriptedServer server({{TScriptedServer::Reply("401 Unauthorized"), TAfter::KeepOpen}});
    Client.SetPassword(password);
    EXPECT_THROW(Client.Delete(server.URL("/a.ics")), EIdHTTPProtocolException);
    EXPECT_EQ(server.Requests().size(), 1u) << '"' << password << '"';
  }
}

TEST_F(WebDAVWire, InterimContinueIsPassedOver) {
  // The 100 Continue comes before the final reply in the same write; the client skips it and
  // reports the final status and headers.
  Server.Add("HTTP/1.1 100 Continue\r\n\r\n" +
             TScriptedServer::Reply("207 Multi-Status", {"X-Seen: yes"}, "<final/>"));
  EXPECT_EQ(Client.Report(Server.URL("/cal/"), QueryBody, "application/xml"), "<final/>");
  EXPECT_EQ(Client.Response().StatusLine, "HTTP/1.1 207 Multi-Status");
  EXPECT_EQ(Client.Response().Header("X-Seen"), "yes");
}

TEST_F(WebDAVWire, EveryCallStartsOnANewConnection) {
  Server.Add(TScriptedServer::Reply("204 No Content"));
  Server.Add(TScriptedServer::Reply("204 No Content"));
  Client.Delete(Server.URL("/a.ics"));
  Client.Delete(Server.URL("/b.ics"));
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The connection numbers 1 and 2 show that each call opened a connection of its own.
  EXPECT_EQ(requests[0].Connection, 1);
  EXPECT_EQ(requests[1].Connection, 2);
}

TEST_F(WebDAVWire, BytesLeftOverFromAnEarlierExchangeAreNotReadAsTheReply) {
  // Bytes after the 204 would look like a 500 reply if the second call read from the same
  // connection.
  Server.Add(TScriptedServer::Reply("204 No Content") + "HTTP/1.1 500 Left Over\r\n\r\n");
  Server.Add(TScriptedServer::Reply("200 OK", {}, "fine"));
  Client.Delete(Server.URL("/a.ics"));
  std::string reply;
  Client.ExecuteRequest("REPORT", Server.URL("/cal/"), &QueryBody, &reply, {});
  EXPECT_EQ(reply, "fine");
}

TEST_F(WebDAVWire, DeleteAnswered204IsDone) {
  Server.Add(TScriptedServer::Reply("204 No Content"));
  Client.Delete(Server.URL("/cal/a.ics"));
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].RequestLine, "DELETE /cal/a.ics HTTP/1.1");
  // DELETE sends no body and either no Content-Length or a length of 0.
  EXPECT_EQ(requests[0].Body, "");
  EXPECT_FALSE(requests[0].HasHeader("Content-Length") &&
               requests[0].Header("Content-Length") != "0");
}

TEST_F(WebDAVWire, CookiesAreSentBack) {
  Server.Add(TScriptedServer::Reply("207 Multi-Status", {"Set-Cookie: session=abc123; Path=/"}));
  Server.Add(TScriptedServer::Reply("204 No Content"));
  Client.Report(Server.URL("/cal/"), QueryBody, "application/xml");
  Client.Delete(Server.URL("/cal/a.ics"));
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].HasHeader("Cookie"));
  // Only the cookie's name and value are sent back, without its Path attribute, and only on the
  // call after the Set-Cookie.
  EXPECT_EQ(requests[1].Header("Cookie"), "session=abc123");
}

// The status line as received is the message; the body is the error text.
TEST_F(WebDAVWire, FailingStatusCarriesStatusLineCodeAndBody) {
  // The status line is kept exactly as received, including a non-English reason, and the body
  // becomes ErrorMessage().
  Server.Add(TScriptedServer::Reply("412 Vorbedingung nicht erfuellt", {}, "changed elsewhere"));
  try {
    Client.Put(Server.URL("/cal/a.ics"), "x", "text/calendar", "If-Match: \"1\"");
    FAIL() << "no failure";
  } catch (const EIdHTTPProtocolException& e) {
    EXPECT_STREQ(e.what(), "HTTP/1.1 412 Vorbedingung nicht erfuellt");
    EXPECT_EQ(e.ErrorCode(), 412);
    EXPECT_EQ(e.ErrorMessage(), "changed elsewhere");
  }
}

TEST_F(WebDAVWire, RefusedConnectionIsAConnectionError) {
  std::string url;
  {
    // The server closes when the block ends, so the URL then points at a port nobody listens on.
    TScriptedServer closed;
    url = closed.URL("/cal/");
  }
  EXPECT_THROW(Client.Delete(url), EIdConnectionError);
}

TEST_F(WebDAVWire, OnlyHttpAndHttpsAreSpoken) {
  // A file: URL is refused both when given directly and when reached through a redirect.
  EXPECT_THROW(Client.Delete("file:///etc/passwd"), EIdConnectionError);
  Server.Add(TScriptedServer::Reply("302 Found", {"Location: file:///etc/passwd"}));
  EXPECT_THROW(Client.Delete(Server.URL("/a.ics")), EIdConnectionError);
}

}  // namespace
