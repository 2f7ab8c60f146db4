// A weekly series moved by a day on a real server: the server's own expansion
// of the stored series (a calendar-query with a time range, RFC 4791 9.9)
// finds its occurrences, cancelled day and moved occurrence on the new days.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "CalDAV.h"
#include "ICalendarText.h"
#include "RealServerSuite.h"
#include "WebDAV.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

// Mondays at 10:00 UTC from 15 January 2024; 29 January cancelled, 22 January
// moved to the Tuesday afternoon.
const std::vector<std::string> kSeries{"BEGIN:VCALENDAR",
                                       "VERSION:2.0",
                                       "PRODID:-//Test//Series//EN",
                                       "BEGIN:VEVENT",
                                       "UID:mondays@example.com",
                                       "DTSTAMP:20240101T000000Z",
                                       "SUMMARY:Weekly meeting",
                                       "DTSTART:20240115T100000Z",
                                       "DTEND:20240115T110000Z",
                                       "RRULE:FREQ=WEEKLY;BYDAY=MO",
                                       "EXDATE:20240129T100000Z",
                                       "END:VEVENT",
                                       "BEGIN:VEVENT",
                                       "UID:mondays@example.com",
                                       "DTSTAMP:20240101T000000Z",
                                       "SUMMARY:Weekly meeting, moved",
                                       "RECURRENCE-ID:20240122T100000Z",
                                       "DTSTART:20240123T140000Z",
                                       "DTEND:20240123T150000Z",
                                       "END:VEVENT",
                                       "END:VCALENDAR"};

class RealServerSeries : public TRealServerSuite<RealServerSeries> {
 protected:
  void SetUp() override {
    Server = &ServerOf(GetParam());
    CalendarURL = Server->NewCalendar();
  }

  std::unique_ptr<TCDCalendar> Connect() {
    auto calendar = std::make_unique<TCDCalendar>();
    calendar->SetURL(CalendarURL);
    calendar->SetUserName(Server->UserName());
    calendar->SetPassword(Server->Password());
    calendar->LoadEvents();
    return calendar;
  }

  // The server finds an occurrence of the collection's events on that UTC day.
  bool OccursOn(const std::string& day) {
    const std::string next = FormatDateValue(ParseDateTimeValue(day) + 1);
    const std::string query =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<C:calendar-query xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
        "<D:prop><D:getetag/></D:prop><C:filter><C:comp-filter name=\"VCALENDAR\">"
        "<C:comp-filter name=\"VEVENT\"><C:time-range start=\"" +
        day + "T000000Z\" end=\"" + next +
        "T000000Z\"/></C:comp-filter></C:comp-filter></C:filter></C:calendar-query>";
    TIdWebDAV client;
    client.SetUserName(Server->UserName());
    client.SetPassword(Server->Password());
    std::string reply;
    client.ExecuteRequest("REPORT", CalendarURL, &query, &reply, {207},
                          {"Depth: 1", "Content-Type: application/xml; charset=utf-8"});
    return reply.find(".ics") != std::string::npos;
  }

  TCalDAVServer* Server = nullptr;
  std::string CalendarURL;
};

TEST_P(RealServerSeries, MovedByADayKeepsItsExceptions) {
  {
    auto calendar = Connect();
    TCDEvent* event = calendar->AddEvent();
    event->Parse(Text(kSeries));
    event->Save();
  }
  // The server reads the series as written.
  ASSERT_TRUE(OccursOn("20240115"));
  ASSERT_TRUE(OccursOn("20240205"));
  ASSERT_FALSE(OccursOn("20240129"));
  auto calendar = Connect();
  ASSERT_EQ(calendar->EventCount(), 1);
  TCDEvent& event = *calendar->GetEvent(0);
  ApplyFields(event, [&] {
    TEventFields fields = FieldsOf(event);
    fields.Start += 1;
    fields.End += 1;
    return fields;
  }());
  event.Save();

  // Tuesdays now; the cancelled one stays cancelled, the moved one is no
  // longer a Monday occurrence of its own.
  EXPECT_TRUE(OccursOn("20240116"));
  EXPECT_TRUE(OccursOn("20240206"));
  EXPECT_FALSE(OccursOn("20240130"));
  EXPECT_FALSE(OccursOn("20240122"));
  EXPECT_FALSE(OccursOn("20240205"));
  const std::string stored = Connect()->GetEvent(0)->GetText();
  EXPECT_NE(stored.find("BYDAY=TU"), std::string::npos) << stored;
}

// Xandikos as packaged matches only a series' first occurrence to a time
// range, so only Radicale's expansion can tell the moved days apart.
INSTANTIATE_TEST_SUITE_P(Servers, RealServerSeries, testing::Values(TServerKind::Radicale),
                         [](const auto&) { return "Radicale"; });

}  // namespace
