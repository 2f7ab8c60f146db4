// The calendar against real CalDAV servers, Radicale and Xandikos, each
// started on a free loopback port with its data in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

#include "CalDAV.h"
#include "ICalendarText.h"
#include "MessageOf.h"
#include "RealServerSuite.h"
#include "ScriptedServer.h"
#include "WebDAV.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

std::vector<std::string> SortedLines(const std::string& text) {
  TLineList list;
  list.SetText(text);
  std::vector<std::string> lines = Lines(list);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Two clients that loaded the same event, "Original" in "Room 1": mine and theirs.
struct TTwoClients {
  std::unique_ptr<TCDCalendar> Mine, Theirs;
  TCDEvent& MineEvent() const { return *Mine->GetEvent(0); }
  TCDEvent& TheirEvent() const { return *Theirs->GetEvent(0); }
};

class RealServer : public TRealServerSuite<RealServer> {
 protected:
  static void SetUpTestSuite() { setenv("TZ", "UTC", 1); }
  // One server of each kind per test program, started when a test first needs it.

  void SetUp() override {
    Server = &ServerOf(GetParam());
    CalendarURL = Server->NewCalendar();
  }

  // A calendar connected as the main window does it: URL, user, password, loads.
  std::unique_ptr<TCDCalendar> Connect() { return ConnectedCalendar(*Server, CalendarURL); }

  // The resource's text as the server now serves it.
  std::string Fetch(const std::string& url) {
    TIdWebDAV client;
    client.SetUserName(Server->UserName());
    client.SetPassword(Server->Password());
    std::string text;
    client.ExecuteRequest("GET", url, nullptr, &text, {});
    return text;
  }

  TTwoClients TwoClients() {
    auto calendar = Connect();
    TCDEvent* event = calendar->AddEvent();
    event->SetSummary(u"Original");
    event->SetLocation(u"Room 1");
    event->Save();
    return {Connect(), Connect()};
  }

  TCalDAVServer* Server = nullptr;
  std::string CalendarURL;
};

TEST_P(RealServer, StoresNewItemsAndLoadsThemBack) {
  auto calendar = Connect();
  EXPECT_EQ(calendar->EventCount(), 0);
  TCDEvent* event = calendar->AddEvent();
  event->SetSummary(u"Planning, part 1");
  event->SetStart(EncodeDate(2024, 1, 15) + EncodeTime(9, 30, 0, 0));
  event->SetEnd(EncodeDate(2024, 1, 15) + EncodeTime(10, 0, 0, 0));
  event->Save();
  EXPECT_EQ(event->FHref, CalendarURL + event->FUID + ".ics");
  EXPECT_FALSE(event->FETag.empty());
  TCDTask* task = calendar->AddTask();
  task->SetSummary(u"Write minutes");
  task->Save();

  auto reloaded = Connect();
  ASSERT_EQ(reloaded->EventCount(), 1);
  const TCDEvent* loaded = reloaded->GetEvent(0);
  EXPECT_EQ(loaded->FUID, event->FUID);
  EXPECT_EQ(loaded->FSummary, u"Planning, part 1");
  EXPECT_DOUBLE_EQ(loaded->FStart, EncodeDate(2024, 1, 15) + EncodeTime(9, 30, 0, 0));
  EXPECT_DOUBLE_EQ(loaded->EndTime(), EncodeDate(2024, 1, 15) + EncodeTime(10, 0, 0, 0));
  EXPECT_EQ(loaded->FSequence, 1);
  EXPECT_EQ(loaded->FETag, event->FETag);
  ASSERT_EQ(reloaded->TaskCount(), 1);
  EXPECT_EQ(reloaded->GetTask(0)->FSummary, u"Write minutes");
  EXPECT_TRUE(reloaded->LoadProblems().empty());
}

TEST_P(RealServer, EditedItemIsStoredOverItsLoadedVersion) {
  auto calendar = Connect();
  TCDEvent* event = calendar->AddEvent();
  event->SetSummary(u"First");
  event->Save();

  auto reloaded = Connect();
  ASSERT_EQ(reloaded->EventCount(), 1);
  TCDEvent* loaded = reloaded->GetEvent(0);
  loaded->SetSummary(u"Second");
  loaded->SetLocation(u"Room 4");
  loaded->Save();
  const std::string stored = Fetch(loaded->FHref);
  if (Server->KeepsLinesAsSent()) {
    EXPECT_EQ(SortedLines(stored), SortedLines(loaded->GetText()));
  } else {
    EXPECT_NE(stored.find("SUMMARY:Second"), std::string::npos) << stored;
    EXPECT_NE(stored.find("LOCATION:Room 4"), std::string::npos) << stored;
    EXPECT_NE(stored.find("SEQUENCE:2"), std::string::npos) << stored;
  }
  // The tag kept after the store guards the next one.
  loaded->SetSummary(u"Third");
  loaded->Save();
  auto again = Connect();
  ASSERT_EQ(again->EventCount(), 1);
  EXPECT_EQ(again->GetEvent(0)->FSummary, u"Third");
  EXPECT_EQ(again->GetEvent(0)->FSequence, 3);
}

// A change of LOCATION made in another client and of SUMMARY here: the merge of
// both is stored, one revision above the other client's.
TEST_P(RealServer, ChangesOfDifferentPropertiesMerge) {
  const TTwoClients clients = TwoClients();
  clients.TheirEvent().SetLocation(u"Room 2");
  clients.TheirEvent().Save();
  TCDEvent& mine = clients.MineEvent();
  mine.SetSummary(u"Mine");
  mine.Save();
  EXPECT_EQ(mine.FSummary, u"Mine");
  EXPECT_EQ(mine.FLocation, u"Room 2");

  auto check = Connect();
  ASSERT_EQ(check->EventCount(), 1);
  EXPECT_EQ(check->GetEvent(0)->FSummary, u"Mine");
  EXPECT_EQ(check->GetEvent(0)->FLocation, u"Room 2");
  EXPECT_EQ(check->GetEvent(0)->FSequence, 3);
  EXPECT_EQ(check->GetEvent(0)->FETag, mine.FETag);
}

// The same property changed on both sides: the conflict hands over the
// server's text and stores nothing, and saving again merges again and
// conflicts again. "Keep mine" stores my side of the overlap with the
// server's other changes, still guarded, so a third change made meanwhile is
// caught again.
TEST_P(RealServer, SamePropertyChangedOnBothSidesConflicts) {
  const TTwoClients clients = TwoClients();
  clients.TheirEvent().SetSummary(u"Theirs");
  clients.TheirEvent().SetDescription(u"Bring slides");
  clients.TheirEvent().Save();
  TCDEvent& mine = clients.MineEvent();
  mine.SetSummary(u"Mine");
  try {
    mine.Save();
    FAIL() << "no conflict";
  } catch (const ECalDAVConflict& conflict) {
    EXPECT_EQ(conflict.ErrorCode(), 412);
    EXPECT_NE(conflict.ServerText().find("SUMMARY:Theirs"), std::string::npos)
        << conflict.ServerText();
  }
  EXPECT_EQ(mine.FSummary, u"Mine");
  EXPECT_THROW(mine.Save(), ECalDAVConflict);
  EXPECT_EQ(Connect()->GetEvent(0)->FSummary, u"Theirs");

  auto third = Connect();
  third->GetEvent(0)->SetSummary(u"Third");
  third->GetEvent(0)->Save();
  EXPECT_THROW(clients.Mine->StoreKeepingMine(mine), ECalDAVConflict);
  EXPECT_EQ(Connect()->GetEvent(0)->FSummary, u"Third");

  clients.Mine->StoreKeepingMine(mine);
  auto check = Connect();
  EXPECT_EQ(check->GetEvent(0)->FSummary, u"Mine");
  EXPECT_EQ(check->GetEvent(0)->FDescription, u"Bring slides");
  EXPECT_EQ(check->GetEvent(0)->FLocation, u"Room 1");
  EXPECT_EQ(check->GetEvent(0)->FSequence, 4);
}

// A task completed in another client while its summary changed on both sides:
// "Keep mine" keeps my summary and leaves the task completed.
TEST_P(RealServer, KeepMineLeavesATaskCompletedElsewhereCompleted) {
  auto creator = Connect();
  TCDTask* task = creator->AddTask();
  task->SetSummary(u"Original");
  task->Save();
  auto mine = Connect(), theirs = Connect();
  theirs->GetTask(0)->SetSummary(u"Theirs");
  theirs->GetTask(0)->SetCompleted(true);
  theirs->GetTask(0)->Save();
  TCDTask& edited = *mine->GetTask(0);
  edited.SetSummary(u"Mine");
  edited.SetCompleted(false);  // the editor writes the box as it showed it
  EXPECT_THROW(edited.Save(), ECalDAVConflict);
  mine->StoreKeepingMine(edited);
  EXPECT_TRUE(edited.FCompleted);
  auto check = Connect();
  EXPECT_EQ(check->GetTask(0)->FSummary, u"Mine");
  EXPECT_TRUE(check->GetTask(0)->FCompleted);
}

// With the server out of reach (nothing listens on its port, as when it is
// stopped) every try fails and leaves the edit as it was: the change stored
// afterwards raises SEQUENCE by one, and giving up restores the item.
TEST_P(RealServer, FailedTriesLeaveTheItemAsItWas) {
  const TTwoClients clients = TwoClients();
  TCDCalendar& calendar = *clients.Mine;
  TCDEvent& event = clients.MineEvent();
  const std::string loaded = event.GetText();
  event.SetSummary(u"Offline");
  const std::string edit = event.GetText();
  const std::string url = calendar.URL();
  std::string unreachable;
  {
    TScriptedServer closed;  // its port is free again once it stops
    unreachable = closed.URL("/cal/");
  }
  calendar.SetURL(unreachable);
  for (int tries = 0; tries < 2; ++tries) {
    EXPECT_THROW(event.Save(), EIdConnectionError);
    EXPECT_EQ(event.GetText(), edit);
    EXPECT_EQ(event.FSequence, 1);
  }
  event.Revert();
  EXPECT_EQ(event.GetText(), loaded);
  EXPECT_EQ(event.FSummary, u"Original");

  event.SetSummary(u"Online again");
  EXPECT_THROW(event.Save(), EIdConnectionError);
  calendar.SetURL(url);
  event.Save();
  auto check = Connect();
  EXPECT_EQ(check->GetEvent(0)->FSummary, u"Online again");
  EXPECT_EQ(check->GetEvent(0)->FSequence, 2);
}

// Deleted elsewhere while edited here: the edit is stored again as a new
// resource when the user asks for it, and otherwise nothing is left behind.
TEST_P(RealServer, EditOfAnItemDeletedElsewhereIsStoredAgainOrForgotten) {
  for (const bool storeAgain : {false, true}) {
    const TTwoClients clients = TwoClients();
    clients.Theirs->DeleteEvent(0);
    TCDEvent& mine = clients.MineEvent();
    mine.SetSummary(u"Still wanted");
    EXPECT_THROW(mine.Save(), ECalDAVGone);
    EXPECT_EQ(mine.FHref, "");
    if (storeAgain)
      mine.Save();
    else
      clients.Mine->DeleteEvent(0);
    auto check = Connect();
    ASSERT_EQ(check->EventCount(), storeAgain ? 1 : 0);
    if (storeAgain) {
      EXPECT_EQ(check->GetEvent(0)->FSummary, u"Still wanted");
    }
  }
}

// A delete guarded by the tag: a change made elsewhere is not deleted unseen,
// and an item already deleted elsewhere just leaves the list.
TEST_P(RealServer, DeleteIsGuardedByTheTag) {
  const TTwoClients clients = TwoClients();
  clients.TheirEvent().SetSummary(u"Theirs");
  clients.TheirEvent().Save();
  EXPECT_THROW(clients.Mine->DeleteEvent(0), ECalDAVConflict);
  EXPECT_EQ(clients.MineEvent().FSummary, u"Theirs");
  EXPECT_EQ(Connect()->EventCount(), 1);
  clients.Mine->DeleteEvent(0);
  EXPECT_EQ(Connect()->EventCount(), 0);
  clients.Theirs->DeleteEvent(0);
  EXPECT_EQ(clients.Theirs->EventCount(), 0);
}

// A new item whose resource name is already taken does not replace that resource.
TEST_P(RealServer, NewItemDoesNotReplaceAnExistingResource) {
  auto calendar = Connect();
  TCDEvent* first = calendar->AddEvent();
  first->SetSummary(u"Here first");
  first->Save();
  TCDEvent* second = calendar->AddEvent();
  second->FUID = first->FUID;
  second->SetSummary(u"Same name");
  EXPECT_NE(MessageOf([&] { second->Save(); }).find(" 412 "), std::string::npos);
  auto check = Connect();
  ASSERT_EQ(check->EventCount(), 1);
  EXPECT_EQ(check->GetEvent(0)->FSummary, u"Here first");
}

TEST_P(RealServer, DeletedItemIsGoneFromTheServer) {
  auto calendar = Connect();
  calendar->AddEvent()->Save();
  calendar->AddEvent()->Save();
  auto loaded = Connect();
  ASSERT_EQ(loaded->EventCount(), 2);
  const std::string kept = loaded->GetEvent(1)->FUID;
  const std::string href = loaded->GetEvent(0)->FHref;
  loaded->DeleteEvent(0);
  EXPECT_EQ(loaded->EventCount(), 1);

  auto check = Connect();
  ASSERT_EQ(check->EventCount(), 1);
  EXPECT_EQ(check->GetEvent(0)->FUID, kept);
  EXPECT_EQ(MessageOf([&] { Fetch(CalendarURL + HrefFileName(href)); }).find(" 404 ") !=
                std::string::npos,
            true);
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServer, EveryServerKind(), ServerTestName);

TEST(RealServerRadicale, WrongPasswordFailsWithTheStatusLine) {
  TRadicale server;
  const std::string url = server.NewCalendar();
  TCDCalendar calendar;
  calendar.SetURL(url);
  calendar.SetUserName(server.UserName());
  calendar.SetPassword("not the password");
  const std::string message = MessageOf([&] { calendar.LoadEvents(); });
  EXPECT_EQ(message.rfind("HTTP/1.", 0), 0u) << message;
  EXPECT_NE(message.find(" 401 "), std::string::npos) << message;
}

// ---------------------------------------------------------------------------
// TLS

TEST(RealServerTls, UntrustedCertificateFailsVerification) {
  TRedirectingTlsServer server("http://127.0.0.1:9/");
  TCDCalendar calendar;
  calendar.SetURL(server.URL("/cal/"));
  try {
    calendar.LoadEvents();
    FAIL() << "no failure";
  } catch (const EIdConnectionError& e) {
    EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
  }
}

// The certificate is trusted, but names another host than the URL.
TEST(RealServerTls, CertificateForAnotherHostFailsVerification) {
  TRedirectingTlsServer server("http://127.0.0.1:9/");
  TIdWebDAV client({.TrustedCertificates = server.CertificateFile(), .PinnedKeys = {}});
  const std::string url = server.URL("/cal/");
  const std::string otherHost = "https://localhost" + url.substr(url.find(':', 6));
  EXPECT_THROW(client.Delete(otherHost), EIdConnectionError);
}

// A redirect from https to plain http would expose the credentials and the data.
TEST(RealServerTls, RedirectFromHttpsToHttpIsRefused) {
  TScriptedServer plain(
      {{TScriptedServer::Reply("207 Multi-Status"), TScriptedReply::TAfter::KeepOpen}});
  TRedirectingTlsServer server(plain.URL("/cal/"));
  TIdWebDAV client({.TrustedCertificates = server.CertificateFile(), .PinnedKeys = {}});
  client.SetUserName("anna");
  client.SetPassword("secret");
  const std::string message =
      MessageOf([&] { client.Report(server.URL("/cal/"), "<q/>", "application/xml"); });
  EXPECT_EQ(message,
            "Refused to follow a redirect from https to an unencrypted URL: " + plain.URL("/cal/"));
  EXPECT_TRUE(plain.Requests().empty());
}

}  // namespace
