// Finding calendars from a server address on the scripted server: the steps
// taken in order, the requests they cost, and where credentials may go.
#include <gtest/gtest.h>

#include "CalDAV.h"
#include "Propfind.h"
#include "PropfindReplies.h"
#include "ScriptedServer.h"

using namespace CalDAV;
using namespace CalDAVTest;
using TAfter = TScriptedReply::TAfter;

namespace {

// A bare 404: discovery counts it as nothing found at that step and moves on to the next place.
std::string NotFound() {
  return TScriptedServer::Reply("404 Not Found");
}

std::string Redirect(const std::string& location) {
  return TScriptedServer::Reply("301 Moved Permanently", {"Location: " + location});
}

// Target and Depth of every request, e.g. "/home/ 1".
std::vector<std::string> Steps(const TScriptedServer& server) {
  // Requests come back in the order the server got them, so comparing whole vectors checks the
  // addresses, their Depth and their order.
  std::vector<std::string> steps;
  for (const auto& request : server.Requests())
    steps.push_back(request.Target() + " " + request.Header("Depth"));
  return steps;
}

// Each test gets a fresh scripted server and a calendar logged in as anna, so tests can check
// which requests carried the Authorization header.
class Discovery : public testing::Test {
 protected:
  Discovery() {
    Calendar.SetUserName("anna");
    Calendar.SetPassword("secret");
  }
  // Replies must be queued with Server.Add first; the server answers requests with them in the
  // order they were added, one per expected step.
  std::vector<TCDCollectionInfo> From(const std::string& path) {
    Calendar.SetURL(Server.URL(path));
    return Calendar.Discover();
  }

  TScriptedServer Server;
  TCDCalendar Calendar;
};

// A Depth 0 PROPFIND that finds a calendar ends discovery with that one calendar and no further
// request. The request keeps the address as given, without a trailing slash, while the result
// takes the href from the reply.
TEST_F(Discovery, CalendarAddressIsTheOneCalendar) {
  Server.Add(PropfindReply(
      {Response("/cal/work/", CalendarType + DisplayName("Work") + Components({"VEVENT"}))}));
  const auto found = From("/cal/work");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].URL, Server.URL("/cal/work/"));
  EXPECT_EQ(found[0].DisplayName, u"Work");
  EXPECT_TRUE(found[0].Events);
  EXPECT_FALSE(found[0].Tasks);

  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].RequestLine, "PROPFIND /cal/work HTTP/1.1");
  EXPECT_EQ(requests[0].Header("Depth"), "0");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/xml; charset=\"utf-8\"");
  EXPECT_EQ(requests[0].Body, CalendarSearchPropfind);
  // All five properties go in one request, so its reply can reveal a calendar, a principal or a
  // calendar home without a second round trip.
  for (const char* property :
       {"<D:resourcetype/>", "<D:displayname/>", "<C:supported-calendar-component-set/>",
        "<D:current-user-principal/>", "<C:calendar-home-set/>"})
    EXPECT_NE(requests[0].Body.find(property), std::string::npos) << property;
}

// Without a display name the last path segment names the calendar; without a
// component set it takes everything (RFC 4791 5.2.3).
TEST_F(Discovery, UnnamedCalendarIsNamedByItsLastSegment) {
  // The href is percent-encoded UTF-8: %C3%A9 decodes to é and %20 to a space, giving Café plans.
  Server.Add(PropfindReply({Response("/cal/Caf%C3%A9%20plans/", CalendarType)}));
  const auto found = From("/cal/Caf%C3%A9%20plans/");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].DisplayName, u"Café plans");
  EXPECT_TRUE(found[0].Events);
  EXPECT_TRUE(found[0].Tasks);
}

