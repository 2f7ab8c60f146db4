// A hostile server against stores, deletions and the addresses they go to: a
// collection URL with a query, a disguised origin, a merge that would be
// stored unguarded or from another item or server, and tags that carry
// control characters.
#include <gtest/gtest.h>

#include "CalDAV.h"
#include "ICalendarText.h"
#include "MessageOf.h"
#include "MultistatusReplies.h"
#include "PropfindReplies.h"
#include "ScriptedServer.h"
#include "WebDAV.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

std::string EventText(const std::string& uid, const std::string& summary = "Meeting",
                      const std::string& location = "Room 1") {
  return Text(Wrapped("VEVENT",
                      {"UID:" + uid, "DTSTAMP:20240101T000000Z", "SEQUENCE:1", "SUMMARY:" + summary,
                       "LOCATION:" + location, "DTSTART:20240115T093000Z"}));
}

void LogIn(TCDCalendar& calendar, const std::string& url) {
  calendar.SetURL(url);
  calendar.SetUserName("anna");
  calendar.SetPassword("secret");
}

// "http://127.0.0.1:PORT" with "user@" put before its host.
std::string WithUserInfo(const std::string& url, const std::string& userInfo) {
  return url.substr(0, 7) + userInfo + "@" + url.substr(7);
}

TEST(QueryInTheAddress, IsRefusedWhereItIsSetAndWhereTheSearchFindsIt) {
  TScriptedServer server;
  TCDCalendar calendar;
  for (const std::string url : {"/cal/?x=1", "/cal/#top", "/cal?"})
    EXPECT_NE(MessageOf([&] { calendar.SetURL(server.URL(url)); }).find("must not hold a query"),
              std::string::npos)
        << url;
  LogIn(calendar, server.URL("/"));
  const std::string listing =
      PropfindReply({Response("/", CollectionType), Response("/cal/?x=1", CalendarType),
                     Response("/other/#a", CalendarType), Response("/good/", CalendarType)});
  server.Add(listing);
  server.Add(listing);
  const auto found = calendar.Discover();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].URL, server.URL("/good/"));
}

// A new item stored before any load goes inside the collection even when its
// address lacks the final "/".
TEST(QueryInTheAddress, StoreBeforeAnyLoadAddsTheSlash) {
  TScriptedServer server;
  TCDCalendar calendar;
  LogIn(calendar, server.URL("/cal"));
  TCDEvent* event = calendar.AddEvent();
  event->FUID = "new";
  server.Add(TScriptedServer::Reply("201 Created", {"ETag: \"1\""}));
  event->Save();
  EXPECT_EQ(server.Requests().at(0).RequestLine, "PUT /cal/new.ics HTTP/1.1");
}

// A Location whose user info names the typed server takes neither the
// password nor that user info to the other one; the user is asked about the
// other server's scheme, host and port alone.
TEST(DisguisedOrigin, IsShownAndFollowedAsTheServerItIs) {
  TScriptedServer server, other;
  TCDCalendar calendar;
  LogIn(calendar, server.URL("/"));
  const std::string typed = server.URL("").substr(7);
  const std::string disguised = WithUserInfo(other.URL("/dav/"), typed);
  server.Add(TScriptedServer::Reply("301 Moved", {"Location: " + disguised}));
  try {
    calendar.Discover();
    FAIL() << "no question";
  } catch (const ECalDAVOtherOrigin& question) {
    EXPECT_EQ(question.Server(), other.URL(""));
    EXPECT_EQ(std::string(question.what()).find('@'), std::string::npos) << question.what();
    EXPECT_EQ(question.Target(), other.URL("/dav/"));
  }
  // Once the user said yes, the search goes on there with the user's own login.
  server.Add(TScriptedServer::Reply("301 Moved", {"Location: " + disguised}));
  other.Add(CalendarFoundReply(WithUserInfo(other.URL("/dav/"), "x:y"), "Cal"));
  calendar.AllowOrigin(other.URL("/dav/"));
  const auto found = calendar.Discover();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].URL, other.URL("/dav/"));
  // base64 of "anna:secret"
  EXPECT_EQ(other.Requests().at(0).Header("Authorization"), "Basic YW5uYTpzZWNyZXQ=");

  // A redirect within one request sends no login there at all.
  TIdWebDAV client;
  client.SetUserName("anna");
  client.SetPassword("secret");
  server.Add(TScriptedServer::Reply("302 Found", {"Location: " + disguised}));
  other.Add(TScriptedServer::Reply("200 OK", {}, "x"));
  EXPECT_EQ(client.Get(server.URL("/a.ics")), "x");
  EXPECT_EQ(client.Response().URL, other.URL("/dav/"));
  EXPECT_FALSE(other.Requests().back().HasHeader("Authorization"));
}

