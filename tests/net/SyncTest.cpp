// Sync against a collection served by the scripted server: after every
// refresh the lists equal what the server holds, with the fewest requests,
// whatever the server does wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "CalDAV.h"
#include "FakeCollection.h"
#include "ICalendarText.h"
#include "ScriptedServer.h"
#include "ServerProcess.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

// The summary doubles as the UID, so Expected() and Shown() can match items by summary alone;
// every event gets the same one-hour slot.
std::string EventText(const std::string& summary) {
  return Text(Wrapped("VEVENT", {"UID:" + summary, "SUMMARY:" + summary, "DTSTART:20240115T093000Z",
                                 "DTEND:20240115T103000Z"}));
}

// Tasks carry only a UID and a summary, both set from `summary`, with no dates.
std::string TaskText(const std::string& summary) {
  return Text(Wrapped("VTODO", {"UID:" + summary, "SUMMARY:" + summary}));
}

// The summary starts 8 characters after "SUMMARY:" (that prefix's length) and ends at the next CR
// or LF; for "SUMMARY:a1\r\n" this gives "a1". The text must hold a SUMMARY line.
std::string SummaryOf(const std::string& text) {
  const size_t at = text.find("SUMMARY:") + 8;
  return text.substr(at, text.find_first_of("\r\n", at) - at);
}

// "E:summary" and "T:summary" for every item a calendar shows.
std::multiset<std::string> Shown(const TCDCalendar& calendar) {
  // A multiset, so an item listed twice stays twice and fails the comparison with Expected().
  std::multiset<std::string> shown;
  // FSummary holds 16-bit code units that are copied one by one into chars, which keeps summaries
  // intact only while they are ASCII, as every summary in these tests is.
  for (int32_t i = 0; i < calendar.EventCount(); ++i)
    shown.insert("E:" + std::string(calendar.GetEvent(i)->FSummary.begin(),
                                    calendar.GetEvent(i)->FSummary.end()));
  // Tasks get the "T:" prefix so that a task and an event with the same summary stay apart.
  for (int32_t i = 0; i < calendar.TaskCount(); ++i)
    shown.insert("T:" + std::string(calendar.GetTask(i)->FSummary.begin(),
                                    calendar.GetTask(i)->FSummary.end()));
  return shown;
}

// The collection starts with two events (a.ics, b.ics) and one task (t.ics), put in before the
// first calendar exists.
class SyncOnWire : public testing::Test {
 protected:
  // Fake is declared before Server, so it is already constructed when its responder is handed
  // over; each request is then answered from Fake's contents at that moment.
  SyncOnWire() : Server(Fake.Responder()) {
    Fake.Put("a.ics", EventText("a1"));
    Fake.Put("b.ics", EventText("b1"));
    Fake.Put("t.ics", TaskText("t1"));
    Calendar = NewCalendar();
  }

  // Every calendar built here uses the same URL and the same copy folder, so a new one finds the
  // copy an earlier one left.
  std::unique_ptr<TCDCalendar> NewCalendar() const {
    auto calendar = std::make_unique<TCDCalendar>();
    calendar->SetURL(Server.URL("/cal/"));
    calendar->SetCacheFolder((Folder.Path() / "copy").string());
    return calendar;
  }

  // What the server holds, as the lists should show it.
  std::multiset<std::string> Expected() const {
    std::multiset<std::string> expected;
    // A text that contains "VTODO" counts as a task and any other text as an event, with the same
    // prefixes Shown() uses.
    for (const auto& [name, text] : Fake.Texts())
      expected.insert((text.find("VTODO") != std::string::npos ? "T:" : "E:") + SummaryOf(text));
    return expected;
  }

  TCDSyncResult Refresh() {
    // The log is cleared first, so afterwards Fake.Log() holds only this sync's requests.
    Fake.ClearLog();
    return Calendar->Sync();
  }

