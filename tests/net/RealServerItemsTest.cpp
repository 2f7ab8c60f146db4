// What other clients read of a task's completion and of an event's reminders,
// stored on real servers and fetched back as the server keeps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "CalDAV.h"
#include "ICalendarText.h"
#include "RealServerSuite.h"
#include "Unfolding.h"
#include "WebDAV.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

// SetUp takes the server of the parameter's kind from ServerOf and makes a new calendar on it for
// each test, so a test's counts of one task or one event are counts of what that test stored.
class RealServerItems : public TRealServerSuite<RealServerItems> {
 protected:
  // Set for the whole suite so that local time is UTC: the completion time EncodeDate(2026, 12,
  // 15) + EncodeTime(10, 15, 0, 0) is then expected on the server as COMPLETED:20261215T101500Z,
  // with no offset added.
  static void SetUpTestSuite() { setenv("TZ", "UTC", 1); }

  void SetUp() override {
    Server = &ServerOf(GetParam());
    CalendarURL = Server->NewCalendar();
  }

  // Each call builds a new calendar object, so a test reconnects to read what the server keeps
  // rather than what is still in memory.
  std::unique_ptr<TCDCalendar> Connect() { return ConnectedCalendar(*Server, CalendarURL); }

  // A request of another client, with the same login.
  void Send(const std::string& method, const std::string& url, const std::string* body,
            std::string* reply, const std::vector<std::string>& headers = {}) {
    // A separate client from the TCDCalendar under test, so the request goes out as another client
    // would send it.
    TIdWebDAV client;
    client.SetUserName(Server->UserName());
    client.SetPassword(Server->Password());
    client.ExecuteRequest(method, url, body, reply, {}, headers);
  }

  // The resource's lines as the server now serves them, unfolded.
  std::vector<std::string> Fetch(const std::string& url) {
    std::string text;
    Send("GET", url, nullptr, &text);
    // Unfolded so that a long line the server folded still matches a whole expected line such as
    // the ATTACH line.
    return UnfoldedLines(text);
  }

  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Matches by property name alone, whatever the parameters or value, so an absent name means the
  // property is gone in every form.
  static bool HasNamed(const std::vector<std::string>& lines, const std::string& name) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return PropName(line) == name; });
  }

  // From the first BEGIN:VALARM up to but not including its END:VALARM; an event without an alarm
  // gives an empty list.
  static std::vector<std::string> FirstAlarm(const TCDEvent& event) {
    const std::vector<std::string> lines = Lines(event.FLines);
    const auto begin = std::find(lines.begin(), lines.end(), "BEGIN:VALARM");
    return {begin, std::find(begin, lines.end(), "END:VALARM")};
  }

  TCalDAVServer* Server = nullptr;
  std::string CalendarURL;
};

TEST_P(RealServerItems, CompletionIsStoredAsOtherClientsReadIt) {
  {
    // The scope ends the first connection before the second loads, so the second sees only what
    // Save stored.
    auto calendar = Connect();
    TCDTask* task = calendar->AddTask();
    task->SetSummary(u"Write minutes");
    task->SetProp("STATUS", {}, u"IN-PROCESS");
    task->SetProp("PERCENT-COMPLETE", {}, u"60");
    task->Save();
  }
  auto calendar = Connect();
  ASSERT_EQ(calendar->TaskCount(), 1);
  TCDTask* task = calendar->GetTask(0);
  // Marking complete is expected to replace the earlier IN-PROCESS and 60 with STATUS:COMPLETED
  // and PERCENT-COMPLETE:100 as well as adding COMPLETED.
  task->SetCompleted(true, EncodeDate(2026, 12, 15) + EncodeTime(10, 15, 0, 0));
  task->Save();
  std::vector<std::string> stored = Fetch(task->FHref);
  EXPECT_TRUE(Has(stored, "COMPLETED:20261215T101500Z")) << Text(stored);
  EXPECT_TRUE(Has(stored, "PERCENT-COMPLETE:100")) << Text(stored);
  EXPECT_TRUE(Has(stored, "STATUS:COMPLETED")) << Text(stored);

  auto reloaded = Connect();
  ASSERT_EQ(reloaded->TaskCount(), 1);
  TCDTask* again = reloaded->GetTask(0);
  EXPECT_TRUE(again->FCompleted);
  // Undoing it is expected to drop COMPLETED and store NEEDS-ACTION and 0 in place of the
  // completed values.
  again->SetCompleted(false);
  again->Save();
  stored = Fetch(again->FHref);
  EXPECT_FALSE(HasNamed(stored, "COMPLETED")) << Text(stored);
  EXPECT_TRUE(Has(stored, "STATUS:NEEDS-ACTION")) << Text(stored);
  EXPECT_TRUE(Has(stored, "PERCENT-COMPLETE:0")) << Text(stored);
}

// Another client's sound at a time of its own survives an edit of the summary;
// a reminder added here is a valid e-mail reminder.
TEST_P(RealServerItems, ForeignReminderStaysAndNewOnesAreValid) {
  const std::vector<std::string> foreign{
      "BEGIN:VALARM", "ACTION:AUDIO", "TRIGGER;VALUE=DATE-TIME:20261216T084500Z",
      "ATTACH;FMTTYPE=audio/basic:http://example.com/bell", "END:VALARM"};
  std::vector<std::string> body{"UID:foreign-alarm", "DTSTAMP:20261201T000000Z",
                                "DTSTART:20261216T090000Z", "DTEND:20261216T100000Z",
                                "SUMMARY:Review"};
  body.insert(body.end(), foreign.begin(), foreign.end());
  const std::string text = Text(Wrapped("VEVENT", body));
  // Stored by a plain PUT so the event arrives as another client wrote it, with an absolute-time
  // audio alarm.
  Send("PUT", CalendarURL + "foreign-alarm.ics", &text, nullptr,
       {"Content-Type: text/calendar; charset=utf-8"});

  auto calendar = Connect();
  ASSERT_EQ(calendar->EventCount(), 1);
  TCDEvent* event = calendar->GetEvent(0);
  ASSERT_EQ(event->ReminderCount(), 1);
  EXPECT_EQ(event->GetReminder(0).Method, ReminderSound);
  const std::vector<std::string> loadedAlarm = FirstAlarm(*event);
  event->SetSummary(u"Review, second round");
  event->AddReminder({1, 2, ReminderEmail, BeforeStart, "anna@example.com"});
  // Save runs after both the summary edit and the new reminder, so the foreign alarm must come
  // through a rewrite of the event.
  event->Save();

  // Sent as it came; the server may put the lines of a block in another order.
  EXPECT_EQ(FirstAlarm(*event), loadedAlarm);
  const std::vector<std::string> stored = Fetch(event->FHref);
  // Each foreign line is checked by presence, not position, since the server may reorder lines
  // inside a block.
  for (const auto& line : foreign) EXPECT_TRUE(Has(stored, line)) << line << "\n" << Text(stored);
  EXPECT_TRUE(Has(stored, "ACTION:EMAIL")) << Text(stored);
  EXPECT_TRUE(Has(stored, "ATTENDEE:mailto:anna@example.com")) << Text(stored);
  auto reloaded = Connect();
  ASSERT_EQ(reloaded->EventCount(), 1);
  // The foreign reminder stays first, so the added e-mail reminder is read back at index 1.
  ASSERT_EQ(reloaded->GetEvent(0)->ReminderCount(), 2);
  EXPECT_EQ(reloaded->GetEvent(0)->GetReminder(1).Address, "anna@example.com");
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerItems, EveryServerKind(), ServerTestName);

}  // namespace
