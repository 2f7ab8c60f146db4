// A hostile server against a refresh of the local copy: the collection's
// marks hidden past the budget of one response or behind a flood of comments,
// and a member's GET sent on to another server.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "CalDAV.h"
#include "FakeCollection.h"
#include "ICalendarText.h"
#include "ScriptedServer.h"
#include "ServerProcess.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

std::string EventText(const std::string& summary) {
  return Text(
      Wrapped("VEVENT", {"UID:" + summary, "SUMMARY:" + summary, "DTSTART:20240115T093000Z"}));
}

std::set<std::string> Summaries(const TCDCalendar& calendar) {
  std::set<std::string> summaries;
  for (int32_t i = 0; i < calendar.EventCount(); ++i)
    summaries.emplace(calendar.GetEvent(i)->FSummary.begin(), calendar.GetEvent(i)->FSummary.end());
  return summaries;
}

// The fake collection on the scripted server, with a hook that may answer a
// request in its place.
class HostileSync : public testing::Test {
 protected:
  // The reply to a request in the collection's place; null lets the collection answer.
  using THook = std::function<const TScriptedReply*(const TRecordedRequest&)>;

  HostileSync()
      : Server([this](const TRecordedRequest& request) -> const TScriptedReply& {
          if (Hook)
            if (const TScriptedReply* reply = Hook(request)) return *reply;
          return Collection(request);
        }) {
    Fake.Put("a.ics", EventText("a1"));
    Fake.Put("b.ics", EventText("b1"));
    Calendar.SetURL(Server.URL("/cal/"));
    Calendar.SetCacheFolder((Folder.Path() / "copy").string());
  }

  // `reply` with its body changed, kept while the server runs.
  const TScriptedReply* Rewritten(const TScriptedReply& reply,
                                  const std::function<std::string(std::string)>& change) {
    const std::string& raw = reply.Raw;
    const size_t headersEnd = raw.find("\r\n\r\n");
    const size_t statusEnd = raw.find("\r\n");
    std::vector<std::string> headers;
    for (size_t at = statusEnd + 2; at < headersEnd;) {
      const size_t end = raw.find("\r\n", at);
      const std::string header = raw.substr(at, end - at);
      if (header.rfind("Content-Length:", 0) != 0) headers.push_back(header);
      at = end + 2;
    }
    Kept.push_back(
        TScriptedReply{.Raw = TScriptedServer::Reply(raw.substr(9, statusEnd - 9), headers,
                                                     change(raw.substr(headersEnd + 4)))});
    return &Kept.back();
  }

  TFakeCollection Fake;
  TResponder Collection = Fake.Responder();
  THook Hook;
  std::deque<TScriptedReply> Kept;
  TScriptedServer Server;
  TTempFolder Folder;
  TCDCalendar Calendar;
};

// The marks come from a reply read while it arrives, under the budget of one
// response: past it they are not taken, and the next refresh compares every
// member's tag rather than asking for the changes since the token; a flood of comments and
// processing instructions beside the response costs nothing and hides nothing.
TEST_F(HostileSync, MarksPastTheBudgetOfOneResponseAreNotTaken) {
  struct TCase {
    const char* Name;
    std::function<std::string(std::string)> Change;
    bool MarksTaken;
  };
  const auto insertBefore = [](const std::string& tag, const std::string& what) {
    return [tag, what](std::string body) { return body.insert(body.find(tag), what); };
  };
  std::string elements, comments;
  for (int i = 0; i < 20000; ++i) elements += "<D:x/>";
  for (int i = 0; i < 20000; ++i) comments += "<!-- filler --><?pi filler?>";
  const std::vector<TCase> cases{
      {"as the collection sends them", [](std::string body) { return body; }, true},
      {"after 20,000 elements in the response", insertBefore("<D:sync-token>", elements), false},
      {"behind 40,000 comments and processing instructions",
       [comments](std::string body) { return body + comments; }, true},
      {"in a reply cut short",
       [](std::string body) { return body.substr(0, body.find("</D:response>")); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Calendar.ForgetCache();
    Hook = [&](const TRecordedRequest& request) -> const TScriptedReply* {
      if (request.Method() != "PROPFIND") return nullptr;
      return Rewritten(Collection(request), c.Change);
    };
    EXPECT_TRUE(Calendar.Sync().FullListing);
    Fake.ClearLog();
    Calendar.Sync();
    EXPECT_EQ(Fake.Log().front(), c.MarksTaken ? "REPORT sync-collection" : "PROPFIND propfind");
    EXPECT_EQ(Summaries(Calendar), (std::set<std::string>{"a1", "b1"}));
  }
}

// A member fetched alone whose GET the server sends on to another server is
// not loaded from there: the refresh names it among its problems, and the
// lists drop the version they held.
TEST_F(HostileSync, MemberSentOnToAnotherServerIsNotLoaded) {
  TScriptedServer other;
  other.Add(TScriptedServer::Reply("200 OK", {"ETag: \"x\""}, EventText("elsewhere")));
  Calendar.Sync();
  Fake.Behaviour().MultigetLeavesOut = {"a.ics"};
  Fake.Put("a.ics", EventText("a2"));
  const TScriptedReply redirect{
      .Raw = TScriptedServer::Reply("302 Found", {"Location: " + other.URL("/cal/a.ics")})};
  Hook = [&](const TRecordedRequest& request) -> const TScriptedReply* {
    return request.Method() == "GET" ? &redirect : nullptr;
  };
  const TCDSyncResult result = Calendar.Sync();
  EXPECT_EQ(Summaries(Calendar), std::set<std::string>{"b1"});
  ASSERT_EQ(result.Problems.size(), 1u);
  EXPECT_EQ(result.Problems[0].Href, "/cal/a.ics");
  EXPECT_EQ(result.Problems[0].Reason.rfind(
                "The server sent the request for this item on to another server", 0),
            0u)
      << result.Problems[0].Reason;
}

}  // namespace