  // Declaration order matters: Server depends on Fake and is destroyed before it.
  TFakeCollection Fake;
  TScriptedServer Server;
  TTempFolder Folder;
  std::unique_ptr<TCDCalendar> Calendar;
};

using TLog = std::vector<std::string>;

// The first sync reads the collection's marks with PROPFIND and then lists everything; the second,
// with nothing changed, sends only the sync-collection REPORT and fetches nothing.
TEST_F(SyncOnWire, FirstSyncReadsTheMarksThenListsOnceUnchangedCostsOneRequest) {
  TCDSyncResult first = Refresh();
  EXPECT_TRUE(first.FullListing);
  EXPECT_EQ(first.Requests, 2);
  EXPECT_EQ(Fake.Log(), (TLog{"PROPFIND propfind", "REPORT calendar-query"}));
  EXPECT_EQ(Shown(*Calendar), Expected());

  TCDSyncResult second = Refresh();
  EXPECT_FALSE(second.FullListing);
  EXPECT_EQ(second.Requests, 1);
  EXPECT_EQ(second.Fetched, 0);
  EXPECT_EQ(Fake.Log(), TLog{"REPORT sync-collection"});
  EXPECT_EQ(Shown(*Calendar), Expected());
  // The last request is that sync-collection REPORT: it has Depth 0 and carries the token the
  // first sync got.
  const auto request = Server.Requests().back();
  EXPECT_EQ(request.Header("Depth"), "0");
  EXPECT_NE(request.Body.find("<D:sync-token>http://fake.example/sync/"), std::string::npos);
}

// One changed and one removed member: the changes and a multiget of the one
// changed; without sync-collection the CTag, the tags and the multiget.
TEST_F(SyncOnWire, OneChangeAndOneRemovalCostAFewRequests) {
  // Each round forgets the copy and builds a new calendar, so its first Refresh lists in full and
  // the second measures only the two changes.
  for (const bool syncCollection : {true, false}) {
    SCOPED_TRACE(syncCollection);
    Fake.Behaviour().SyncCollection = syncCollection;
    Calendar->ForgetCache();
    Calendar = NewCalendar();
    Refresh();
    // A different summary in each round, so the second round's edit differs from what the first
    // round left on the server.
    Fake.Put("a.ics", EventText(syncCollection ? "a2" : "a3"));
    Fake.Remove("b.ics");
    TCDSyncResult result = Refresh();
    // sync-collection: the REPORT plus one multiget makes 2 requests; without it: PROPFIND for the
    // CTag, calendar-query for the tags and the multiget makes 3. The removal adds no request.
    EXPECT_EQ(result.Requests, syncCollection ? 2 : 3);
    EXPECT_EQ(result.Fetched, 1);
    EXPECT_EQ(result.Removed, 1);
    EXPECT_EQ(Fake.Log(), syncCollection
                              ? (TLog{"REPORT sync-collection", "REPORT calendar-multiget"})
                              : (TLog{"PROPFIND propfind", "REPORT calendar-query",
                                      "REPORT calendar-multiget"}));
    EXPECT_EQ(Shown(*Calendar), Expected());
    // b.ics is put back so the next round starts from three items again.
    Fake.Put("b.ics", EventText("b1"));
  }
}

// Each case changes the server, perhaps makes it misbehave, and refreshes:
// the lists then hold what the server holds.
struct TServerCase {
  const char* Name;
  std::function<void(TFakeCollection&)> Change;
  // Whether the refresh after Change should report a full listing; it is checked only when
  // sync-collection is on.
  bool FullListing = false;
};

