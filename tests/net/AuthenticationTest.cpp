// Logging in on the wire: Basic sent at once, Digest (RFC 7616) where the
// server asks for it, and refused credentials never sent again.
#include <gtest/gtest.h>

#include <map>

#include "CalDAV.h"
#include "HexDigest.h"
#include "ScriptedServer.h"
#include "WebDAV.h"

using namespace CalDAV;
using namespace CalDAVTest;
using TAfter = TScriptedReply::TAfter;

namespace {

// The REPORT body sent by Report(); the test of the Digest algorithms checks that the request
// answering a challenge carries it again, unchanged.
const std::string Body = "<C:calendar-query xmlns:C=\"urn:ietf:params:xml:ns:caldav\"/>";
// The exact Authorization header expected on a first request, before any challenge has been seen.
const std::string Basic = "Basic YW5uYTpzZWNyZXQ=";

// Builds one Digest WWW-Authenticate header line; extra is appended after the opaque parameter, so
// Challenge("MD5", "n-0002", ", stale=true") ends in opaque="op", stale=true.
std::string Challenge(const std::string& algorithm = "MD5", const std::string& nonce = "n-0001",
                      const std::string& extra = {}) {
  return "WWW-Authenticate: Digest realm=\"cal@example\", nonce=\"" + nonce +
         "\", qop=\"auth\", algorithm=" + algorithm + ", opaque=\"op\"" + extra;
}

std::string Refusal(const std::vector<std::string>& challenges) {
  // The body becomes the exception's ErrorMessage(), as the Basic test checks.
  return TScriptedServer::Reply("401 Unauthorized", challenges, "who are you?");
}

// The parameters of a Digest Authorization header, without their quotes.
std::map<std::string, std::string> DigestParameters(const std::string& header) {
  std::map<std::string, std::string> parameters;
  if (header.rfind("Digest ", 0) != 0) return parameters;
  // Parameters start after the seven characters of "Digest ".
  size_t at = 7;
  while (at < header.size()) {
    const size_t equals = header.find('=', at);
    if (equals == std::string::npos) break;
    const std::string name = header.substr(at, equals - at);
    std::string value;
    size_t end;
    // A quoted value runs to the next quote, so commas inside it stay part of the value; end then
    // steps past the closing quote.
    if (header[equals + 1] == '"') {
      end = header.find('"', equals + 2);
      value = header.substr(equals + 2, end - equals - 2);
      ++end;
    } else {
      // An unquoted value ends at the next comma, or at the end of the header, where the npos
      // length takes the rest. For example, nc=00000001 at the end gives "00000001".
      end = header.find(',', equals);
      value = header.substr(equals + 1, end == std::string::npos ? end : end - equals - 1);
    }
    parameters[name] = value;
    // Skips the separator; if nothing follows, at becomes npos and the loop ends.
    at = header.find_first_not_of(", ", end);
  }
  return parameters;
}

std::string Hex(const std::string& text, const std::string& algorithm) {
  // Any name other than "SHA-256" hashes with MD5.
  return HexDigest(text, algorithm == "SHA-256" ? EVP_sha256() : EVP_md5());
}

// The response a client knowing the password computes (RFC 7616 3.4.1).
std::string ExpectedResponse(const std::map<std::string, std::string>& p, const std::string& method,
                             const std::string& password, const std::string& algorithm) {
  // HA1 = H(username:realm:password). With the defaults this is H("anna:cal@example:secret").
  const std::string ha1 = Hex(p.at("username") + ":" + p.at("realm") + ":" + password, algorithm);
  const std::string ha2 = Hex(method + ":" + p.at("uri"), algorithm);
  // The response is computed from the header's own nonce, nc and cnonce, so the test needs no
  // knowledge of the client's cnonce.
  return Hex(ha1 + ":" + p.at("nonce") + ":" + p.at("nc") + ":" + p.at("cnonce") + ":" +
                 p.at("qop") + ":" + ha2,
             algorithm);
}

// Each test gets a fresh scripted server and a client holding the user name and password.
class Authentication : public testing::Test {
 protected:
  Authentication() {
    Client.SetUserName("anna");
    Client.SetPassword("secret");
  }
  std::string Report() { return Client.Report(Server.URL("/cal/"), Body, "application/xml"); }

