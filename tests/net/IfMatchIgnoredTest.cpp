// Servers that ignore If-Match: a guarded PUT that re-creates a resource
// deleted meanwhile, and a DELETE that would remove a version changed
// elsewhere. The client finds both without relying on the server's check.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>

#include "CalDAV.h"
#include "MultistatusReplies.h"
#include "ScriptedServer.h"
#include "StoredTexts.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

using TLines = std::vector<std::string>;

const std::string Loaded = EventText("a", {"SEQUENCE:4", "LOCATION:Room 1"});

class IfMatchOnWire : public testing::Test {
 protected:
  IfMatchOnWire() { Calendar.SetURL(Server.URL("/cal")); }

  TCDEvent& Load() {
    Server.Add(MultistatusReply(Response("/cal/a.ics", ETag("\"e1\"") + Data(Loaded))));
    Calendar.LoadEvents();
    return *Calendar.GetEvent(0);
  }

  TLines Methods() const {
    TLines methods;
    for (const auto& request : Server.Requests()) methods.push_back(request.Method());
    return methods;
  }

  TScriptedServer Server;
  TCDCalendar Calendar;
};

// A 201 to a PUT guarded by If-Match, from a server that ignores If-Match (as
// the first such answer makes the client ask): the resource was gone and the
// server made it anew. The user hears it was deleted; the resource stays only
// when the item is stored again, and otherwise goes, unless changed since.
TEST_F(IfMatchOnWire, CreatedByAGuardedStoreMeansTheResourceWasGone) {
  struct TCase {
    const char* Name;
    bool StoreAgain;
    std::string TagNow;  // the re-created resource's tag when it is forgotten
    TLines Methods;      // after the load and the PUT that re-created it
  };
  bool first = true;
  for (const auto& c : std::vector<TCase>{
           {"stored again", true, "", {"PUT"}},
           {"forgotten", false, "\"re\"", {"PROPFIND", "DELETE"}},
           {"forgotten, changed elsewhere since", false, "\"other\"", {"PROPFIND"}},
       }) {
    SCOPED_TRACE(c.Name);
    TCDEvent& event = Load();
    event.SetSummary(u"Mine");
    const size_t before = Server.Requests().size();
    if (first) {
      // The same text under a tag no version has is stored again: If-Match is ignored.
      Server.Add(TScriptedServer::Reply("201 Created", {"ETag: \"new\""}));
      Server.Add(TScriptedServer::Reply("204 No Content", {"ETag: \"re\""}));
    } else {
      Server.Add(TScriptedServer::Reply("201 Created", {"ETag: \"re\""}));
    }
    EXPECT_THROW(event.Save(), ECalDAVGone);
    if (first) {
      const auto probe = Server.Requests().back();
      EXPECT_EQ(probe.Method(), "PUT");
      EXPECT_EQ(probe.Header("If-Match"), "\"no-such-version\"");
      EXPECT_EQ(probe.Body, Server.Requests().at(before).Body);
    }
    EXPECT_EQ(event.FHref, "");
    EXPECT_EQ(event.FRecreatedHref, Server.URL("/cal/a.ics"));
    EXPECT_EQ(event.FRecreatedETag, "\"re\"");
    EXPECT_EQ(event.FSummary, u"Mine");
    EXPECT_EQ(event.FSequence, 4);
    if (c.StoreAgain) {
      Server.Add(TScriptedServer::Reply("204 No Content", {"ETag: \"e3\""}));
      event.Save();
      EXPECT_EQ(event.FHref, Server.URL("/cal/a.ics"));
      EXPECT_EQ(event.FETag, "\"e3\"");
      EXPECT_EQ(event.FRecreatedHref, "");
    } else {
      Server.Add(ETagReply("/cal/a.ics", c.TagNow));
      if (c.TagNow == "\"re\"") Server.Add(TScriptedServer::Reply("204 No Content"));
      // Deleting frees the item: `event` is gone afterwards.
      Calendar.DeleteEvent(0);
      EXPECT_EQ(Calendar.EventCount(), 0);
    }
    const auto requests = Server.Requests();
    TLines methods = Methods();
    methods.erase(methods.begin(), methods.begin() + static_cast<long>(before) + (first ? 2 : 1));
    EXPECT_EQ(methods, c.Methods);
    first = false;
    const auto& last = requests.back();
    if (last.Method() != "PROPFIND") {
      EXPECT_EQ(last.Header("If-Match"), "\"re\"");
    }
    if (c.StoreAgain) {
      EXPECT_EQ(LinesStarting(last.Body, "SEQUENCE"), TLines{"SEQUENCE:5"});
    }
    Calendar.Clear();
  }
}

