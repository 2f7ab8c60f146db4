// A broken or hostile server against the calendar: every scenario fails with a
// message, leaves the lists as they were, and sends nothing unsafe.
#include <gtest/gtest.h>

#include <cstdio>

#include "CalDAV.h"
#include "Gzip.h"
#include "ICalendarText.h"
#include "MessageOf.h"
#include "MultistatusReplies.h"
#include "PropfindReplies.h"
#include "ScriptedServer.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

using TAfter = TScriptedReply::TAfter;

std::string EventText(const std::string& uid) {
  return Text(Wrapped("VEVENT", {"UID:" + uid, "SUMMARY:Meeting", "DTSTART:20240115T093000Z"}));
}

// One way a load goes wrong: what the server sends, and a part of the message.
struct TLoadCase {
  std::string Name;
  std::vector<TScriptedReply> Replies;
  std::string Message;
};

void PrintTo(const TLoadCase& c, std::ostream* out) {
  *out << c.Name;
}

// The calendar at `url`, logged in.
void LogIn(TCDCalendar& calendar, const std::string& url) {
  calendar.SetURL(url);
  calendar.SetUserName("anna");
  calendar.SetPassword("secret");
}

// The same with a cap and a slow-transfer window that a test reaches quickly.
void PrepareWithShortLimits(TCDCalendar& calendar, const std::string& url) {
  LogIn(calendar, url);
  THttpSettings settings;
  settings.MaxReplyBytes = 64 << 10;
  settings.SlowTransferWindowMs = 1000;
  calendar.SetHttpSettings(settings);
}

class BrokenLoad : public testing::TestWithParam<TLoadCase> {
 protected:
  BrokenLoad() {
    PrepareWithShortLimits(Calendar, Server.URL("/cal/"));
    Server.Add(MultistatusReply({{"/cal/a.ics", EventText("a")}}));
    Calendar.LoadEvents();
  }
  TScriptedServer Server;
  TCDCalendar Calendar;
};

TEST_P(BrokenLoad, FailsAndKeepsTheList) {
  for (const auto& reply : GetParam().Replies) Server.Add(reply);
  const std::string message = MessageOf([&] { Calendar.LoadEvents(); });
  EXPECT_NE(message.find(GetParam().Message), std::string::npos) << message;
  ASSERT_EQ(Calendar.EventCount(), 1);
  EXPECT_EQ(Calendar.GetEvent(0)->FUID, "a");
  EXPECT_TRUE(Calendar.LoadProblems().empty());
  // The client is left usable for the next request.
  Server.Add(MultistatusReply({{"/cal/a.ics", EventText("a")}, {"/cal/b.ics", EventText("b")}}));
  Calendar.LoadEvents();
  EXPECT_EQ(Calendar.EventCount(), 2);
}

const char* const NotAListing = "The server's reply is not a calendar listing";
const char* const TooLarge = "The reply is too large: the server sent more than 64 kB.";
const std::string Big(70000, 'x');
// A listing that reads well as far as it goes: a reply is read while it arrives,
// and one that is no XML fails as such before it grows too large.
const std::string BigListing = Multistatus(Response("/cal/a.ics", ETag(Big)));

const char* const TooSlow =
    "The server sent its reply too slowly (less than 1 kB a second over 1 second).";

// A reply whose `dripped` part comes one byte every 50 ms: 20 bytes a second.
TScriptedReply Dripping(const std::string& raw, const std::string& dripped) {
  return {raw, TAfter::Close, dripped, 50};
}

// Compressed data whose first block has the type RFC 1951 3.2.3 reserves.
std::string Spoiled(std::string gzipped) {
  gzipped[10] = '\xff';
  return gzipped;
}

std::string Interim(int count) {
  std::string replies;
  for (int i = 0; i < count; ++i) replies += "HTTP/1.1 102 Processing\r\n\r\n";
  return replies;
}

std::string ChunkedReply(const std::string& body) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx", body.size());
  return "HTTP/1.1 207 Multi-Status\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(size) +
         "\r\n" + body + "\r\n0\r\n\r\n";
}

std::string ManyHeaders() {
  std::string reply = "HTTP/1.1 207 Multi-Status\r\n";
  for (int i = 0; i < 100; ++i)
    reply += "X-Filler-" + std::to_string(i) + ": " + Big.substr(0, 1000) + "\r\n";
  return reply + "Content-Length: 0\r\n\r\n";
}