TEST_F(SyncOnWire, ListsEqualTheServerAfterEveryRefresh) {
  const std::vector<TServerCase> cases{
      {"added", [](TFakeCollection& f) { f.Put("c.ics", TaskText("c1")); }},
      {"token changes without changes", [](TFakeCollection& f) { f.Touch(); }},
      {"event becomes a task", [](TFakeCollection& f) { f.Put("a.ics", TaskText("a-task")); }},
      {"more changes than one reply holds (507)",
       [](TFakeCollection& f) {
         // Three changes with a reply that holds only one, so the client has to cope with a
         // 507-truncated report.
         f.Behaviour().TruncateAfter = 1;
         f.Put("d.ics", EventText("d1"));
         f.Put("e.ics", EventText("e1"));
         f.Remove("b.ics");
       }},
      {"invalid token (403)",
       [](TFakeCollection& f) {
         // A 403 with the valid-sync-token precondition is expected to lead to a full listing.
         f.Behaviour().RefuseSync = 403;
         f.Behaviour().RefuseBody = "<D:error xmlns:D=\"DAV:\"><D:valid-sync-token/></D:error>";
         f.Put("a.ics", EventText("a4"));
       },
       true},
      {"invalid token (409)",
       [](TFakeCollection& f) {
         f.Behaviour().RefuseSync = 409;
         f.Behaviour().RefuseBody = "<D:error xmlns:D=\"DAV:\"><D:valid-sync-token/></D:error>";
         f.Remove("t.ics");
       },
       true},
      {"token refused with another 4xx",
       [](TFakeCollection& f) {
         // A 400 with no error body is also expected to end in a full listing.
         f.Behaviour().RefuseSync = 400;
         f.Put("f.ics", EventText("f1"));
       },
       true},
      {"sync-collection withdrawn (403 without the precondition)",
       [](TFakeCollection& f) {
         // With sync-collection withdrawn, the change is expected to be picked up without a
         // reported full listing.
         f.Behaviour().SyncCollection = false;
         f.Put("a.ics", EventText("a5"));
       }},
      {"multiget leaves a member out",
       [](TFakeCollection& f) {
         // The multiget leaves out a.ics although it was asked for.
         f.Behaviour().MultigetLeavesOut = {"a.ics"};
         f.Put("a.ics", EventText("a6"));
         f.Put("g.ics", EventText("g1"));
       }},
      {"multiget adds a member not asked for",
       [](TFakeCollection& f) {
         // The multiget returns b.ics, which was not asked for.
         f.Behaviour().MultigetAdds = "b.ics";
         f.Put("a.ics", EventText("a7"));
       }},
  };
  // All cases run one after another on the same fixture, so each starts from what the cases before
  // it left on the server.
  for (const bool syncCollection : {true, false}) {
    for (const TServerCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (syncCollection ? " (sync-collection)" : " (CTag)"));
      // The behaviour is reset before the settling Refresh, so the previous case's misbehaviour
      // cannot leak into it; the ASSERT confirms the lists match before the change.
      Fake.Behaviour() = {};
      Fake.Behaviour().SyncCollection = syncCollection;
      Refresh();
      ASSERT_EQ(Shown(*Calendar), Expected());
      c.Change(Fake);
      TCDSyncResult result = Refresh();
      EXPECT_EQ(Shown(*Calendar), Expected());
      if (syncCollection) {
        EXPECT_EQ(result.FullListing, c.FullListing);
      }
      // A new calendar object starts from the copy, which matches too.
      Fake.Behaviour() = {};
      Fake.Behaviour().SyncCollection = syncCollection;
      // The reopened calendar is built after the behaviour reset, and its load is checked to send
      // no request at all.
      auto reopened = NewCalendar();
      Fake.ClearLog();
      ASSERT_TRUE(reopened->LoadCached());
      EXPECT_TRUE(Fake.Log().empty());
      EXPECT_EQ(Shown(*reopened), Expected());
    }
  }
}

