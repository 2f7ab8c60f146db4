// Sync and the local copy against Radicale and Xandikos: after changes made
// by another client, a refresh brings the lists to what the server holds,
// asking only for what changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "CalDAV.h"
#include "ServerProcess.h"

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

class RealServerSync : public testing::TestWithParam<TServerKind> {
 protected:
  static void SetUpTestSuite() { setenv("TZ", "UTC", 1); }
  static void TearDownTestSuite() { Servers().clear(); }
  static std::map<TServerKind, std::unique_ptr<TCalDAVServer>>& Servers() {
    static std::map<TServerKind, std::unique_ptr<TCalDAVServer>> servers;
    return servers;
  }

  void SetUp() override {
    auto& server = Servers()[GetParam()];
    if (!server) server = StartServer(GetParam());
    Server = server.get();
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

INSTANTIATE_TEST_SUITE_P(Servers, RealServerSync,
                         testing::Values(TServerKind::Radicale, TServerKind::Xandikos),
                         [](const auto& info) {
                           return info.param == TServerKind::Radicale ? "Radicale" : "Xandikos";
                         });

}  // namespace