// Transfers that break whatever the request: cut short, too large, too slow.
const std::vector<TLoadCase> BrokenTransfers{
    TLoadCase{"ClosedAfterTheStatusLine",
              {{"HTTP/1.1 207 Multi-Status\r\n", TAfter::Close}},
              "closed the connection"},
    TLoadCase{"ClosedInTheHeaders",
              {{"HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\n", TAfter::Close}},
              "closed the connection"},
    TLoadCase{
        "TooLargeByItsLength", {{TScriptedServer::Reply("207 Multi-Status", {}, Big)}}, TooLarge},
    TLoadCase{"TooLargeInChunks", {{ChunkedReply(BigListing)}}, TooLarge},
    TLoadCase{"TooLargeRedirect",
              {{TScriptedServer::Reply("301 Moved", {"Location: /dav/"}, Big)}},
              TooLarge},
    TLoadCase{"EndlessHeaders", {{ManyHeaders()}}, TooLarge},
    TLoadCase{
        "DrippedBody",
        {Dripping("HTTP/1.1 207 Multi-Status\r\nContent-Length: 200\r\n\r\n", Big.substr(0, 200))},
        TooSlow},
    TLoadCase{"DrippedHeaders",
              {Dripping({}, "HTTP/1.1 207 Multi-Status\r\nX-Filler: " + Big.substr(0, 200))},
              TooSlow},
    TLoadCase{"EndlessInterimReplies",
              {{Interim(25) + TScriptedServer::Reply("207 Multi-Status")}},
              "The server sent interim replies (1xx) without end."}};

// A load also fails on a reply that is no listing and on a second redirect.
std::vector<TLoadCase> BrokenLoads() {
  std::vector<TLoadCase> cases{
      TLoadCase{"LoginPage",
                {{TScriptedServer::Reply("200 OK", {"Content-Type: text/html"},
                                         "<html><body>Log in</body></html>")}},
                NotAListing},
      TLoadCase{"UndeclaredGzip",
                {{TScriptedServer::Reply("207 Multi-Status", {},
                                         Gzipped(Multistatus(Response({"/cal/a.ics", "x"}))))}},
                "still gzip-compressed"},
      TLoadCase{
          "BrokenGzip",
          {{TScriptedServer::Reply("207 Multi-Status", {"Content-Encoding: gzip"},
                                   Spoiled(Gzipped(Multistatus(Response({"/cal/a.ics", "x"})))))}},
          "The server's compressed reply could not be decoded."},
      // A compressed reply cut short still fails as a listing cut short.
      TLoadCase{"CutGzip",
                {{TScriptedServer::Reply("207 Multi-Status", {"Content-Encoding: gzip"},
                                         std::string("\x1f\x8b\x08\x00\x00\x00", 6))}},
                NotAListing},
      TLoadCase{"Empty207", {{TScriptedServer::Reply("207 Multi-Status")}}, NotAListing},
      TLoadCase{"NoContent", {{TScriptedServer::Reply("204 No Content")}}, NotAListing},
      TLoadCase{"RedirectLoop",
                {{TScriptedServer::Reply("301 Moved", {"Location: /cal/"})},
                 {TScriptedServer::Reply("301 Moved", {"Location: /cal/"})}},
                "HTTP/1.1 301 Moved"},
      TLoadCase{"TwoHopRedirect",
                {{TScriptedServer::Reply("302 Found", {"Location: /one/"})},
                 {TScriptedServer::Reply("302 Found", {"Location: /two/"})}},
                "HTTP/1.1 302 Found"}};
  cases.insert(cases.end(), BrokenTransfers.begin(), BrokenTransfers.end());
  return cases;
}

std::string CaseName(const testing::TestParamInfo<TLoadCase>& info) {
  return info.param.Name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, BrokenLoad, testing::ValuesIn(BrokenLoads()), CaseName);

// Finding calendars goes through the same client: a transfer that breaks ends
// the search with the same message, and the client stays usable.
class BrokenDiscovery : public testing::TestWithParam<TLoadCase> {
 protected:
  BrokenDiscovery() { PrepareWithShortLimits(Calendar, Server.URL("/")); }
  TScriptedServer Server;
  TCDCalendar Calendar;
};