// a.ics is removed after the copy was written, so the copy still shows 2 events; the first Sync
// then needs 1 request and finds 1 removal.
TEST_F(SyncOnWire, ACopyLoadsWithoutARequestAndItsFirstSyncAsksOnlyForChanges) {
  Refresh();
  Fake.Remove("a.ics");
  auto reopened = NewCalendar();
  Fake.ClearLog();
  ASSERT_TRUE(reopened->LoadCached());
  EXPECT_TRUE(Fake.Log().empty());
  EXPECT_EQ(reopened->EventCount(), 2);
  // The copy records when it was refreshed, so a loaded copy reports a time above zero.
  EXPECT_GT(reopened->CacheRefreshedAt(), 0);
  TCDSyncResult result = reopened->Sync();
  EXPECT_EQ(result.Requests, 1);
  EXPECT_EQ(result.Removed, 1);
  EXPECT_EQ(Shown(*reopened), Expected());
}

// A copy of many items, parsed on two threads, opens whole and in the copy's
// order; one byte changed in its data file sets it aside, with no list filled.
TEST_F(SyncOnWire, ALargeCopyOpensWholeAndAGarbledOneNotAtAll) {
  // 500 members named m1000 to m1499; every fifth one (i % 5 == 0) is a task, giving 100 tasks and
  // 400 events.
  for (int i = 0; i < 500; ++i) {
    const std::string name = "m" + std::to_string(1000 + i);
    Fake.Put(name + ".ics", i % 5 == 0 ? TaskText(name) : EventText(name));
  }
  Refresh();
  auto reopened = NewCalendar();
  ASSERT_TRUE(reopened->LoadCached());
  EXPECT_EQ(Shown(*reopened), Expected());
  // Strictly ascending hrefs show both the copy's order and that no event appears twice.
  for (int32_t i = 1; i < reopened->EventCount(); ++i)
    EXPECT_LT(reopened->GetEvent(i - 1)->FHref, reopened->GetEvent(i)->FHref);

  std::string data;
  // The copy's data file is the one whose name starts with "data-"; if there were several, the
  // last one seen would win.
  for (const auto& entry : std::filesystem::directory_iterator(Folder.Path() / "copy"))
    if (entry.path().filename().string().rfind("data-", 0) == 0) data = entry.path().string();
  ASSERT_FALSE(data.empty());
  // Opening with in|out keeps the file's length and contents, so only the single overwritten byte
  // changes.
  std::fstream file(data, std::ios::in | std::ios::out | std::ios::binary);
  // One byte three quarters into the file is overwritten; for a file of 40000 bytes that is offset
  // 30000.
  file.seekp(static_cast<std::streamoff>(std::filesystem::file_size(data) * 3 / 4));
  file.put('#');
  file.close();
  auto garbled = NewCalendar();
  EXPECT_FALSE(garbled->LoadCached());
  EXPECT_EQ(garbled->EventCount(), 0);
  EXPECT_EQ(garbled->TaskCount(), 0);
  // Besides failing to load and leaving both lists empty, the garbled copy's state file is set
  // aside as "state.unreadable".
  EXPECT_TRUE(std::filesystem::exists(Folder.Path() / "copy" / "state.unreadable"));
}

// A calendar that never showed the copy gets whole lists from it.
TEST_F(SyncOnWire, SyncWithoutLoadCachedFillsTheListsFromTheCopy) {
  Refresh();
  auto reopened = NewCalendar();
  Fake.ClearLog();
  // Without LoadCached, Sync still takes the items from the copy and asks the server only for
  // changes: 1 request.
  TCDSyncResult result = reopened->Sync();
  EXPECT_EQ(result.Requests, 1);
  EXPECT_EQ(Shown(*reopened), Expected());
}

