// Finding calendars on Radicale and Xandikos, from the server's root and from
// the user's principal, with one calendar for events and one for tasks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "CalDAV.h"
#include "RealServerSuite.h"
#include "Url.h"
#include "WebDAV.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

// MKCALENDAR (RFC 4791 5.3.1) with a display name and the components it takes.
void MakeCalendar(const TCalDAVServer& server, const std::string& url, const std::string& name,
                  const std::string& component) {
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<C:mkcalendar xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:set><D:prop>"
      "<D:displayname>" +
      name + "</D:displayname><C:supported-calendar-component-set><C:comp name=\"" + component +
      "\"/></C:supported-calendar-component-set></D:prop></D:set></C:mkcalendar>";
  TIdWebDAV client;
  client.SetUserName(server.UserName());
  client.SetPassword(server.Password());
  client.ExecuteRequest("MKCALENDAR", url, &body, nullptr, {},
                        {"Content-Type: application/xml; charset=\"utf-8\""});
}

class RealServerDiscovery : public TRealServerSuite<RealServerDiscovery> {
 protected:
  // One server of each kind, with its calendars made once.

  void SetUp() override {
    Server = &ServerOf(GetParam(), [](TCalDAVServer& server) {
      const std::string first = server.NewCalendar();
      MakeCalendar(server, ResolveURL(first, "../work/"), "Work", "VEVENT");
      MakeCalendar(server, ResolveURL(first, "../chores/"), "Chores", "VTODO");
    });
    First = Server->NewCalendar();
  }

  std::vector<TCDCollectionInfo> DiscoverFrom(const std::string& url) {
    TCDCalendar calendar;
    calendar.SetURL(url);
    calendar.SetUserName(Server->UserName());
    calendar.SetPassword(Server->Password());
    return calendar.Discover();
  }

  // The calendar found at that URL; fails the test when there is none.
  static TCDCollectionInfo Find(const std::vector<TCDCollectionInfo>& found,
                                const std::string& url) {
    const auto at = std::find_if(found.begin(), found.end(),
                                 [&](const TCDCollectionInfo& info) { return info.URL == url; });
    if (at == found.end()) {
      ADD_FAILURE() << "not found: " << url;
      return {};
    }
    return *at;
  }

  void ExpectTheCalendarsOfTheHome(const std::vector<TCDCollectionInfo>& found) {
    const std::string home = ResolveURL(First, "../");
    // Xandikos takes every component in every calendar, whatever MKCALENDAR asked for.
    const bool keepsComponentSets = GetParam() == TServerKind::Radicale;
    const auto work = Find(found, home + "work/");
    EXPECT_EQ(work.DisplayName, u"Work");
    EXPECT_TRUE(work.Events);
    EXPECT_EQ(work.Tasks, !keepsComponentSets);
    const auto chores = Find(found, home + "chores/");
    EXPECT_EQ(chores.DisplayName, u"Chores");
    EXPECT_EQ(chores.Events, !keepsComponentSets);
    EXPECT_TRUE(chores.Tasks);
    const auto first = Find(found, First);
    EXPECT_TRUE(first.Events && first.Tasks);
    for (const auto& info : found) {
      EXPECT_EQ(info.URL.rfind(home, 0), 0u) << info.URL;
      EXPECT_EQ(info.URL.back(), '/');
    }
  }

  TCalDAVServer* Server = nullptr;
  std::string First;  // a calendar made for this test, the others' sibling
};

TEST_P(RealServerDiscovery, FromTheServersRoot) {
  ExpectTheCalendarsOfTheHome(DiscoverFrom(ResolveURL(First, "/")));
}

TEST_P(RealServerDiscovery, FromTheUsersPrincipal) {
  // Radicale's principal is the calendar home itself; Xandikos keeps the
  // calendars in a folder of the principal.
  const std::string principal =
      ResolveURL(First, GetParam() == TServerKind::Radicale ? "../" : "../../");
  ExpectTheCalendarsOfTheHome(DiscoverFrom(principal));
}

TEST_P(RealServerDiscovery, FromTheCalendarItself) {
  const std::string home = ResolveURL(First, "../");
  const auto found = DiscoverFrom(home + "chores");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].URL, home + "chores/");
  EXPECT_EQ(found[0].DisplayName, u"Chores");
}

// A plain-HTTP server reached by an address without a scheme: https fails in
// the handshake, and the user is asked before the password goes unencrypted.
TEST_P(RealServerDiscovery, AddressWithoutSchemeAsksBeforePlainHttp) {
  const std::string typed = First.substr(std::string("http://").size());
  try {
    DiscoverFrom(typed);
    FAIL() << "no question";
  } catch (const ECalDAVUnencrypted& question) {
    EXPECT_EQ(question.Target(), First);
  }
  // The address typed with its scheme is the user's answer.
  EXPECT_EQ(DiscoverFrom(First).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerDiscovery, EveryServerKind(), ServerTestName);

// The certificate check fails: the address went out over https.
TEST(RealServerDiscoveryTls, AddressWithoutSchemeIsReachedOverHttps) {
  TRedirectingTlsServer server("http://127.0.0.1:9/");
  TCDCalendar calendar;
  calendar.SetURL(server.URL("/").substr(std::string("https://").size()));
  try {
    calendar.Discover();
    FAIL() << "no failure";
  } catch (const EIdConnectionError& e) {
    EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
  }
}

}  // namespace
