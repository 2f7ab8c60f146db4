// Storing after a change made elsewhere overlapped the edit ("Keep mine", going
// back to the editor), and storing again after a store whose answer never came.
#include <gtest/gtest.h>

#include <functional>

#include "CalDAV.h"
#include "ICalendarText.h"
#include "MessageOf.h"
#include "MultistatusReplies.h"
#include "ScriptedServer.h"
#include "StoredTexts.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

using TLines = std::vector<std::string>;

std::string TodoText(const TLines& extra) {
  TLines body{"UID:t", "SUMMARY:Task"};
  body.insert(body.end(), extra.begin(), extra.end());
  return Text(Wrapped("VTODO", body));
}

// `text` with its SUMMARY line (the first) replaced.
std::string Renamed(std::string text, const std::string& summary) {
  const size_t at = text.find("SUMMARY:");
  text.replace(at, text.find("\r\n", at) - at, "SUMMARY:" + summary);
  return text;
}

class StoreOnWire : public testing::Test {
 protected:
  StoreOnWire() { Calendar.SetURL(Server.URL("/cal/")); }

  // The one item of the collection, loaded with the tag "e1".
  TCDItem& Load(const std::string& text) {
    const bool task = text.find("BEGIN:VTODO") != std::string::npos;
    Server.Add(MultistatusReply(Response("/cal/a.ics", ETag("\"e1\"") + Data(text))));
    if (task) {
      Calendar.LoadTasks();
      return *Calendar.GetTask(0);
    }
    Calendar.LoadEvents();
    return *Calendar.GetEvent(0);
  }

  // The server's answer to the store of `item`: its resource changed to `theirs`.
  void ChangedElsewhere(const std::string& theirs) {
    Server.Add(TScriptedServer::Reply("412 Precondition Failed"));
    Server.Add(TScriptedServer::Reply("200 OK", {"ETag: \"e2\""}, theirs));
  }

  TScriptedServer Server;
  TCDCalendar Calendar;
};

