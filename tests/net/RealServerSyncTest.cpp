// Sync and the local copy against Radicale and Xandikos: after changes made
// by another client, a refresh brings the lists to what the server holds,
// asking only for what changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "CalDAV.h"
#include "RealServerSuite.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

std::set<std::u16string> Summaries(const TCDCalendar& calendar) {
  std::set<std::u16string> summaries;
  for (int32_t i = 0; i < calendar.EventCount(); ++i)
    summaries.insert(u"E:" + calendar.GetEvent(i)->FSummary);
  for (int32_t i = 0; i < calendar.TaskCount(); ++i)
    summaries.insert(u"T:" + calendar.GetTask(i)->FSummary);
  return summaries;
}

class RealServerSync : public TRealServerSuite<RealServerSync> {
 protected:
  static void SetUpTestSuite() { setenv("TZ", "UTC", 1); }

  void SetUp() override {
    Server = &ServerOf(GetParam());
    CalendarURL = Server->NewCalendar();
  }

  // A calendar of the collection; with a copy in `folder` unless that is empty.
  std::unique_ptr<TCDCalendar> Open(const std::string& folder) {
    auto calendar = std::make_unique<TCDCalendar>();
    calendar->SetURL(CalendarURL);
    calendar->SetUserName(Server->UserName());
    calendar->SetPassword(Server->Password());
    calendar->SetCacheFolder(folder);
    return calendar;
  }

  TCalDAVServer* Server = nullptr;
  std::string CalendarURL;
  TTempFolder Folder;
};

TEST_P(RealServerSync, RefreshesFollowAnotherClientsChangesWithFewRequests) {
  const std::string folder = (Folder.Path() / "copy").string();
  auto other = Open({});
  for (const char16_t* summary : {u"Kept", u"Changed", u"Removed"}) {
    TCDEvent* event = other->AddEvent();
    event->SetSummary(summary);
    event->Save();
  }
  TCDTask* task = other->AddTask();
  task->SetSummary(u"Task");
  task->Save();

  auto mine = Open(folder);
  EXPECT_TRUE(mine->Sync().FullListing);
  EXPECT_EQ(Summaries(*mine), Summaries(*other));

  TCDSyncResult unchanged = mine->Sync();
  EXPECT_EQ(unchanged.Requests, 1);
  EXPECT_EQ(unchanged.Fetched, 0);

  other->GetEvent(1)->SetSummary(u"Changed again");
  other->GetEvent(1)->Save();
  other->DeleteEvent(2);
  TCDSyncResult changed = mine->Sync();
  EXPECT_FALSE(changed.FullListing);
  EXPECT_LE(changed.Requests, 3);
  EXPECT_EQ(changed.Fetched, 1);
  EXPECT_EQ(changed.Removed, 1);
  EXPECT_EQ(Summaries(*mine), Summaries(*other));

  // Mine own store is not downloaded again.
  mine->GetTask(0)->SetSummary(u"Task, mine");
  mine->GetTask(0)->Save();
  EXPECT_EQ(mine->Sync().Fetched, 0);

  // A new calendar object starts from the copy, without a request.
  auto reopened = Open(folder);
  ASSERT_TRUE(reopened->LoadCached());
  other = Open({});
  other->LoadEvents();
  other->LoadTasks();
  EXPECT_EQ(Summaries(*reopened), Summaries(*other));
  EXPECT_EQ(reopened->Sync().Fetched, 0);
  EXPECT_EQ(Summaries(*reopened), Summaries(*other));
}

template <class TItem>
TItem* Named(const std::vector<TItem*>& items, const std::u16string& summary) {
  for (TItem* item : items)
    if (item->FSummary == summary) return item;
  return nullptr;
}

std::vector<TCDEvent*> Events(const TCDCalendar& calendar) {
  std::vector<TCDEvent*> events;
  for (int32_t i = 0; i < calendar.EventCount(); ++i) events.push_back(calendar.GetEvent(i));
  return events;
}

std::vector<TCDTask*> Tasks(const TCDCalendar& calendar) {
  std::vector<TCDTask*> tasks;
  for (int32_t i = 0; i < calendar.TaskCount(); ++i) tasks.push_back(calendar.GetTask(i));
  return tasks;
}