class HostileStore : public testing::Test {
 protected:
  HostileStore() {
    LogIn(Calendar, Server.URL("/cal/"));
    Server.Add(MultistatusReply(Response("/cal/a.ics", ETag("\"e1\"") + Data(EventText("a")))));
    Calendar.LoadEvents();
    Event = Calendar.GetEvent(0);
  }
  TScriptedServer Server;
  TCDCalendar Calendar;
  TCDEvent* Event = nullptr;
};

// After a 412 the merge is stored only over the copy it merged, under that
// copy's strong tag: a copy without one, a weak one, another item's or
// another server's is a conflict or a failure, and nothing more is stored.
TEST_F(HostileStore, MergeIsStoredOnlyUnderAStrongTagOfTheSameItem) {
  TScriptedServer other;
  other.Add(TScriptedServer::Reply("200 OK", {"ETag: \"o1\""}, EventText("a", "Meeting", "Far")));
  const std::string moved = EventText("a", "Meeting", "Room 2");
  const std::vector<std::pair<std::string, std::string>> copies{
      {"no tag", TScriptedServer::Reply("200 OK", {}, moved)},
      {"weak tag", TScriptedServer::Reply("200 OK", {"ETag: W/\"e2\""}, moved)},
      {"another UID",
       TScriptedServer::Reply("200 OK", {"ETag: \"e2\""}, EventText("b", "Meeting", "Room 2"))},
      {"another server",
       TScriptedServer::Reply("302 Found", {"Location: " + other.URL("/cal/a.ics")})}};
  for (const auto& [name, copy] : copies) {
    Event->SetSummary(u"Mine");
    Server.Add(TScriptedServer::Reply("412 Precondition Failed"));
    Server.Add(copy);
    const size_t before = Server.Requests().size();
    EXPECT_NE(MessageOf([&] { Event->Save(); }), "no failure") << name;
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), before + 2) << name;
    EXPECT_EQ(requests.back().Method(), "GET") << name;
    EXPECT_NE(Event->FLocation, u"Far") << name;
    EXPECT_EQ(Event->FSummary, u"Mine") << name;
  }
}

// A refused deletion takes the server's text and tag together, or keeps both
// as they were when the server's copy cannot be this item.
TEST_F(HostileStore, RefusedDeleteKeepsTextAndTagTogether) {
  // The tag read first names another version, whose text is fetched.
  const auto tagged = [](const std::string& etag) {
    return MultistatusReply(Response("/cal/a.ics", ETag(etag)));
  };
  Server.Add(tagged("\"e9\""));
  Server.Add(TScriptedServer::Reply("200 OK", {"ETag: \"e9\""}, "BEGIN:VCALENDAR\r\n"));
  EXPECT_THROW(Calendar.DeleteEvent(0), ECalDAVConflict);
  EXPECT_EQ(Event->FETag, "\"e1\"");
  EXPECT_EQ(Event->FLocation, u"Room 1");
  Server.Add(tagged("\"e2\""));
  Server.Add(TScriptedServer::Reply("200 OK", {"ETag: \"e2\""}, EventText("a", "Theirs")));
  EXPECT_THROW(Calendar.DeleteEvent(0), ECalDAVConflict);
  EXPECT_EQ(Event->FETag, "\"e2\"");
  EXPECT_EQ(Event->FSummary, u"Theirs");
}

// Tags from PUT and GET headers are cleaned as those of a listing are: blanks
// go, a control character drops the tag rather than block every later store.
TEST_F(HostileStore, TagsFromHeadersAreCleaned) {
  Event->SetSummary(u"Mine");
  Server.Add(TScriptedServer::Reply("204 No Content", {"ETag: \"e2\"   "}));
  Event->Save();
  EXPECT_EQ(Event->FETag, "\"e2\"");
  Server.Add(TScriptedServer::Reply("204 No Content", {"ETag: \"e3\x01\""}));
  Server.Add(TScriptedServer::Reply("200 OK", {"ETag: \"e3\x7f\""}, Event->GetText()));
  Event->Save();
  EXPECT_EQ(Event->FETag, "");
  Server.Add(TScriptedServer::Reply("204 No Content", {"ETag: \"e4\""}));
  Event->Save();
  EXPECT_EQ(Event->FETag, "\"e4\"");
}

// A listing sent on to another server is not loaded as this calendar's.
TEST_F(HostileStore, ListingFromAnotherServerIsNotLoaded) {
  TScriptedServer other;
  other.Add(MultistatusReply(Response("/cal/x.ics", Data(EventText("x")))));
  Server.Add(TScriptedServer::Reply("302 Found", {"Location: " + other.URL("/cal/")}));
  EXPECT_NE(MessageOf([&] { Calendar.LoadEvents(); }).find("on to another server"),
            std::string::npos);
  ASSERT_EQ(Calendar.EventCount(), 1);
  EXPECT_EQ(Calendar.GetEvent(0)->FUID, "a");
}

}  // namespace