// A server that honours If-Match may still answer every PUT with 201: asked
// once, it refuses the text under a tag no version has, and its 201s are
// stores like any other from then on.
TEST_F(IfMatchOnWire, ServerThatAnswersEveryStoreWith201) {
  TCDEvent& event = Load();
  for (const char* summary : {"First", "Second"}) {
    event.SetSummary(UTF8ToWide(summary));
    Server.Add(TScriptedServer::Reply("201 Created", {"ETag: \"" + std::string(summary) + "\""}));
    if (summary[0] == 'F') Server.Add(TScriptedServer::Reply("412 Precondition Failed"));
    event.Save();
    EXPECT_EQ(event.FHref, Server.URL("/cal/a.ics"));
    EXPECT_EQ(event.FETag, "\"" + std::string(summary) + "\"");
  }
  EXPECT_EQ(Methods(), (TLines{"REPORT", "PUT", "PUT", "PUT"}));
  EXPECT_EQ(Server.Requests().back().Header("If-Match"), "\"First\"");
}

// Before a DELETE the resource's current tag is read: another tag than the
// item's means a change made elsewhere, which the user sees before anything is
// deleted, whether or not the server would have honoured If-Match.
TEST_F(IfMatchOnWire, DeleteReadsTheCurrentTagFirst) {
  const std::string theirs = EventText("a", {"SEQUENCE:5", "LOCATION:Room 2"});
  TCDEvent& event = Load();
  Server.Add(ETagReply("/cal/a.ics", "\"e2\""));
  Server.Add(TScriptedServer::Reply("200 OK", {"ETag: \"e2\""}, theirs));
  EXPECT_THROW(Calendar.DeleteEvent(0), ECalDAVConflict);
  EXPECT_EQ(Methods(), (TLines{"REPORT", "PROPFIND", "GET"}));
  ASSERT_EQ(Calendar.EventCount(), 1);
  EXPECT_EQ(event.FLocation, u"Room 2");
  EXPECT_EQ(event.FETag, "\"e2\"");
  // "Delete anyway" deletes the version seen, still reading its tag first.
  Server.Add(ETagReply("/cal/a.ics", "\"e2\""));
  Server.Add(TScriptedServer::Reply("204 No Content"));
  Calendar.DeleteEvent(0);
  EXPECT_EQ(Calendar.EventCount(), 0);
  EXPECT_EQ(Server.Requests().back().Header("If-Match"), "\"e2\"");
}

// A server that ignores If-Match and If-None-Match: it stores every PUT (201
// for a new resource), deletes on every DELETE, and reports tags and texts as
// they are. The test changes its resources as another client would.
class TCarelessServer {
 public:
  TCarelessServer()
      : FServer([this](const TRecordedRequest& request) -> const TScriptedReply& {
          return Answer(request);
        }) {}

  std::string URL(const std::string& path) const { return FServer.URL(path); }
  void Put(const std::string& path, const std::string& text) {
    const std::lock_guard lock(FMutex);
    FResources[path] = {text, "\"" + std::to_string(++FTags) + "\""};
  }
  void Delete(const std::string& path) {
    const std::lock_guard lock(FMutex);
    FResources.erase(path);
  }
  bool Holds(const std::string& path, const std::string& line) const {
    const std::lock_guard lock(FMutex);
    const auto found = FResources.find(path);
    return found != FResources.end() && found->second.Text.find(line) != std::string::npos;
  }
  bool Holds(const std::string& path) const {
    const std::lock_guard lock(FMutex);
    return FResources.count(path) != 0;
  }