TEST_P(BrokenDiscovery, FailsWithTheTransfersMessage) {
  for (const auto& reply : GetParam().Replies) Server.Add(reply);
  const std::string message = MessageOf([&] { Calendar.Discover(); });
  EXPECT_NE(message.find(GetParam().Message), std::string::npos) << message;
  Server.Add(CalendarFoundReply("/", "Home"));
  EXPECT_EQ(Calendar.Discover().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, BrokenDiscovery, testing::ValuesIn(BrokenTransfers), CaseName);

// A response whose href is given as XML, so that it can hold character references.
std::string ResponseWithHref(const std::string& hrefXml, const std::string& props) {
  std::string response = Response("@", props);
  return response.replace(response.find('@'), 1, hrefXml);
}

class HostileReply : public testing::Test {
 protected:
  HostileReply() { LogIn(Calendar, Server.URL("/cal/")); }
  void LoadEvents(const std::string& responses) {
    Server.Add(MultistatusReply(responses));
    Calendar.LoadEvents();
  }
  std::vector<std::string> ProblemHrefs() const {
    std::vector<std::string> hrefs;
    for (const auto& problem : Calendar.LoadProblems()) hrefs.push_back(problem.Href);
    return hrefs;
  }
  TScriptedServer Server;
  TCDCalendar Calendar;
};

TEST_F(HostileReply, TagWithControlCharactersNeverReachesAHeader) {
  for (const std::string tag : {"\"1\"&#13;&#10;X-Injected: yes", "\"1\"&#10;X-Injected: yes",
                                "\"1&#9;\"", "\"1&#127;\""}) {
    LoadEvents(Response("/cal/a.ics", "<D:getetag>" + tag + "</D:getetag>" + Data(EventText("a"))));
    ASSERT_EQ(Calendar.EventCount(), 1) << tag;
    EXPECT_EQ(Calendar.GetEvent(0)->FETag, "") << tag;
    Server.Add(TScriptedServer::Reply("201 Created", {"ETag: \"2\""}));
    Calendar.GetEvent(0)->Save();
    const auto put = Server.Requests().back();
    EXPECT_EQ(put.Method(), "PUT");
    EXPECT_FALSE(put.HasHeader("X-Injected")) << put.Raw;
    EXPECT_FALSE(put.HasHeader("If-Match")) << put.Raw;
  }
}

TEST_F(HostileReply, HrefWithBlanksOrControlCharactersIsALoadProblem) {
  LoadEvents(ResponseWithHref("/cal/a b.ics", Data(EventText("a"))) +
             ResponseWithHref("/cal/c&#13;&#10;X: y.ics", Data(EventText("c"))) +
             ResponseWithHref("/cal/d&#9;.ics", Data(EventText("d"))) +
             Response("/cal/ok.ics", Data(EventText("ok"))));
  ASSERT_EQ(Calendar.EventCount(), 1);
  EXPECT_EQ(Calendar.GetEvent(0)->FUID, "ok");
  EXPECT_EQ(ProblemHrefs(),
            (std::vector<std::string>{"/cal/a b.ics", "/cal/c\r\nX: y.ics", "/cal/d\t.ics"}));
}

// Each href is resolved against the collection URL; only direct members load,
// and a deletion goes to the resource the href names, never to a namesake.
TEST_F(HostileReply, HrefsOutsideTheCollectionAreLoadProblems) {
  TScriptedServer other;
  const std::vector<std::string> outside{"../other/x.ics",
                                         "/elsewhere/x.ics",
                                         "http://other.invalid/cal/x.ics",
                                         other.URL("/cal/x.ics"),
                                         "//other.invalid/cal/x.ics",
                                         "/cal/sub/x.ics",
                                         "/cal/x.ics?a=b",
                                         "/cal",
                                         "/"};
  std::string responses;
  for (const auto& href : outside) responses += Response(href, Data(EventText(href)));
  responses += Response("relative.ics", Data(EventText("relative"))) +
               Response(Server.URL("/cal/absolute.ics"), Data(EventText("absolute"))) +
               Response("/cal/./dotted.ics", Data(EventText("dotted")));
  LoadEvents(responses);
  EXPECT_EQ(ProblemHrefs(), outside);
  ASSERT_EQ(Calendar.EventCount(), 3);
  const std::vector<std::string> targets{"/cal/relative.ics", "/cal/absolute.ics",
                                         "/cal/dotted.ics"};
  for (const auto& target : targets) {
    Server.Add(ETagReply(target, "\"1\""));
    Server.Add(TScriptedServer::Reply("204 No Content"));
    Calendar.DeleteEvent(0);
    const auto requests = Server.Requests();
    EXPECT_EQ(requests[requests.size() - 2].RequestLine, "PROPFIND " + target + " HTTP/1.1");
    EXPECT_EQ(requests.back().RequestLine, "DELETE " + target + " HTTP/1.1");
  }
  EXPECT_TRUE(other.Requests().empty());
}

// Hrefs of a PROPFIND reply lead the search on: one with a control character
// is passed over, a percent-encoded one stays encoded on the request line, and
// a calendar on another server is not offered, so nothing else reaches a header.
TEST(HostileDiscovery, HrefsAddNoHeaderAndLeadNowhereElse) {
  TScriptedServer server, other;
  TCDCalendar calendar;
  LogIn(calendar, server.URL("/"));
  const std::string home = "/home%0D%0AX-Injected:%20yes/";
  server.Add(PropfindReply({Response(
      "/", CollectionType + UserPrincipal("/p/&#13;&#10;X-Injected: yes/") + CalendarHome(home))}));
  server.Add(PropfindReply({Response(home, CollectionType),
                            ResponseWithHref(home + "bad&#13;&#10;X-Injected: yes/", CalendarType),
                            ResponseWithHref(home + "tab&#9;/", CalendarType),
                            Response(other.URL("/cal/"), CalendarType),
                            Response(home + "good/", CalendarType)}));
  const auto found = calendar.Discover();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].URL, server.URL(home + "good/"));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].RequestLine, "PROPFIND " + home + " HTTP/1.1");
  for (const auto& request : requests) EXPECT_FALSE(request.HasHeader("X-Injected")) << request.Raw;
  EXPECT_TRUE(other.Requests().empty());
}