// The calendar's own add, edit and delete must not come back as fetched or removed items at the
// next refresh, in either mode.
TEST_F(SyncOnWire, OwnStoresAndDeletionsAreNotDownloadedAgain) {
  for (const bool syncCollection : {true, false}) {
    SCOPED_TRACE(syncCollection);
    Fake.Behaviour().SyncCollection = syncCollection;
    Refresh();
    TCDEvent* added = Calendar->AddEvent();
    added->SetSummary(u"mine");
    added->Save();
    Calendar->GetEvent(0)->SetSummary(u"edited");
    Calendar->GetEvent(0)->Save();
    Calendar->DeleteEvent(1);
    TCDSyncResult result = Refresh();
    EXPECT_EQ(result.Fetched, 0);
    EXPECT_EQ(result.Removed, 0);
    EXPECT_EQ(Shown(*Calendar), Expected());
    auto reopened = NewCalendar();
    ASSERT_TRUE(reopened->LoadCached());
    EXPECT_EQ(Shown(*reopened), Expected());
    // Both server texts are restored so the next round finds a.ics and b.ics again.
    Fake.Put("a.ics", EventText("a1"));
    Fake.Put("b.ics", EventText("b1"));
  }
}

TEST_F(SyncOnWire, ReloadEverythingListsInFull) {
  Refresh();
  Fake.ClearLog();
  // FetchSync(true) followed by ApplySync does the work of a Sync; with true it lists in full even
  // though a copy exists.
  TCDSyncResult result = Calendar->ApplySync(Calendar->FetchSync(true));
  EXPECT_TRUE(result.FullListing);
  EXPECT_EQ(Fake.Log(), (TLog{"PROPFIND propfind", "REPORT calendar-query"}));
  EXPECT_EQ(Shown(*Calendar), Expected());
}

// With neither sync-collection nor a CTag, members are compared by their tags: one changed member
// means one fetch.
TEST_F(SyncOnWire, AServerWithoutMarksIsComparedByTags) {
  Fake.Behaviour().SyncCollection = false;
  Fake.Behaviour().CTag = false;
  Refresh();
  Fake.Put("a.ics", EventText("a9"));
  TCDSyncResult result = Refresh();
  EXPECT_EQ(result.Fetched, 1);
  EXPECT_EQ(Shown(*Calendar), Expected());
}

TEST_F(SyncOnWire, ForgettingTheCopyRemovesItsFolder) {
  Refresh();
  ASSERT_TRUE(std::filesystem::exists((Folder.Path() / "copy").string()));
  Calendar->ForgetCache();
  EXPECT_FALSE(std::filesystem::exists((Folder.Path() / "copy").string()));
  // With the folder gone, a new calendar has no copy to load.
  EXPECT_FALSE(NewCalendar()->LoadCached());
}

// With no cache folder set, Sync lists everything, as a plain load does.
TEST(SyncWithoutFolder, ListsEverythingAsALoadDoes) {
  TFakeCollection fake;
  fake.Put("a.ics", EventText("a1"));
  TScriptedServer server(fake.Responder());
  TCDCalendar calendar;
  calendar.SetURL(server.URL("/cal/"));
  TCDSyncResult result = calendar.Sync();
  EXPECT_TRUE(result.FullListing);
  EXPECT_EQ(calendar.EventCount(), 1);
}

// Returns the first event with that summary, or nullptr when none has it.
TCDEvent* EventNamed(const TCDCalendar& calendar, const std::u16string& summary) {
  for (int32_t i = 0; i < calendar.EventCount(); ++i)
    if (calendar.GetEvent(i)->FSummary == summary) return calendar.GetEvent(i);
  return nullptr;
}