  TScriptedServer Server;
  TIdWebDAV Client;
};

TEST_F(Authentication, RefusedBasicCredentialsAreSentOnce) {
  // One scripted refusal; a second request would find no reply queued.
  Server.Add(Refusal({"WWW-Authenticate: Basic realm=\"cal\""}));
  try {
    Report();
    FAIL() << "no failure";
  } catch (const EIdHTTPProtocolException& e) {
    // what() carries the status line, and ErrorMessage() the body.
    EXPECT_STREQ(e.what(), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(e.ErrorMessage(), "who are you?");
  }
  ASSERT_EQ(Server.Requests().size(), 1u);
  EXPECT_EQ(Server.Requests()[0].Header("Authorization"), Basic);
}

class DigestAlgorithm : public Authentication, public testing::WithParamInterface<std::string> {};

// Request 0 carries Basic, request 1 answers the challenge, and request 2, the Delete, sends
// Digest without meeting a new 401.
TEST_P(DigestAlgorithm, ChallengeIsAnsweredOnceThenAtOnceOnEveryCall) {
  const std::string algorithm = GetParam();
  Server.Add(Refusal({Challenge(algorithm)}));
  Server.Add(TScriptedServer::Reply("207 Multi-Status", {}, "<ok/>"));
  Server.Add(TScriptedServer::Reply("204 No Content"));
  EXPECT_EQ(Report(), "<ok/>");
  Client.Delete(Server.URL("/cal/a.ics"));

  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Header("Authorization"), Basic);
  EXPECT_EQ(requests[1].Body, Body);
  for (size_t i = 1; i < 3; ++i) {
    const auto p = DigestParameters(requests[i].Header("Authorization"));
    ASSERT_FALSE(p.empty()) << requests[i].Header("Authorization");
    EXPECT_EQ(p.at("username"), "anna");
    EXPECT_EQ(p.at("realm"), "cal@example");
    EXPECT_EQ(p.at("nonce"), "n-0001");
    EXPECT_EQ(p.at("uri"), requests[i].Target());
    EXPECT_EQ(p.at("qop"), "auth");
    EXPECT_EQ(p.at("opaque"), "op");
    // nc counts the uses of the same nonce: 1 for the answer, 2 for the Delete.
    EXPECT_EQ(p.at("nc"), i == 1 ? "00000001" : "00000002");
    EXPECT_EQ(p.at("response"), ExpectedResponse(p, requests[i].Method(), "secret", algorithm));
    // With MD5 the algorithm parameter is not checked, so the client may leave it out.
    if (algorithm != "MD5") {
      EXPECT_EQ(p.at("algorithm"), algorithm);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, DigestAlgorithm, testing::Values("MD5", "SHA-256"),
                         [](const auto& info) { return info.param == "MD5" ? "MD5" : "SHA256"; });

// Three refusals are queued. The Report uses two: Basic, then one Digest answer, after which it
// gives up. The third serves the Delete.
TEST_F(Authentication, WrongPasswordWithDigestIsAnsweredOnce) {
  Server.Add(Refusal({Challenge()}));
  Server.Add(Refusal({Challenge()}));
  Server.Add(Refusal({Challenge()}));
  EXPECT_THROW(Report(), EIdHTTPProtocolException);
  EXPECT_EQ(Server.Requests().size(), 2u);
  // Once Digest is known, a refusal costs one request, though the challenge
  // that refused it is still at hand.
  EXPECT_THROW(Client.Delete(Server.URL("/cal/a.ics")), EIdHTTPProtocolException);
  EXPECT_EQ(Server.Requests().size(), 3u);
}

// A new nonce (stale=true) is no refusal of the password.
TEST_F(Authentication, StaleNonceIsRenewedWithinTheCall) {
  // The four replies cover two Deletes. The second Delete is refused with stale=true and is
  // answered again with the new nonce.
  Server.Add(Refusal({Challenge()}));
  Server.Add(TScriptedServer::Reply("204 No Content"));
  Server.Add(Refusal({Challenge("MD5", "n-0002", ", stale=true")}));
  Server.Add(TScriptedServer::Reply("204 No Content"));
  Client.Delete(Server.URL("/cal/a.ics"));
  Client.Delete(Server.URL("/cal/b.ics"));
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(DigestParameters(requests[3].Header("Authorization")).at("nonce"), "n-0002");
}

// A server that keeps calling its nonce stale does not get the password again and again.
TEST_F(Authentication, SecondStaleNonceWithinTheCallIsARefusal) {
  Server.Add(Refusal({Challenge()}));
  Server.Add(TScriptedServer::Reply("204 No Content"));
  Server.Add(Refusal({Challenge("MD5", "n-0002", ", stale=true")}));
  // The quoted form stale="true" also marks a stale nonce; this second stale in one call ends it.
  Server.Add(Refusal({Challenge("MD5", "n-0003", ", stale=\"true\"")}));
  Client.Delete(Server.URL("/cal/a.ics"));
  EXPECT_THROW(Client.Delete(Server.URL("/cal/b.ics")), EIdHTTPProtocolException);
  EXPECT_EQ(Server.Requests().size(), 4u);
}

TEST_F(Authentication, ServerTakingBasicIsNotAnsweredWithDigest) {
  // Both schemes are offered to a Basic attempt that has just been refused, so nothing is retried.
  Server.Add(Refusal({Challenge(), "WWW-Authenticate: Basic realm=\"cal\""}));
  EXPECT_THROW(Report(), EIdHTTPProtocolException);
  ASSERT_EQ(Server.Requests().size(), 1u);
}

// Basic would give the password away in the clear.
TEST_F(Authentication, DigestNeverFallsBackToBasic) {
  Server.Add(Refusal({Challenge()}));
  Server.Add(TScriptedServer::Reply("204 No Content"));
  // After Digest has been used, a Basic-only challenge goes unanswered; the refused request itself
  // still carried Digest.
  Server.Add(Refusal({"WWW-Authenticate: Basic realm=\"cal\""}));
  Client.Delete(Server.URL("/cal/a.ics"));
  EXPECT_THROW(Client.Delete(Server.URL("/cal/b.ics")), EIdHTTPProtocolException);
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].Header("Authorization").rfind("Digest ", 0), 0u);
}

TEST_F(Authentication, EmptyPasswordDoesNotAnswerDigest) {
  // A password of one space counts as empty here: the Digest challenge after the Basic attempt
  // gets no answer.
  Client.SetPassword(" ");
  Server.Add(Refusal({Challenge()}));
  EXPECT_THROW(Report(), EIdHTTPProtocolException);
  EXPECT_EQ(Server.Requests().size(), 1u);
}

// The answer goes where a redirect led, on the same server.
TEST_F(Authentication, DigestAnswerAfterARedirectGoesToTheNewLocation) {
  // request 0 is redirected, request 1 to /moved/ is refused, and request 2 answers it.
  Server.Add(TScriptedServer::Reply("301 Moved Permanently", {"Location: /moved/"}));
  Server.Add(Refusal({Challenge()}));
  Server.Add(TScriptedServer::Reply("207 Multi-Status", {}, "<ok/>"));
  EXPECT_EQ(Report(), "<ok/>");
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].Target(), "/moved/");
  EXPECT_EQ(DigestParameters(requests[2].Header("Authorization")).at("uri"), "/moved/");
}

TEST_F(Authentication, ChallengeFromAnotherServerIsNotAnswered) {
  // The other server keeps the connection open after its refusal. Its single request must carry no
  // Authorization at all, Basic included.
  TScriptedServer other({{Refusal({Challenge()}), TAfter::KeepOpen}});
  Server.Add(TScriptedServer::Reply("307 Temporary Redirect", {"Location: " + other.URL("/x")}));
  EXPECT_THROW(Report(), EIdHTTPProtocolException);
  ASSERT_EQ(other.Requests().size(), 1u);
  EXPECT_FALSE(other.Requests()[0].HasHeader("Authorization"));
}

TEST_F(Authentication, ClosedConnectionMakesTheAnswerOpenANewOne) {
  // The server closes after the 401, so the answer must arrive on a new connection, as the
  // differing Connection values show.
  Server.Add(TScriptedServer::Reply("401 Unauthorized", {Challenge(), "Connection: close"}),
             TAfter::Close);
  Server.Add(TScriptedServer::Reply("204 No Content"));
  Client.Delete(Server.URL("/a.ics"));
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].Connection, requests[1].Connection);
}

}  // namespace