// A server that describes the address it was asked about as a calendar on
// another server would have the password taken there by the next load.
TEST(HostileDiscovery, CalendarDescribedOnAnotherServerIsNotOffered) {
  TScriptedServer server, other;
  TCDCalendar calendar;
  LogIn(calendar, server.URL("/cal/"));
  server.Add(PropfindReply({Response(other.URL("/cal/"), CalendarType)}));
  server.Add(TScriptedServer::Reply("404 Not Found"));
  EXPECT_TRUE(calendar.Discover().empty());
  EXPECT_TRUE(other.Requests().empty());
}

TEST(CredentialsInTheURL, MoveIntoTheLoginAndNeverIntoAMessage) {
  TScriptedServer server;
  TCDCalendar calendar;
  const std::string url = server.URL("/cal/");
  calendar.SetURL(url.substr(0, 7) + "anna:s%40cret@" + url.substr(7));
  calendar.SetUserName("");
  calendar.SetPassword("");
  EXPECT_EQ(calendar.URL(), url);
  server.Add(TScriptedServer::Reply("404 Not Found"));
  std::vector<std::string> messages{MessageOf([&] { calendar.LoadEvents(); })};
  // base64 of "anna:s@cret"
  EXPECT_EQ(server.Requests().at(0).Header("Authorization"), "Basic YW5uYTpzQGNyZXQ=");
  TCDEvent* event = calendar.AddEvent();
  event->FUID = "../x";
  messages.push_back(MessageOf([&] { event->Save(); }));
  for (const auto& message : messages) {
    EXPECT_EQ(message.find("cret"), std::string::npos) << message;
    EXPECT_NE(message, "no failure");
  }
  // The fields the user filled in win over the URL's.
  calendar.SetUserName("bert");
  calendar.SetPassword("other");
  server.Add(TScriptedServer::Reply("404 Not Found"));
  MessageOf([&] { calendar.LoadEvents(); });
  EXPECT_EQ(server.Requests().back().Header("Authorization"), "Basic YmVydDpvdGhlcg==");
}

}  // namespace