// A change the server refuses waits with the server's reason and is not sent
// again, until the user edits it; meanwhile the lists show it as it will be.
TEST_F(SyncOnWire, ARefusedPendingChangeWaitsUntilItIsEditedAgain) {
  Refresh();
  EventNamed(*Calendar, u"a1")->SetSummary(u"a2");
  // KeepPending records the edit so that the next Sync sends it to the server.
  Calendar->KeepPending(*EventNamed(*Calendar, u"a2"));
  // The PUT is refused with 403 and the valid-calendar-data precondition in the body.
  Fake.Behaviour().RefusePut = 403;
  Fake.Behaviour().RefuseBody =
      "<?xml version=\"1.0\"?><D:error xmlns:D=\"DAV:\" "
      "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><C:valid-calendar-data/></D:error>";
  const TCDSyncResult refused = Refresh();
  ASSERT_EQ(refused.Problems.size(), 1u);
  EXPECT_NE(refused.Problems[0].Reason.find("calendar"), std::string::npos)
      << refused.Problems[0].Reason;
  EXPECT_EQ(Calendar->PendingCount(), 1);
  // PendingState returns the same reason the sync reported as its problem.
  EXPECT_EQ(Calendar->PendingState(*EventNamed(*Calendar, u"a2")), refused.Problems[0].Reason);

  Refresh();
  // The refused change is not sent again: this refresh sends only the sync-collection REPORT, and
  // the item still shows as a2.
  EXPECT_EQ(Fake.Log(), TLog{"REPORT sync-collection"});
  EXPECT_NE(EventNamed(*Calendar, u"a2"), nullptr);

  Fake.Behaviour().RefusePut = 0;
  // A fresh edit lifts the wait: its state goes back to "pending", and the next refresh stores it
  // without problems.
  EventNamed(*Calendar, u"a2")->SetSummary(u"a3");
  Calendar->KeepPending(*EventNamed(*Calendar, u"a3"));
  EXPECT_EQ(Calendar->PendingState(*EventNamed(*Calendar, u"a3")), "pending");
  EXPECT_TRUE(Refresh().Problems.empty());
  EXPECT_EQ(Calendar->PendingCount(), 0);
  EXPECT_EQ(Shown(*Calendar), Expected());
  // Exactly one a3 on the server: the change was stored once.
  EXPECT_EQ(Expected().count("E:a3"), 1u);
}

// A change kept while the copy's folder holds a later server version of the
// same resource is merged with it, not stored over it.
TEST_F(SyncOnWire, APendingEditIsMergedWithTheServersNewerVersion) {
  Refresh();
  TCDEvent* event = EventNamed(*Calendar, u"b1");
  event->SetLocation(u"Room 4");
  Calendar->KeepPending(*event);
  // The server's newer version changes the summary, while the pending edit only added a location.
  Fake.Put("b.ics", Text(Wrapped("VEVENT", {"UID:b1", "SUMMARY:b2", "DTSTART:20240115T093000Z",
                                            "DTEND:20240115T103000Z"})));
  EXPECT_TRUE(Refresh().Problems.empty());
  // The stored text keeps both the server's new summary and the pending location.
  const std::string stored = Fake.Texts().at("b.ics");
  EXPECT_NE(stored.find("SUMMARY:b2"), std::string::npos);
  EXPECT_NE(stored.find("LOCATION:Room 4"), std::string::npos);
  EXPECT_EQ(Shown(*Calendar), Expected());
}

// A new item whose first sending reached the server but whose answer was lost
// is found there at the next Sync: stored once, not twice, and not a conflict.
TEST_F(SyncOnWire, ANewItemWhoseAnswerWasLostIsStoredOnce) {
  Refresh();
  TCDEvent* added = Calendar->AddEvent();
  added->SetSummary(u"Added");
  Calendar->KeepPending(*added);
  // The PUT reaches the server but its reply is lost, so this Refresh throws a connection error
  // and the item stays pending.
  Fake.Behaviour().LoseNextPutReply = true;
  EXPECT_THROW(Refresh(), EIdConnectionError);
  EXPECT_EQ(Calendar->PendingCount(), 1);
  // The next Sync finds the item already on the server: no problem is reported, nothing remains
  // pending, and "Added" exists once.
  EXPECT_TRUE(Refresh().Problems.empty());
  EXPECT_EQ(Calendar->PendingCount(), 0);
  EXPECT_EQ(Expected().count("E:Added"), 1u);
  EXPECT_EQ(Shown(*Calendar), Expected());
}

}  // namespace