// Trace: / at Depth 0 yields the principal, / at Depth 1 lists members (none a calendar), the
// principal at Depth 0 yields the home, and the home at Depth 1 lists the calendars, one queued
// reply per step.
TEST_F(Discovery, RootLeadsThroughTheUsersPrincipalToTheCalendarsOfItsHome) {
  Server.Add(PropfindReply({Response("/", CollectionType + UserPrincipal("/principals/anna/"))}));
  Server.Add(
      PropfindReply({Response("/", CollectionType), Response("/principals/", CollectionType)}));
  Server.Add(PropfindReply(
      {Response("/principals/anna/", CollectionType + CalendarHome("/calendars/anna/"))}));
  // The home listing mixes the home itself, a relative work/ resolved against the home, an address
  // book that is skipped, and an absolute same-server URL without a trailing slash, which the
  // result gives with one.
  Server.Add(PropfindReply(
      {Response("/calendars/anna/", CollectionType),
       Response("work/", CalendarType + DisplayName("Work") + Components({"VEVENT"})),
       Response("/calendars/anna/contacts/",
                "<D:resourcetype><D:collection/><A:addressbook xmlns:A=\"urn:ietf:params:xml:ns:"
                "carddav\"/></D:resourcetype>"),
       Response("http://127.0.0.1:" + std::to_string(Server.Port()) + "/calendars/anna/chores",
                CalendarType + DisplayName("Chores") + Components({"VTODO"}))}));
  const auto found = From("/");
  EXPECT_EQ(Steps(Server),
            (std::vector<std::string>{"/ 0", "/ 1", "/principals/anna/ 0", "/calendars/anna/ 1"}));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].URL, Server.URL("/calendars/anna/work/"));
  EXPECT_EQ(found[0].DisplayName, u"Work");
  EXPECT_TRUE(found[0].Events && !found[0].Tasks);
  EXPECT_EQ(found[1].URL, Server.URL("/calendars/anna/chores/"));
  EXPECT_EQ(found[1].DisplayName, u"Chores");
  EXPECT_TRUE(!found[1].Events && found[1].Tasks);
  // Every step stayed on the one server, so each request carried the login.
  for (const auto& request : Server.Requests()) EXPECT_TRUE(request.HasHeader("Authorization"));
}

TEST_F(Discovery, PrincipalAddressLeadsToItsCalendarHome) {
  Server.Add(PropfindReply(
      {Response("/principals/anna/", CollectionType + CalendarHome("/calendars/anna/"))}));
  Server.Add(PropfindReply({Response("/calendars/anna/work/", CalendarType)}));
  const auto found = From("/principals/anna/");
  EXPECT_EQ(Steps(Server), (std::vector<std::string>{"/principals/anna/ 0", "/calendars/anna/ 1"}));
  ASSERT_EQ(found.size(), 1u);
  // The reply has no display name, so the last href segment names the calendar.
  EXPECT_EQ(found[0].DisplayName, u"work");
}

// The root answers 405, not a multistatus, so no Depth 1 listing of it follows; the well-known
// address comes next, and its same-server redirect is followed by a Depth 0 request to /dav/.
TEST_F(Discovery, WellKnownRedirectOnTheSameServerIsFollowed) {
  Server.Add(TScriptedServer::Reply("405 Method Not Allowed"));
  Server.Add(Redirect("/dav/"));
  Server.Add(PropfindReply({Response("/dav/", CollectionType + CalendarHome("/dav/cal/"))}));
  Server.Add(PropfindReply({Response("/dav/cal/personal/", CalendarType)}));
  const auto found = From("/");
  EXPECT_EQ(Steps(Server),
            (std::vector<std::string>{"/ 0", "/.well-known/caldav 0", "/dav/ 0", "/dav/cal/ 1"}));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].URL, Server.URL("/dav/cal/personal/"));
}

// The password would go to the other server: only once the user agreed.
TEST_F(Discovery, WellKnownRedirectToAnotherServerWaitsForTheUser) {
  // Two rounds are queued because discovery runs twice: once to raise the question, once after the
  // user allows the other server.
  TScriptedServer other;
  const std::string target = other.URL("/dav/");
  for (int round = 0; round < 2; ++round) {
    Server.Add(NotFound());
    Server.Add(TScriptedServer::Reply("302 Found", {"Location: " + target}));
  }
  try {
    From("/");
    FAIL() << "no question";
  } catch (const ECalDAVOtherOrigin& e) {
    // Target is the full redirect URL; Server is only scheme, host and port, and the message shows
    // the server without the path.
    EXPECT_EQ(e.Target(), target);
    // The question names the server alone: scheme, host and port.
    EXPECT_EQ(e.Server(), other.URL(""));
    EXPECT_NE(std::string(e.what()).find(other.URL("")), std::string::npos);
    EXPECT_EQ(std::string(e.what()).find("/dav/"), std::string::npos);
  }
  // The exception comes before any request there, so the password never reached the other server.
  EXPECT_TRUE(other.Requests().empty());

  other.Add(CalendarFoundReply("/dav/", "Shared"));
  // Allowing the full target lets the second run follow the redirect; the other server then gets
  // exactly one request, with credentials.
  Calendar.AllowOrigin(target);
  const auto found = Calendar.Discover();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].URL, target);
  ASSERT_EQ(other.Requests().size(), 1u);
  EXPECT_TRUE(other.Requests()[0].HasHeader("Authorization"));
}