 private:
  struct TStored {
    std::string Text, ETag;
  };

  const TScriptedReply& Reply(std::string raw) {
    FReplies.push_back({std::move(raw)});  // a deque: earlier replies stay where they are
    return FReplies.back();
  }

  const TScriptedReply& Answer(const TRecordedRequest& request) {
    const std::lock_guard lock(FMutex);
    const std::string path = request.Target();
    const auto found = FResources.find(path);
    const std::string method = request.Method();
    if (method == "REPORT") {
      std::string responses;
      for (const auto& [href, stored] : FResources)
        responses += Response(href, ETag(stored.ETag) + Data(stored.Text));
      return Reply(MultistatusReply(responses));
    }
    if (method == "PUT") {
      const bool created = found == FResources.end();
      const std::string tag = "\"" + std::to_string(++FTags) + "\"";
      FResources[path] = {request.Body, tag};
      return Reply(
          TScriptedServer::Reply(created ? "201 Created" : "204 No Content", {"ETag: " + tag}));
    }
    if (found == FResources.end()) return Reply(TScriptedServer::Reply("404 Not Found"));
    if (method == "GET")
      return Reply(
          TScriptedServer::Reply("200 OK", {"ETag: " + found->second.ETag}, found->second.Text));
    if (method == "PROPFIND") return Reply(ETagReply(path, found->second.ETag));
    if (method == "DELETE") FResources.erase(found);
    return Reply(TScriptedServer::Reply("204 No Content"));
  }

  mutable std::mutex FMutex;
  std::map<std::string, TStored> FResources;
  std::deque<TScriptedReply> FReplies;
  int FTags = 0;
  TScriptedServer FServer;  // last: it stops before the rest goes
};

TEST(IfMatchIgnored, EditOfAnItemDeletedElsewhereIsNotStoredUnasked) {
  TCarelessServer server;
  server.Put("/cal/a.ics", Loaded);
  TCDCalendar calendar;
  calendar.SetURL(server.URL("/cal/"));
  for (const bool storeAgain : {false, true}) {
    calendar.LoadEvents();
    ASSERT_EQ(calendar.EventCount(), 1);
    TCDEvent& event = *calendar.GetEvent(0);
    server.Delete("/cal/a.ics");
    event.SetSummary(u"Mine");
    EXPECT_THROW(event.Save(), ECalDAVGone);
    if (storeAgain)
      event.Save();
    else
      calendar.DeleteEvent(0);  // "Forget it"
    EXPECT_EQ(server.Holds("/cal/a.ics"), storeAgain);
    if (!storeAgain) server.Put("/cal/a.ics", Loaded);
  }
  EXPECT_TRUE(server.Holds("/cal/a.ics", "SUMMARY:Mine"));
  EXPECT_TRUE(server.Holds("/cal/a.ics", "SEQUENCE:5"));
}

TEST(IfMatchIgnored, DeleteOfAnItemChangedElsewhereAsksFirst) {
  TCarelessServer server;
  server.Put("/cal/a.ics", Loaded);
  TCDCalendar calendar;
  calendar.SetURL(server.URL("/cal/"));
  calendar.LoadEvents();
  server.Put("/cal/a.ics", EventText("a", {"SEQUENCE:5", "LOCATION:Room 2"}));
  EXPECT_THROW(calendar.DeleteEvent(0), ECalDAVConflict);
  EXPECT_TRUE(server.Holds("/cal/a.ics", "LOCATION:Room 2"));
  ASSERT_EQ(calendar.EventCount(), 1);
  EXPECT_EQ(calendar.GetEvent(0)->FLocation, u"Room 2");
  calendar.DeleteEvent(0);  // "Delete anyway"
  EXPECT_FALSE(server.Holds("/cal/a.ics"));
}

}  // namespace
