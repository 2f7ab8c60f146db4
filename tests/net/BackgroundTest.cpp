// Requests as they run on a worker thread: Cancel from another thread ends them
// at once, progress is reported while they run, a load fetches into items of
// its own before it replaces a list, and a deletion leaves the item naming no
// resource.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "CalDAV.h"
#include "ICalendarText.h"
#include "MessageOf.h"
#include "MultistatusReplies.h"
#include "ScriptedServer.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

// Far beyond the time a test takes: a request these limits end would fail
// with a time-out instead of "Cancelled.".
THttpSettings FarOffLimits() {
  THttpSettings settings;
  settings.ConnectTimeoutMs = 20000;
  settings.ReadTimeoutMs = 20000;
  return settings;
}

std::string EventData(const std::string& uid) {
  return Text(Wrapped("VEVENT", {"UID:" + uid, "DTSTART:20240305T080000Z", "SUMMARY:" + uid}));
}

// A calendar on the server's "/cal/" whose requests report to Transfer.
class Background : public ::testing::Test {
 protected:
  Background() {
    Calendar.SetHttpSettings(FarOffLimits());
    Calendar.SetURL(Server.URL("/cal/"));
    Calendar.SetTransfer(&Transfer);
  }
  ~Background() override {
    if (FCanceller.joinable()) FCanceller.join();
  }

  // Cancels from another thread once the server has read `requests` requests
  // (and a little later, so that the client waits for the reply by then).
  void CancelAfterRequest(size_t requests = 1) {
    FCanceller = std::thread([this, requests] {
      for (int i = 0; i < 500 && Server.Requests().size() < requests; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      Transfer.Cancel();
    });
  }

  TScriptedServer Server;
  TCDTransfer Transfer;
  TCDCalendar Calendar;

 private:
  std::thread FCanceller;
};

TEST_F(Background, CancelEndsAReplyThatStallsAndKeepsTheList) {
  Calendar.AddEvent();
  Server.Add("HTTP/1.1 207 Multi-Status\r\nContent-Length: 100\r\n\r\n<multistatus",
             TScriptedReply::TAfter::Stall);
  CancelAfterRequest();
  EXPECT_THROW(Calendar.LoadEvents(), ECalDAVCancelled);
  EXPECT_EQ(Calendar.EventCount(), 1);
  // What arrived before the cancel was counted.
  EXPECT_EQ(Transfer.Received(), 12);
  EXPECT_EQ(Transfer.Expected(), 100);
}

// No byte of the TLS handshake comes back: the wait for the connection ends too.
TEST_F(Background, CancelEndsAConnectionThatNeverOpens) {
  TScriptedServer silent({}, TScriptedServer::TMode::Silent);
  Calendar.SetURL("https://127.0.0.1:" + std::to_string(silent.Port()) + "/cal/");
  std::thread canceller([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Transfer.Cancel();
  });
  EXPECT_EQ(MessageOf([this] { Calendar.LoadEvents(); }), "Cancelled.");
  canceller.join();
}

TEST_F(Background, CancelledTransferSendsNothingMore) {
  Transfer.Cancel();
  TCDEvent* event = Calendar.AddEvent();
  EXPECT_THROW(Calendar.LoadTasks(), ECalDAVCancelled);
  EXPECT_THROW(event->Save(), ECalDAVCancelled);
  EXPECT_TRUE(Server.Requests().empty());
  EXPECT_EQ(Calendar.EventCount(), 1);
}

// The edit stays in the item, unstamped, for another OK.
TEST_F(Background, CancelledStoreLeavesTheEdit) {
  TCDEvent* event = Calendar.AddEvent();
  event->SetSummary(u"Typed");
  const std::string edited = event->GetText();
  Server.Add("HTTP/1.1 201 Created\r\nContent-Length: 10\r\n\r\n", TScriptedReply::TAfter::Stall);
  CancelAfterRequest();
  EXPECT_THROW(event->Save(), ECalDAVCancelled);
  EXPECT_EQ(event->GetText(), edited);
  EXPECT_EQ(event->FHref, "");
}

TEST_F(Background, SlowReplyReportsBytesThenItems) {
  const std::string reply = MultistatusReply({{"/cal/a.ics", EventData("a")},
                                              {"/cal/b.ics", EventData("b")},
                                              {"/cal/c.ics", EventData("c")}});
  const int64_t body = static_cast<int64_t>(reply.size() - reply.find("\r\n\r\n") - 4);
  Server.Add(TScriptedReply{.Raw = reply, .Pieces = 4, .Pause = std::chrono::milliseconds(30)});
  Calendar.LoadEvents();
  EXPECT_EQ(Calendar.EventCount(), 3);
  EXPECT_EQ(Transfer.Received(), body);
  EXPECT_EQ(Transfer.Expected(), body);
  EXPECT_EQ(Transfer.ItemsRead(), 3);
  EXPECT_EQ(Transfer.ItemsTotal(), 3);
}

TEST_F(Background, FetchLeavesTheListUntilItIsApplied) {
  TCDEvent* before = Calendar.AddEvent();
  Server.Add(MultistatusReply(Response({"/cal/a.ics", EventData("a")}) +
                              Response("/cal/broken.ics", ETag("\"2\""))));
  TCDLoaded<TCDEvent> fetched = Calendar.FetchEvents();
  ASSERT_EQ(fetched.Items.size(), 1u);
  EXPECT_EQ(fetched.Problems.size(), 1u);
  EXPECT_EQ(Calendar.GetEvent(0), before);
  EXPECT_TRUE(Calendar.LoadProblems().empty());
  const TCDEvent* loaded = fetched.Items[0].get();
  Calendar.Apply(std::move(fetched));
  EXPECT_EQ(Calendar.EventCount(), 1);
  EXPECT_EQ(Calendar.GetEvent(0), loaded);
  EXPECT_EQ(Calendar.LoadProblems().size(), 1u);
}

TEST_F(Background, DeletedResourceLeavesTheItemNamingNone) {
  Server.Add(MultistatusReply({{"/cal/a.ics", EventData("a")}, {"/cal/b.ics", EventData("b")}}));
  Calendar.LoadEvents();
  Server.Add(ETagReply("/cal/a.ics", "\"1\""));
  Server.Add(TScriptedServer::Reply("204 No Content"));
  Server.Add(TScriptedServer::Reply("404 Not Found"));  // deleted elsewhere already
  for (int32_t i = 0; i < 2; ++i) {
    TCDEvent& event = *Calendar.GetEvent(i);
    Calendar.DeleteResource(event);
    EXPECT_EQ(event.FHref, "");
    EXPECT_EQ(event.FETag, "");
  }
  // Taking them out of the list sends nothing more.
  Calendar.DeleteEvent(1);
  Calendar.DeleteEvent(0);
  EXPECT_EQ(Server.Requests().size(), 4u);
}

}  // namespace