// "Keep mine" keeps the edit's side only where both sides changed the same
// thing; what changed on the server alone stays as the server has it.
TEST_F(StoreOnWire, KeepMineKeepsOnlyWhatOverlaps) {
  struct TCase {
    const char* Name;
    std::string Loaded, Theirs;
    std::function<void(TCDItem&)> Edit;
    TLines Stored;  // lines the stored text holds
  };
  const std::string loaded = EventText("a", {"SEQUENCE:4", "LOCATION:Room 1"});
  const std::string task = TodoText({"SEQUENCE:1", "STATUS:NEEDS-ACTION"});
  const std::vector<TCase> cases{
      {"summary on both sides, location there",
       loaded,
       Renamed(EventText("a", {"SEQUENCE:5", "LOCATION:Room 2"}), "Theirs"),
       [](TCDItem& item) { item.SetSummary(u"Mine"); },
       {"SUMMARY:Mine", "LOCATION:Room 2", "SEQUENCE:6"}},
      {"location on both sides, description there",
       loaded,
       Renamed(EventText("a", {"SEQUENCE:5", "LOCATION:Room 2", "DESCRIPTION:Bring slides"}),
               "Theirs"),
       [](TCDItem& item) {
         item.SetSummary(u"Theirs");
         item.SetLocation(u"Room 3");
       },
       {"SUMMARY:Theirs", "LOCATION:Room 3", "DESCRIPTION:Bring slides", "SEQUENCE:6"}},
      {"task completed there, summary on both sides",
       task,
       Renamed(TodoText({"SEQUENCE:2", "STATUS:COMPLETED", "COMPLETED:20240115T100000Z",
                         "PERCENT-COMPLETE:100"}),
               "Theirs"),
       [](TCDItem& item) {
         item.SetSummary(u"Mine");
         dynamic_cast<TCDTask&>(item).SetCompleted(false);
       },
       {"SUMMARY:Mine", "STATUS:COMPLETED", "COMPLETED:20240115T100000Z", "PERCENT-COMPLETE:100",
        "SEQUENCE:3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TCDItem& item = Load(c.Loaded);
    c.Edit(item);
    ChangedElsewhere(c.Theirs);
    EXPECT_THROW(item.Save(), ECalDAVConflict);
    // What the dialog compares: the two ways of settling the overlap.
    EXPECT_EQ(LinesStarting(ConflictResolution(item, TConflictSide::Servers), "SUMMARY"),
              TLines{"SUMMARY:Theirs"});
    const size_t before = Server.Requests().size();
    Server.Add(TScriptedServer::Reply("204 No Content", {"ETag: \"e3\""}));
    Calendar.StoreKeepingMine(item);
    ASSERT_EQ(Server.Requests().size(), before + 1);
    const auto put = Server.Requests().back();
    EXPECT_EQ(put.Header("If-Match"), "\"e2\"");
    for (const auto& line : c.Stored)
      EXPECT_EQ(LinesStarting(put.Body, line), TLines{line}) << put.Body;
    EXPECT_EQ(item.GetText(), put.Body);
    EXPECT_EQ(item.FEditBase.Count(), 0);
    EXPECT_EQ(item.FETag, "\"e3\"");
  }
}

// Back in the editor after a conflict, the next OK merges the edit with the
// server's version again: still overlapping, it asks again and sends nothing;
// an edit that no longer overlaps is stored with the server's other changes.
TEST_F(StoreOnWire, SaveAfterAConflictMergesAgain) {
  TCDItem& item = Load(EventText("a", {"SEQUENCE:4", "LOCATION:Room 1"}));
  item.SetSummary(u"Mine");
  const std::string theirs = Renamed(EventText("a", {"SEQUENCE:5", "LOCATION:Room 2"}), "Theirs");
  ChangedElsewhere(theirs);
  EXPECT_THROW(item.Save(), ECalDAVConflict);
  item.SetDescription(u"More of mine");
  try {
    item.Save();
    FAIL() << "no conflict";
  } catch (const ECalDAVConflict& conflict) {
    EXPECT_EQ(conflict.ServerText(), theirs);
    EXPECT_EQ(conflict.ErrorCode(), 412);
  }
  EXPECT_EQ(Server.Requests().size(), 3u);
  EXPECT_EQ(item.FSummary, u"Mine");

  item.SetSummary(u"Theirs");
  Server.Add(TScriptedServer::Reply("204 No Content", {"ETag: \"e3\""}));
  item.Save();
  const auto put = Server.Requests().back();
  EXPECT_EQ(put.Header("If-Match"), "\"e2\"");
  for (const std::string line :
       {"SUMMARY:Theirs", "LOCATION:Room 2", "DESCRIPTION:More of mine", "SEQUENCE:6"})
    EXPECT_EQ(LinesStarting(put.Body, line), TLines{line}) << put.Body;
}

// "Keep mine" meets a third version: what overlaps it is asked about again.
TEST_F(StoreOnWire, KeepMineMeetsAnotherChange) {
  TCDItem& item = Load(EventText("a", {"SEQUENCE:4", "LOCATION:Room 1"}));
  item.SetSummary(u"Mine");
  ChangedElsewhere(Renamed(EventText("a", {"SEQUENCE:5", "LOCATION:Room 2"}), "Theirs"));
  EXPECT_THROW(item.Save(), ECalDAVConflict);
  const std::string third = Renamed(EventText("a", {"SEQUENCE:6", "LOCATION:Room 2"}), "Third");
  Server.Add(TScriptedServer::Reply("412 Precondition Failed"));
  Server.Add(TScriptedServer::Reply("200 OK", {"ETag: \"e3\""}, third));
  EXPECT_THROW(Calendar.StoreKeepingMine(item), ECalDAVConflict);
  EXPECT_EQ(item.StoredText(), third);
  EXPECT_EQ(item.FETag, "\"e3\"");
  EXPECT_EQ(item.FSummary, u"Mine");
  EXPECT_EQ(LinesStarting(ConflictResolution(item, TConflictSide::Mine), "SUMMARY"),
            TLines{"SUMMARY:Mine"});
  // Taking the server's gives the edit up.
  item.Revert();
  EXPECT_EQ(item.GetText(), third);
  EXPECT_EQ(item.FEditBase.Count(), 0);
}

// A store cut off after the PUT went out (a cancelled store does the same)
// may have reached the server. The next store meets a 412 on the item's own
// text, with the stamp it sent: that counts as stored (the SEQUENCE of that
// edit stays), and a change made since goes over it with the same number.
TEST_F(StoreOnWire, StoreWhoseAnswerNeverCameCountsWhenTheServerHoldsIt) {
  struct TCase {
    const char* Name;
    bool New;
    std::function<void(TCDItem&)> EditSince;
    TLines Sent;  // the lines of a second PUT; none when nothing more is sent
  };
  const std::vector<TCase> cases{
      {"loaded, the same edit", false, [](TCDItem&) {}, {}},
      {"loaded, changed since",
       false,
       [](TCDItem& item) { item.SetLocation(u"Room 9"); },
       {"SUMMARY:Mine", "LOCATION:Room 9", "SEQUENCE:5"}},
      {"new, the same edit", true, [](TCDItem&) {}, {}},
      {"new, changed since",
       true,
       [](TCDItem& item) { item.SetLocation(u"Room 9"); },
       {"SUMMARY:Mine", "LOCATION:Room 9", "SEQUENCE:1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TCDItem* item = c.New ? static_cast<TCDItem*>(Calendar.AddEvent())
                          : &Load(EventText("a", {"SEQUENCE:4", "LOCATION:Room 1"}));
    item->SetSummary(u"Mine");
    Server.Add("", TScriptedReply::TAfter::Close);
    EXPECT_THROW(item->Save(), EIdConnectionError);
    const std::string reached = Server.Requests().back().Body;
    c.EditSince(*item);
    const size_t before = Server.Requests().size();
    Server.Add(TScriptedServer::Reply("412 Precondition Failed"));
    Server.Add(TScriptedServer::Reply("200 OK", {"ETag: \"e2\""}, reached));
    if (!c.Sent.empty()) Server.Add(TScriptedServer::Reply("204 No Content", {"ETag: \"e3\""}));
    item->Save();
    const auto requests = Server.Requests();
    EXPECT_EQ(requests[before].Header(c.New ? "If-None-Match" : "If-Match"),
              c.New ? "*" : "\"e1\"");
    EXPECT_EQ(requests[before + 1].Method(), "GET");
    EXPECT_EQ(item->FHref, Server.URL("/cal/" + (c.New ? item->FUID : "a") + ".ics"));
    if (c.Sent.empty()) {
      EXPECT_EQ(requests.size(), before + 2);
      EXPECT_EQ(item->GetText(), reached);
      EXPECT_EQ(item->FETag, "\"e2\"");
    } else {
      ASSERT_EQ(requests.size(), before + 3);
      EXPECT_EQ(requests.back().Header("If-Match"), "\"e2\"");
      for (const auto& line : c.Sent)
        EXPECT_EQ(LinesStarting(requests.back().Body, line), TLines{line});
      EXPECT_EQ(item->FETag, "\"e3\"");
    }
    EXPECT_EQ(item->FSequence, c.New ? 1 : 5);
    EXPECT_TRUE(item->FUnconfirmed.Stamp.empty());
    Calendar.Clear();
  }
}

// Someone else's copy under the same name is not the item's own: a new item
// does not take it over, and the 412 stands.
TEST_F(StoreOnWire, AnotherCopyUnderTheNameIsNotTakenOver) {
  TCDEvent* event = Calendar.AddEvent();
  event->SetSummary(u"Mine");
  Server.Add("", TScriptedReply::TAfter::Close);
  EXPECT_THROW(event->Save(), EIdConnectionError);
  Server.Add(TScriptedServer::Reply("412 Precondition Failed"));
  Server.Add(
      TScriptedServer::Reply("200 OK", {"ETag: \"x\""},
                             EventText(event->FUID, {"DTSTAMP:19990101T000000Z", "SEQUENCE:1"})));
  EXPECT_EQ(MessageOf([&] { event->Save(); }), "HTTP/1.1 412 Precondition Failed");
  EXPECT_EQ(event->FHref, "");
  EXPECT_EQ(event->FETag, "");
  EXPECT_EQ(event->FSummary, u"Mine");
}

}  // namespace