TEST_F(Discovery, PrincipalOnAnotherServerWaitsForTheUser) {
  TScriptedServer other;
  // A principal on another server raises the same question as a redirect there, again before any
  // request to it.
  Server.Add(PropfindReply({Response("/", UserPrincipal(other.URL("/p/anna/")))}));
  EXPECT_THROW(From("/"), ECalDAVOtherOrigin);
  EXPECT_TRUE(other.Requests().empty());
}

// When neither root step finds a calendar, the well-known address and five common DAV roots are
// tried in a fixed order. The six 404s cover these steps, and an empty result comes back without
// an exception.
TEST_F(Discovery, ServerRootWithoutCalendarFindsNone) {
  Server.Add(PropfindReply({Response("/", CollectionType)}));
  Server.Add(PropfindReply({Response("/", CollectionType), Response("/files/", CollectionType)}));
  for (int i = 0; i < 6; ++i) Server.Add(NotFound());
  EXPECT_TRUE(From("/").empty());
  EXPECT_EQ(Steps(Server),
            (std::vector<std::string>{"/ 0", "/ 1", "/.well-known/caldav 0", "/remote.php/dav/ 0",
                                      "/dav.php/ 0", "/caldav.php/ 0", "/SOGo/dav/ 0", "/dav/ 0"}));
}

// A web page instead of a multistatus reply is no calendar server: the search goes on.
TEST_F(Discovery, WebPageAtTheAddressIsPassedOver) {
  // A 200 HTML page is no DAV reply, so the root gets no Depth 1 step. The 404s cover the
  // well-known address and the first common root. /dav.php/ then gets both root steps, as / did
  // earlier.
  Server.Add(TScriptedServer::Reply("200 OK", {"Content-Type: text/html"}, "<html><p>Hi"));
  Server.Add(NotFound());
  Server.Add(NotFound());
  // The DAV root at one of the common places, with the user's principal.
  Server.Add(PropfindReply({Response("/dav.php/", CollectionType + UserPrincipal("/p/"))}));
  Server.Add(PropfindReply({Response("/dav.php/", CollectionType)}));
  Server.Add(PropfindReply({Response("/p/", CollectionType + CalendarHome("/home/"))}));
  Server.Add(PropfindReply({Response("/home/", CollectionType),
                            Response("/home/work/", CalendarType + DisplayName("Work"))}));
  const auto found = From("/");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].URL, Server.URL("/home/work/"));
  EXPECT_EQ(Steps(Server),
            (std::vector<std::string>{"/ 0", "/.well-known/caldav 0", "/remote.php/dav/ 0",
                                      "/dav.php/ 0", "/dav.php/ 1", "/p/ 0", "/home/ 1"}));
}

// A 401 is thrown at once: one request, with no well-known or common-root fallbacks.
TEST_F(Discovery, WrongPasswordEndsTheSearchAtOnce) {
  Server.Add(TScriptedServer::Reply("401 Unauthorized", {"WWW-Authenticate: Basic realm=\"x\""}));
  EXPECT_THROW(From("/"), EIdHTTPProtocolException);
  EXPECT_EQ(Server.Requests().size(), 1u);
}

// After the root 404, every reply points back to the well-known address, so no step finds
// anything. The search must still end, with an empty result rather than an exception.
TEST_F(Discovery, RedirectsInACircleEndTheSearch) {
  Server.Add(NotFound());
  for (int i = 0; i < 10; ++i) Server.Add(Redirect("/.well-known/caldav"));
  EXPECT_TRUE(From("/").empty());
  // The cap on requests ends it, the common DAV roots tried as well.
  EXPECT_LE(Server.Requests().size(), 16u);
}

}  // namespace