// Changes kept while the server could not be asked reach it at the next Sync,
// once each, even after the program was closed in between; one that overlaps
// a change made elsewhere meanwhile waits with the reason.
TEST_P(RealServerSync, ChangesKeptForLaterReachTheServerOnceEach) {
  const std::string folder = (Folder.Path() / "copy").string();
  auto other = Open({});
  for (const char16_t* summary : {u"Edited", u"Deleted", u"Shared", u"Clash"}) {
    TCDEvent* event = other->AddEvent();
    event->SetSummary(summary);
    event->Save();
  }
  TCDTask* chore = other->AddTask();
  chore->SetSummary(u"Chore");
  chore->Save();

  auto mine = Open(folder);
  mine->Sync();
  Named(Events(*mine), u"Edited")->SetSummary(u"Edited here");
  mine->KeepPending(*Named(Events(*mine), u"Edited here"));
  mine->KeepPending(*Named(Events(*mine), u"Deleted"), true);
  Named(Events(*mine), u"Shared")->SetLocation(u"Room 4");
  mine->KeepPending(*Named(Events(*mine), u"Shared"));
  Named(Events(*mine), u"Clash")->SetSummary(u"Clash, mine");
  mine->KeepPending(*Named(Events(*mine), u"Clash, mine"));
  TCDEvent* added = mine->AddEvent();
  added->SetSummary(u"Added");
  mine->KeepPending(*added);
  TCDTask* task = mine->AddTask();
  task->SetSummary(u"New task");
  mine->KeepPending(*task);
  Named(Tasks(*mine), u"Chore")->SetCompleted(true);
  mine->KeepPending(*Named(Tasks(*mine), u"Chore"));
  EXPECT_EQ(mine->PendingCount(), 7);
  EXPECT_EQ(Named(Events(*mine), u"Deleted"), nullptr);

  // Meanwhile, elsewhere: one change beside ours, one over it.
  Named(Events(*other), u"Shared")->SetDescription(u"Bring the plan");
  Named(Events(*other), u"Shared")->Save();
  TCDEvent* clash = Named(Events(*other), u"Clash");
  clash->SetSummary(u"Clash, theirs");
  clash->Save();

  mine.reset();
  auto reopened = Open(folder);
  ASSERT_TRUE(reopened->LoadCached());
  EXPECT_EQ(Summaries(*reopened),
            (std::set<std::u16string>{u"E:Edited here", u"E:Shared", u"E:Clash, mine", u"E:Added",
                                      u"T:Chore", u"T:New task"}));
  const TCDSyncResult sent = reopened->Sync();
  ASSERT_EQ(sent.Problems.size(), 1u);
  EXPECT_FALSE(sent.Problems[0].Reason.empty());
  EXPECT_EQ(reopened->PendingCount(), 1);
  EXPECT_EQ(reopened->PendingState(*Named(Events(*reopened), u"Clash, mine")),
            sent.Problems[0].Reason);

  other = Open({});
  other->LoadEvents();
  other->LoadTasks();
  EXPECT_EQ(Summaries(*other),
            (std::set<std::u16string>{u"E:Edited here", u"E:Shared", u"E:Clash, theirs", u"E:Added",
                                      u"T:Chore", u"T:New task"}));
  EXPECT_EQ(other->EventCount(), 4);
  EXPECT_EQ(other->TaskCount(), 2);
  const TCDEvent* shared = Named(Events(*other), u"Shared");
  EXPECT_EQ(shared->FLocation, u"Room 4");
  EXPECT_EQ(shared->FDescription, u"Bring the plan");
  EXPECT_TRUE(Named(Tasks(*other), u"Chore")->FCompleted);

  // The next Sync sends nothing twice, and the lists show the server's
  // versions but the one change still waiting.
  EXPECT_EQ(reopened->Sync().Problems.size(), 1u);
  other->LoadEvents();
  EXPECT_EQ(other->EventCount(), 4);
  EXPECT_EQ(reopened->EventCount(), 4);
  EXPECT_EQ(reopened->TaskCount(), 2);
  EXPECT_NE(Named(Events(*reopened), u"Clash, mine"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerSync, EveryServerKind(), ServerTestName);

}  // namespace