// A store that meets a change made elsewhere (412) and is cancelled as the
// server hands over its version, whether the fetch or the merge then finds the
// flag, leaves the item as it was: the edit, the tag and the version it was
// loaded from; no merge goes out.
TEST(BackgroundMerge, CancelAsTheServersVersionArrivesLeavesTheItem) {
  const std::string loaded = EventData("a");
  const std::string theirs =
      Text(Wrapped("VEVENT", {"UID:a", "DTSTART:20240305T080000Z", "SUMMARY:a", "LOCATION:There"}));
  TCDTransfer transfer;
  const std::vector<TScriptedReply> replies{
      {.Raw = MultistatusReply(Response("/cal/a.ics", ETag("\"e1\"") + Data(loaded)))},
      {.Raw = TScriptedServer::Reply("412 Precondition Failed")},
      {.Raw = TScriptedServer::Reply("200 OK", {"ETag: \"e2\""}, theirs)},
      {.Raw = TScriptedServer::Reply("204 No Content", {"ETag: \"e3\""})}};
  std::atomic<size_t> served{0};
  TScriptedServer server([&](const TRecordedRequest& request) -> const TScriptedReply& {
    if (request.Method() == "GET") transfer.Cancel();
    return replies[std::min(served++, replies.size() - 1)];
  });
  TCDCalendar calendar;
  calendar.SetHttpSettings(FarOffLimits());
  calendar.SetURL(server.URL("/cal/"));
  calendar.SetTransfer(&transfer);
  calendar.LoadEvents();
  TCDEvent& event = *calendar.GetEvent(0);
  const std::string stored = event.StoredText();
  event.SetSummary(u"Mine");
  const std::string edited = event.GetText();
  EXPECT_THROW(event.Save(), ECalDAVCancelled);
  EXPECT_EQ(event.GetText(), edited);
  EXPECT_EQ(event.FETag, "\"e1\"");
  EXPECT_EQ(event.StoredText(), stored);
  EXPECT_EQ(event.FEditBase.Count(), 0);
  EXPECT_EQ(served.load(), 3u);
}
