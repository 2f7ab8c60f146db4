// The calendar collection and Save against the scripted server: what goes on
// the wire and what the lists hold afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>

#include "CalDAV.h"
#include "Collection.h"
#include "Dates.h"
#include "Gzip.h"
#include "ICalendarText.h"
#include "MessageOf.h"
#include "MultistatusReplies.h"
#include "ScriptedServer.h"
#include "StoredTexts.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

// The exact REPORT body a calendar load must send: it asks for each member's entity tag,
// last-modified date and calendar data, filtered to VEVENT components. The tests compare it byte
// for byte, CRLFs and indentation included, so any change to how the request is built shows up
// here and in the Content-Length checks.
const std::string EventQuery =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
    "<C:calendar-query xmlns:C=\"urn:ietf:params:xml:ns:caldav\">\r\n"
    "  <D:prop xmlns:D=\"DAV:\">\r\n"
    "    <D:getetag/>\r\n"
    "    <D:getlastmodified/>\r\n"
    "    <C:calendar-data/>\r\n"
    "  </D:prop>\r\n"
    "  <C:filter>\r\n"
    "    <C:comp-filter name=\"VCALENDAR\">\r\n"
    "      <C:comp-filter name=\"VEVENT\"/>\r\n"
    "    </C:comp-filter>\r\n"
    "  </C:filter>\r\n"
    "</C:calendar-query>";

// The texts of the scripted conflicts: the server's version changed LOCATION,
// or SUMMARY, and raised SEQUENCE.
const std::string Loaded = EventText("a", {"SEQUENCE:4", "LOCATION:Room 1"});
// Same UID as Loaded, with SEQUENCE raised to 5 and LOCATION changed, so an edit that touches only
// SUMMARY merges with it without overlap.
const std::string ServerMoved = EventText("a", {"SEQUENCE:5", "LOCATION:Room 2"});
// Builds the overlapping variant: ServerMoved with its SUMMARY changed as well, so a local SUMMARY
// edit collides with it. The 17 replaced characters are exactly "SUMMARY:Meeting a". If EventText
// ever wrote that line differently, find would return npos and replace would throw
// std::out_of_range.
std::string ServerRenamed() {
  std::string text = ServerMoved;
  text.replace(text.find("SUMMARY:Meeting a"), 17, "SUMMARY:Theirs");
  return text;
}

// Collects the href of each event in list order, so a test can compare the whole list with one
// EXPECT_EQ.
std::vector<std::string> Hrefs(TCDCalendar& calendar) {
  std::vector<std::string> hrefs;
  for (int32_t i = 0; i < calendar.EventCount(); ++i) hrefs.push_back(calendar.GetEvent(i)->FHref);
  return hrefs;
}

// Fixture that wires one calendar to a fresh scripted server. Each test queues replies with
// Server.Add before the call that uses them, and reads back what was sent from Server.Requests(),
// in the order the requests went out.
class CalendarOnWire : public testing::Test {
 protected:
  CalendarOnWire() {
    // The address is given without a trailing slash; the first load test shows that the calendar
    // normalizes it to "/cal/".
    Calendar.SetURL(Server.URL("/cal"));
    Calendar.SetUserName("anna");
    Calendar.SetPassword("secret");
  }
  // Loads the events of one reply made of `responses`.
  void LoadEvents(const std::string& responses) {
    // The reply is queued before the load because the load consumes it. Every test that starts
    // with LoadEvents therefore has that REPORT as request 0.
    Server.Add(MultistatusReply(responses));
    Calendar.LoadEvents();
  }
  TScriptedServer Server;
  TCDCalendar Calendar;
};

TEST_F(CalendarOnWire, LoadSendsTheCalendarQueryAndReadsEveryResource) {
  LoadEvents(Response("/cal/a.ics", ETag("\"1\"") + LastModified("Sun, 06 Nov 1994 08:49:37 GMT") +
                                        Data(EventText("a"))) +
             Response("/cal/b.ics", Data(EventText("b"))));
  // The collection URL gains its trailing slash once the load has run.
  EXPECT_EQ(Calendar.URL(), Server.URL("/cal/"));
  const auto request = Server.Requests().at(0);
  EXPECT_EQ(request.RequestLine, "REPORT /cal/ HTTP/1.1");
  EXPECT_EQ(request.Body, EventQuery);
  // 355 is the byte length of EventQuery. The task query below is one byte shorter because "VTODO"
  // has five letters and "VEVENT" has six.
  EXPECT_EQ(request.Header("Content-Length"), "355");
  // Depth 1 asks for the members of the collection, not only for the collection itself.
  EXPECT_EQ(request.Header("Depth"), "1");
  EXPECT_EQ(request.Header("Content-Type"), "application/xml; charset=\"utf-8\"");

  ASSERT_EQ(Calendar.EventCount(), 2);
  const TCDEvent* first = Calendar.GetEvent(0);
  EXPECT_EQ(first->FHref, "/cal/a.ics");
  EXPECT_EQ(first->FETag, "\"1\"");
  EXPECT_EQ(first->FUID, "a");
  EXPECT_EQ(first->FSummary, u"Meeting a");
  // At builds the expected value from the parts of the HTTP date above, so the GMT date string has
  // to be parsed into the same numeric form.
  EXPECT_DOUBLE_EQ(first->FLastModified, At(1994, 11, 6, 8, 49, 37));
  // Each loaded item points back to the calendar that owns it.
  EXPECT_EQ(first->FCalendar, &Calendar);
  EXPECT_EQ(Calendar.GetEvent(1)->FUID, "b");
  EXPECT_TRUE(Calendar.LoadProblems().empty());

  // A second load appends no second "/" and replaces the items.
  LoadEvents(Response("/cal/c.ics", Data(EventText("c"))));
  // The target is "/cal/" and not "/cal//": a URL that already ends in a slash gets no second one.
  EXPECT_EQ(Server.Requests().at(1).Target(), "/cal/");
  // The two earlier events are gone, so a load replaces the list instead of merging into it.
  EXPECT_EQ(Hrefs(Calendar), std::vector<std::string>{"/cal/c.ics"});
}

// Loaded items hold the text the server sent and nothing of a new item's
// template; items added afterwards still get the template.
TEST_F(CalendarOnWire, LoadedItemsHoldTheTextAsSentAndAddedOnesTheTemplate) {
  LoadEvents(Response("/cal/a.ics", Data(EventText("a"))));
  Server.Add(MultistatusReply(Response("/cal/t.ics", Data(TaskText("t")))));
  Calendar.LoadTasks();
  // GetText returns each loaded item's text exactly as received.
  EXPECT_EQ(Calendar.GetEvent(0)->GetText(), EventText("a"));
  EXPECT_EQ(Calendar.GetTask(0)->GetText(), TaskText("t"));

  // A new item is built from a template: a VEVENT block with UID, DTSTART, DTEND and a non-zero
  // FStart. FindProp returns -1 for an absent property, so the EXPECT_NE checks are presence
  // checks.
  const TCDEvent* event = Calendar.AddEvent();
  EXPECT_EQ(event->FLines[event->FCompIndex], "BEGIN:VEVENT");
  EXPECT_NE(event->FindProp("UID", {}), -1);
  EXPECT_EQ(event->FLines[event->FindProp("UID", {})], "UID:" + event->FUID);
  EXPECT_NE(event->FindProp("DTSTART", {}), -1);
  EXPECT_NE(event->FindProp("DTEND", {}), -1);
  EXPECT_NE(event->FStart, 0);
  const TCDTask* task = Calendar.AddTask();
  EXPECT_EQ(task->FLines[task->FCompIndex], "BEGIN:VTODO");
  // A new task starts at SEQUENCE:0. Its first Save raises that to 1, as the new-event store test
  // shows.
  EXPECT_EQ(task->FLines[task->FindProp("SEQUENCE", {})], "SEQUENCE:0");
  EXPECT_FALSE(task->FUID.empty());
}

// A listing may come compressed and reads as the plain one; a store and a
// deletion ask for no compression, since a compressed copy may carry an entity
// tag of its own. Without compressed listings a load asks for none either.
TEST_F(CalendarOnWire, ListingsMayComeCompressedAndNothingElse) {
  // The body is built with Multistatus rather than MultistatusReply so that it can be gzipped and
  // sent with its own Content-Encoding header.
  const std::string listing =
      Multistatus(Response("/cal/a.ics", ETag("\"1\"") + Data(EventText("a"))));
  Server.Add(
      TScriptedServer::Reply("207 Multi-Status", {"Content-Encoding: gzip"}, Gzipped(listing)));
  Calendar.LoadEvents();
  ASSERT_EQ(Calendar.EventCount(), 1);
  EXPECT_EQ(Calendar.GetEvent(0)->GetText(), EventText("a"));
  // Reply order matters here. The Save's PUT takes this 204, the delete's tag lookup takes the
  // ETagReply, and its DELETE takes the second 204.
  Server.Add(TScriptedServer::Reply("204 No Content", {"ETag: \"2\""}));
  Calendar.GetEvent(0)->SetSummary(u"Renamed");
  Calendar.GetEvent(0)->Save();
  Server.Add(ETagReply("/cal/a.ics", "\"2\""));
  Server.Add(TScriptedServer::Reply("204 No Content"));
  Calendar.DeleteEvent(0);
  THttpSettings plain;
  plain.CompressedListings = false;
  Calendar.SetHttpSettings(plain);
  LoadEvents(Response("/cal/b.ics", Data(EventText("b"))));

  const auto requests = Server.Requests();
  // The five requests are REPORT, PUT, PROPFIND, DELETE and REPORT. Only the first one offers
  // gzip.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_NE(requests[0].Header("Accept-Encoding").find("gzip"), std::string::npos);
  for (size_t i = 1; i < requests.size(); ++i)
    EXPECT_FALSE(requests[i].HasHeader("Accept-Encoding")) << requests[i].RequestLine;
}

TEST_F(CalendarOnWire, TaskQueryAsksForTodos) {
  Server.Add(MultistatusReply(Response("/cal/t.ics", Data(TaskText("t")))));
  Calendar.LoadTasks();
  const auto request = Server.Requests().at(0);
  std::string expected = EventQuery;
  // The task query differs from the event query only in the component name.
  expected.replace(expected.find("VEVENT"), 6, "VTODO");
  EXPECT_EQ(request.Body, expected);
  EXPECT_EQ(request.Header("Content-Length"), "354");
  ASSERT_EQ(Calendar.TaskCount(), 1);
  EXPECT_EQ(Calendar.GetTask(0)->FUID, "t");
  EXPECT_EQ(Calendar.EventCount(), 0);
}

// A resource that cannot be read is left out and named; the others are loaded.
TEST_F(CalendarOnWire, UnreadableResourcesAreLeftOutAndReported) {
  // Each of the first seven responses fails in its own way. They are calendar-data that holds an
  // element instead of text, a SEQUENCE that is not a number, a response with no calendar-data, a
  // VTODO where events are loaded, and three hrefs naming the collection itself or its parent, one
  // of them percent-encoded.
  LoadEvents(
      Response("/cal/child.ics", "<C:calendar-data>BEGIN:VCALENDAR<D:x/></C:calendar-data>") +
      Response("/cal/bad-sequence.ics", Data(EventText("s", {"SEQUENCE:many"}))) +
      Response("/cal/no-data.ics", ETag("\"2\"")) +
      Response("/cal/no-event.ics", Data(TaskText("t"))) +
      Response("/cal/", Data(EventText("slash"))) + Response("/cal/..", Data(EventText("dots"))) +
      Response("/cal/%2E%2e", Data(EventText("encoded"))) +
      Response("/cal/ok.ics", Data(EventText("ok"))));
  EXPECT_EQ(Hrefs(Calendar), std::vector<std::string>{"/cal/ok.ics"});
  const auto& problems = Calendar.LoadProblems();
  // Problems keep the order of the responses: seven are rejected and only ok.ics is loaded.
  ASSERT_EQ(problems.size(), 7u);
  EXPECT_EQ(problems[0].Href, "/cal/child.ics");
  EXPECT_EQ(problems[0].Reason, "Element does not contain a single text node");
  EXPECT_EQ(problems[1].Reason, "'many' is not a valid integer value");
  EXPECT_EQ(problems[2].Reason, "The resource has no calendar data");
  EXPECT_EQ(problems[3].Reason, "The calendar data holds no VEVENT");
  for (size_t i = 4; i < 7; ++i)
    EXPECT_EQ(problems[i].Reason, "The href does not name a resource inside the calendar")
        << problems[i].Href;
}

// An href names a member when it resolves to the collection's path and one
// segment, whichever way it is written.
TEST(MemberHrefs, HrefsResolveToOneSegmentInsideTheCollection) {
  // Members are judged against a collection URL that ends in a slash.
  const TMemberHrefs members("http://cal.example/dav/cal/");
  // Accepted forms include absolute paths, a bare relative name, full URLs with scheme and host in
  // any letter case or with the default port 80, percent-encoded spaces, reserved characters
  // inside the name, and dot segments that resolve back into the collection.
  for (const char* href :
       {"/dav/cal/a.ics", "/dav/cal/a:b@c;d=e.ics", "/dav/cal/a%20b.ics", "a.ics",
        "http://cal.example/dav/cal/a.ics", "HTTP://CAL.example:80/dav/cal/a.ics",
        "/dav/cal/../cal/a.ics", "/dav/./cal/a.ics"})
    EXPECT_TRUE(members.Contains(href)) << href;
  // Rejected forms include the collection itself with or without its slash, dot segments whether
  // literal or encoded, an encoded slash, a nested path, another collection, a reference to
  // another host, another scheme or port, a query, a fragment and a backslash.
  for (const char* href :
       {"/dav/cal/", "/dav/cal", "/dav/cal/.", "/dav/cal/..", "/dav/cal/%2E%2E", "/dav/cal/a%2Fb",
        "/dav/cal/x/a.ics", "/dav/other/a.ics", "//evil.example/dav/cal/a.ics",
        "https://cal.example/dav/cal/a.ics", "http://cal.example:8080/dav/cal/a.ics",
        "/dav/cal/a.ics?x=1", "/dav/cal/a.ics#f", "/dav/cal/a\\b.ics"})
    EXPECT_FALSE(members.Contains(href)) << href;
}

// Each resource here has a tag but no calendar data, so both loads report a problem. Events and
// tasks share one problem list, but each load replaces only the entries of its own kind.
TEST_F(CalendarOnWire, ProblemsOfBothListsStayUntilTheirListLoadsAgain) {
  LoadEvents(Response("/cal/e.ics", ETag("\"1\"")));
  Server.Add(MultistatusReply(Response("/cal/t.ics", ETag("\"2\""))));
  Calendar.LoadTasks();
  ASSERT_EQ(Calendar.LoadProblems().size(), 2u);
  EXPECT_EQ(Calendar.LoadProblems()[0].Href, "/cal/e.ics");
  EXPECT_EQ(Calendar.LoadProblems()[1].Href, "/cal/t.ics");
  // Reloading the events drops the event problem and keeps the task problem.
  LoadEvents(Response("/cal/e.ics", Data(EventText("e"))));
  ASSERT_EQ(Calendar.LoadProblems().size(), 1u);
  EXPECT_EQ(Calendar.LoadProblems()[0].Href, "/cal/t.ics");
}

// A failed load throws and leaves the earlier list intact. That holds for an HTTP error status and
// also for a 200 whose body is not XML.
TEST_F(CalendarOnWire, FailedLoadKeepsTheList) {
  LoadEvents(Response("/cal/a.ics", Data(EventText("a"))));
  Server.Add(TScriptedServer::Reply("404 Not Found", {}, "no such calendar"));
  // MessageOf returns the text of the exception the lambda throws; for an HTTP error that is the
  // status line.
  EXPECT_EQ(MessageOf([&] { Calendar.LoadEvents(); }), "HTTP/1.1 404 Not Found");
  Server.Add(TScriptedServer::Reply("200 OK", {}, "<html><body>Error</html>"));
  EXPECT_THROW(Calendar.LoadEvents(), EDOMParseError);
  EXPECT_EQ(Hrefs(Calendar), std::vector<std::string>{"/cal/a.ics"});
}

// An empty multistatus is a valid answer, so unlike a failed load it clears the list.
TEST_F(CalendarOnWire, MultistatusWithoutResponsesEmptiesTheList) {
  LoadEvents(Response("/cal/a.ics", Data(EventText("a"))));
  LoadEvents("");
  EXPECT_EQ(Calendar.EventCount(), 0);
}

// The current tag is read first (Depth 0), since a server may ignore If-Match.
TEST_F(CalendarOnWire, DeleteSendsDeleteToTheMemberAndRemovesTheItem) {
  // The second event carries a weak tag, which is used later in this test.
  LoadEvents(Response("/cal/abc.ics", ETag("\"e1\"") + Data(EventText("a"))) +
             Response("/cal/b.ics", ETag("W/\"weak\"") + Data(EventText("b"))));
  // The first queued reply answers the tag lookup and the second answers the DELETE.
  Server.Add(ETagReply("/cal/abc.ics", "\"e1\""));
  Server.Add(TScriptedServer::Reply("204 No Content"));
  Calendar.DeleteEvent(0);
  const auto propfind = Server.Requests().at(1);
  EXPECT_EQ(propfind.RequestLine, "PROPFIND /cal/abc.ics HTTP/1.1");
  EXPECT_EQ(propfind.Header("Depth"), "0");
  EXPECT_NE(propfind.Body.find("<D:getetag/>"), std::string::npos) << propfind.Body;
  const auto request = Server.Requests().at(2);
  EXPECT_EQ(request.RequestLine, "DELETE /cal/abc.ics HTTP/1.1");
  EXPECT_FALSE(request.HasHeader("Depth"));
  // If-Match carries the tag just read, which here equals the loaded one.
  EXPECT_EQ(request.Header("If-Match"), "\"e1\"");
  EXPECT_FALSE(request.HasHeader("Content-Type"));
  EXPECT_EQ(Hrefs(Calendar), std::vector<std::string>{"/cal/b.ics"});
  // A weak tag guards nothing (RFC 7232 3.1).
  Server.Add(ETagReply("/cal/b.ics", "W/\"weak\""));
  Server.Add(TScriptedServer::Reply("204 No Content"));
  Calendar.DeleteEvent(0);
  // Requests 3 and 4 are this delete's lookup and DELETE. The DELETE goes without If-Match because
  // the tag it read is weak.
  EXPECT_FALSE(Server.Requests().at(4).HasHeader("If-Match"));
}

// Gone when its tag is read, or by the time the DELETE arrives.
TEST_F(CalendarOnWire, DeleteOfAResourceAlreadyGoneRemovesTheItem) {
  // When goneAtOnce is true, the tag lookup itself gets the 404. Otherwise the lookup succeeds and
  // the DELETE gets the 404. Both cases count as deleted, and the item is dropped.
  for (const bool goneAtOnce : {true, false}) {
    LoadEvents(Response("/cal/a.ics", ETag("\"e1\"") + Data(EventText("a"))));
    if (!goneAtOnce) Server.Add(ETagReply("/cal/a.ics", "\"e1\""));
    Server.Add(TScriptedServer::Reply("404 Not Found"));
    Calendar.DeleteEvent(0);
    EXPECT_EQ(Calendar.EventCount(), 0);
    // The last request shows which step met the 404.
    EXPECT_EQ(Server.Requests().back().Method(), goneAtOnce ? "PROPFIND" : "DELETE");
  }
}

// Changed on the server since the load: the item takes that version and stays;
// a second delete removes that version, guarded by its tag.
TEST_F(CalendarOnWire, DeleteOfAChangedResourceAsksFirst) {
  // The tag lookup matches, but the DELETE gets 412. The third reply then supplies the current
  // server copy with its new tag.
  LoadEvents(Response("/cal/a.ics", ETag("\"e1\"") + Data(Loaded)));
  Server.Add(ETagReply("/cal/a.ics", "\"e1\""));  // changed after the tag was read
  Server.Add(TScriptedServer::Reply("412 Precondition Failed"));
  Server.Add(TScriptedServer::Reply("200 OK", {"ETag: \"e2\""}, ServerRenamed()));
  // The delete throws a conflict, but the item now holds the server's version and tag instead of
  // being removed.
  EXPECT_THROW(Calendar.DeleteEvent(0), ECalDAVConflict);
  ASSERT_EQ(Calendar.EventCount(), 1);
  EXPECT_EQ(Calendar.GetEvent(0)->FSummary, u"Theirs");
  EXPECT_EQ(Calendar.GetEvent(0)->FETag, "\"e2\"");
  Server.Add(ETagReply("/cal/a.ics", "\"e2\""));
  Server.Add(TScriptedServer::Reply("204 No Content"));
  Calendar.DeleteEvent(0);
  // The second delete is guarded by the tag taken from the conflict, e2 rather than e1.
  EXPECT_EQ(Server.Requests().back().Header("If-Match"), "\"e2\"");
  EXPECT_EQ(Calendar.EventCount(), 0);
}

// Any other failure status throws with its status line and keeps the item.
TEST_F(CalendarOnWire, FailedDeleteKeepsTheItem) {
  LoadEvents(Response("/cal/a.ics", Data(EventText("a"))));
  Server.Add(ETagReply("/cal/a.ics", "\"1\""));
  Server.Add(TScriptedServer::Reply("403 Forbidden"));
  EXPECT_EQ(MessageOf([&] { Calendar.DeleteEvent(0); }), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(Calendar.EventCount(), 1);
}

// Items that were never stored are only dropped locally, and no request reaches the server.
TEST_F(CalendarOnWire, NewItemIsDeletedWithoutARequest) {
  Calendar.AddEvent();
  Calendar.AddTask();
  Calendar.DeleteEvent(0);
  Calendar.DeleteTask(0);
  EXPECT_EQ(Calendar.EventCount(), 0);
  EXPECT_EQ(Calendar.TaskCount(), 0);
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(CalendarOnWire, ClearForgetsBothListsWithoutARequest) {
  // One good response and one without data give one event and one problem.
  LoadEvents(Response("/cal/a.ics", Data(EventText("a"))) + Response("/cal/b.ics", ETag("\"1\"")));
  Calendar.AddTask();
  ASSERT_EQ(Calendar.LoadProblems().size(), 1u);
  // Clear empties events, tasks and problems, and only the initial REPORT was ever sent.
  Calendar.Clear();
  EXPECT_EQ(Calendar.EventCount(), 0);
  EXPECT_EQ(Calendar.TaskCount(), 0);
  EXPECT_TRUE(Calendar.LoadProblems().empty());
  EXPECT_EQ(Server.Requests().size(), 1u);
}

TEST_F(CalendarOnWire, IndexOutsideAListFails) {
  Calendar.AddEvent();
  // An out-of-range index throws a message that carries the index, and the failed DeleteEvent
  // leaves the list unchanged.
  EXPECT_EQ(MessageOf([&] { Calendar.GetEvent(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(MessageOf([&] { Calendar.GetTask(0); }), "List index out of bounds (0)");
  EXPECT_EQ(MessageOf([&] { Calendar.DeleteEvent(1); }), "List index out of bounds (1)");
  EXPECT_EQ(Calendar.EventCount(), 1);
}

TEST(CollectionMember, OnlyNamedSegmentsInsideTheCollection) {
  // IsMemberSegment checks a single path segment. Percent-encoded ordinary characters, "..." and
  // names starting with a dot pass.
  for (const std::string segment : {"a.ics", "%41.ics", "a%20b.ics", "...", ".x"})
    EXPECT_TRUE(IsMemberSegment(segment)) << segment;
  // Rejected segments are the empty one, dot and dot-dot in any encoding or letter case, an
  // encoded slash or backslash, query and fragment characters, and an encoded NUL.
  for (const std::string segment :
       {"", ".", "..", "%2e", "%2E%2e", ".%2E", "a%2Fb", "a%5cb", "a?b", "#", "x%00"})
    EXPECT_FALSE(IsMemberSegment(segment)) << segment;
  EXPECT_EQ(MemberURL("http://h/cal/", "a.ics"), "http://h/cal/a.ics");
  // MemberURL adds the missing slash between collection and segment.
  EXPECT_EQ(MemberURL("http://h/cal", "a.ics"), "http://h/cal/a.ics");
  // A collection URL with a query or fragment throws ECalDAVError, even when the query is empty.
  for (const std::string collection : {"http://h/cal/?x=1", "http://h/cal/#x", "http://h/cal?"})
    EXPECT_THROW(MemberURL(collection, "a.ics"), ECalDAVError) << collection;
}

// The user name and password of a typed address leave it, with or without a
// scheme; an "@" after the authority is no part of them.
TEST(CollectionMember, CredentialsAreTakenOutOfTheAddress) {
  struct TCase {
    std::string Typed, URL, UserName, Password;
  };
  // The password is percent-decoded, so "s%40cret" becomes "s@cret". User info is taken off an
  // address even without a scheme. An "@" inside a query or path stays in the URL, and empty input
  // gives empty parts.
  for (const auto& c : std::vector<TCase>{
           {"http://anna:s%40cret@h/cal/", "http://h/cal/", "anna", "s@cret"},
           {"anna:secret@cloud.example.com", "cloud.example.com", "anna", "secret"},
           {"anna@cloud.example.com:8443/dav/", "cloud.example.com:8443/dav/", "anna", ""},
           {"http://h/cal/?a=http://b:c@d", "http://h/cal/?a=http://b:c@d", "", ""},
           {"h/cal/x@y.ics", "h/cal/x@y.ics", "", ""},
           {"/cal/@x", "/cal/@x", "", ""},
           {"", "", "", ""}}) {
    const auto parts = SplitCredentials(c.Typed);
    EXPECT_EQ(parts.URL, c.URL) << c.Typed;
    EXPECT_EQ(parts.UserName, c.UserName) << c.Typed;
    EXPECT_EQ(parts.Password, c.Password) << c.Typed;
    // HasUserInfo is true exactly in the cases where a user name was found.
    EXPECT_EQ(parts.HasUserInfo, !c.UserName.empty()) << c.Typed;
  }
}

// ---------------------------------------------------------------------------
// Save

// Read from the same clock the store stamps with: time() may run a tick behind
// it and name the second before.
std::string UtcNowStamp() {
  // Formats the current time as a UTC stamp in compact form, such as 20240115T093000Z. Stamps of
  // this fixed width sort as strings in time order, and the EXPECT_GE and EXPECT_LE checks depend
  // on that.
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  // The format produces 16 characters plus the terminating NUL, well within the 32-byte buffer.
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

TEST_F(CalendarOnWire, NewItemIsStoredUnderItsUidWithoutReplacingAnything) {
  // The empty load sets up the collection URL and counts as request 0, so the PUT below is request
  // 1.
  LoadEvents("");
  TCDEvent* event = Calendar.AddEvent();
  // The UID is set by hand so that the resource name in the PUT line is known: the UID followed by
  // ".ics".
  event->FUID = "20240115T093000Z123456";
  Server.Add(TScriptedServer::Reply("201 Created", {"ETag: \"v1\""}));
  const std::string before = UtcNowStamp();
  event->Save();
  const std::string after = UtcNowStamp();

  const auto put = Server.Requests().at(1);
  EXPECT_EQ(put.RequestLine, "PUT /cal/20240115T093000Z123456.ics HTTP/1.1");
  EXPECT_EQ(put.Header("Content-Type"), "text/calendar");
  // If-None-Match "*" makes the PUT fail instead of overwriting an existing resource that has the
  // same name.
  EXPECT_EQ(put.Header("If-None-Match"), "*");
  EXPECT_FALSE(put.HasHeader("If-Match"));
  EXPECT_FALSE(put.HasHeader("Depth"));
  EXPECT_EQ(put.Body, event->GetText());
  // The template's SEQUENCE:0 is raised to 1 on the first store.
  EXPECT_EQ(LinesStarting(put.Body, "SEQUENCE"), std::vector<std::string>{"SEQUENCE:1"});
  const auto stamps = LinesStarting(put.Body, "DTSTAMP");
  ASSERT_EQ(stamps.size(), 1u);
  // DTSTAMP is written during Save, so it falls between the stamps taken just before and just
  // after.
  EXPECT_GE(stamps[0], "DTSTAMP:" + before);
  EXPECT_LE(stamps[0], "DTSTAMP:" + after);
  // After the store, FHref holds the full URL and FETag holds the tag from the 201 reply.
  EXPECT_EQ(event->FHref, Server.URL("/cal/20240115T093000Z123456.ics"));
  EXPECT_EQ(event->FETag, "\"v1\"");

  // The second store goes to the same resource, guarded by the new tag.
  Server.Add(TScriptedServer::Reply("204 No Content", {"ETag: \"v2\""}));
  event->Save();
  const auto second = Server.Requests().at(2);
  EXPECT_EQ(second.RequestLine, "PUT /cal/20240115T093000Z123456.ics HTTP/1.1");
  // Once the item is stored, later stores use If-Match with the latest tag instead of
  // If-None-Match, and SEQUENCE rises again.
  EXPECT_EQ(second.Header("If-Match"), "\"v1\"");
  EXPECT_FALSE(second.HasHeader("If-None-Match"));
  EXPECT_EQ(LinesStarting(second.Body, "SEQUENCE"), std::vector<std::string>{"SEQUENCE:2"});
  EXPECT_EQ(event->FETag, "\"v2\"");
}

TEST_F(CalendarOnWire, LargestSequenceIsNotRaisedPastItsRange) {
  // 2147483647 is the largest 32-bit signed value. Save leaves it unchanged instead of wrapping
  // around.
  LoadEvents(Response("/cal/a.ics", Data(EventText("a", {"SEQUENCE:2147483647"}))));
  TCDEvent* event = Calendar.GetEvent(0);
  Server.Add(TScriptedServer::Reply("204 No Content", {"ETag: \"e2\""}));
  event->Save();
  EXPECT_EQ(LinesStarting(Server.Requests().at(1).Body, "SEQUENCE"),
            std::vector<std::string>{"SEQUENCE:2147483647"});
}

TEST_F(CalendarOnWire, LoadedItemIsStoredOverItsVersionOnly) {
  // The loaded text has a top-level DTSTAMP and LAST-MODIFIED, plus a VALARM with its own DTSTAMP.
  LoadEvents(Response(
      "/cal/abc.ics",
      ETag("\"e1\"") +
          Data(EventText("a", {"SEQUENCE:4", "DTSTAMP:20200101T000000Z",
                               "LAST-MODIFIED:20200101T000000Z", "BEGIN:VALARM", "ACTION:DISPLAY",
                               "DTSTAMP:20200101T000000Z", "TRIGGER:-PT15M", "END:VALARM"}))));
  TCDEvent* event = Calendar.GetEvent(0);
  Server.Add(TScriptedServer::Reply("204 No Content", {"ETag: \"e2\""}));
  event->Save();
  const auto put = Server.Requests().at(1);
  EXPECT_EQ(put.RequestLine, "PUT /cal/abc.ics HTTP/1.1");
  EXPECT_EQ(put.Header("If-Match"), "\"e1\"");
  EXPECT_FALSE(put.HasHeader("If-None-Match"));
  // The loaded SEQUENCE:4 goes out as 5.
  EXPECT_EQ(LinesStarting(put.Body, "SEQUENCE"), std::vector<std::string>{"SEQUENCE:5"});
  // LAST-MODIFIED is left out of the stored text.
  EXPECT_TRUE(LinesStarting(put.Body, "LAST-MODIFIED").empty());
  const auto stamps = LinesStarting(put.Body, "DTSTAMP");
  ASSERT_EQ(stamps.size(), 2u);
  // The event's own DTSTAMP is renewed, while the one inside the reminder is kept.
  EXPECT_NE(stamps[0], "DTSTAMP:20200101T000000Z");
  EXPECT_EQ(stamps[1], "DTSTAMP:20200101T000000Z");  // the reminder's own
  // The href becomes the absolute URL even though the item loaded with a path only.
  EXPECT_EQ(event->FHref, Server.URL("/cal/abc.ics"));
}

// Text outside ASCII, beyond the 16-bit range too, goes back byte for byte.
TEST_F(CalendarOnWire, TextOutsideAsciiIsStoredAsLoaded) {
  const std::string line = "LOCATION:K\xC3\xB6ln \xF0\x9F\x98\x80";
  LoadEvents(Response("/cal/a.ics", Data(EventText("a", {line}))));
  // FLocation is UTF-16, so the character beyond the 16-bit range is held as a surrogate pair and
  // must turn back into the same four UTF-8 bytes on store.
  EXPECT_EQ(Calendar.GetEvent(0)->FLocation, u"K\u00F6ln \U0001F600");
  Server.Add(TScriptedServer::Reply("204 No Content", {"ETag: \"2\""}));
  Calendar.GetEvent(0)->Save();
  EXPECT_EQ(LinesStarting(Server.Requests().at(1).Body, "LOCATION"),
            std::vector<std::string>{line});
}

// A server that rewrites what it stores sends no strong tag with the PUT reply
// (RFC 4791 5.3.4): the item takes the text and tag a GET gives.
TEST_F(CalendarOnWire, StoreWithoutStrongTagTakesTheServersCopy) {
  // The loop runs two rounds: a reply with no ETag at all, then one with a weak tag. Both must
  // lead to a GET.
  for (const std::string& tagLine : {std::string(), std::string("ETag: W/\"weak\"")}) {
    LoadEvents(Response("/cal/a.ics", ETag("\"e1\"") + Data(EventText("a"))));
    const size_t before = Server.Requests().size();
    TCDEvent* event = Calendar.GetEvent(0);
    event->SetLocation(u"Room 4");
    const std::string rewritten = EventText("a", {"LOCATION:Room 4", "X-REWRITTEN:yes"});
    Server.Add(TScriptedServer::Reply(
        "204 No Content", tagLine.empty() ? std::vector<std::string>{} : std::vector{tagLine}));
    Server.Add(TScriptedServer::Reply("200 OK", {"ETag: \"rewritten\""}, rewritten));
    event->Save();
    // The GET directly follows the PUT and is sent without If-Match.
    const auto get = Server.Requests().at(before + 1);
    EXPECT_EQ(get.RequestLine, "GET /cal/a.ics HTTP/1.1") << tagLine;
    EXPECT_FALSE(get.HasHeader("If-Match"));
    EXPECT_EQ(event->FETag, "\"rewritten\"");
    // The stored text and the current text both become the server's rewritten copy, so its added
    // property survives.
    EXPECT_EQ(event->StoredText(), rewritten);
    EXPECT_EQ(event->GetText(), rewritten);
    EXPECT_EQ(event->FLocation, u"Room 4");
    // The sequence is read from the fetched copy, not from the text that was sent.
    EXPECT_EQ(event->FSequence, 0);  // as the server holds it
  }
}

// Every failed try leaves the item as the user left it, so that the stored
// change raises SEQUENCE by one however many tries failed before it.
TEST_F(CalendarOnWire, FailedStoresLeaveTheEditForAnotherTry) {
  LoadEvents(Response("/cal/a.ics", ETag("\"e1\"") + Data(EventText("a", {"SEQUENCE:4"}))));
  TCDEvent* event = Calendar.GetEvent(0);
  event->SetSummary(u"Changed here");
  const std::string edit = event->GetText();
  Server.Add(TScriptedServer::Reply("503 Service Unavailable"));
  Server.Add(TScriptedServer::Reply("403 Forbidden"));
  // The two queued failures are consumed one per Save in this loop.
  for (const char* status : {"HTTP/1.1 503 Service Unavailable", "HTTP/1.1 403 Forbidden"}) {
    EXPECT_EQ(MessageOf([&] { event->Save(); }), status);
    // After each failure, text, sequence, href and tag are unchanged, so a later try does not
    // raise SEQUENCE a second time.
    EXPECT_EQ(event->GetText(), edit);
    EXPECT_EQ(event->FSequence, 4);
    EXPECT_EQ(event->FHref, "/cal/a.ics");
    EXPECT_EQ(event->FETag, "\"e1\"");
  }
  Server.Add(TScriptedServer::Reply("204 No Content", {"ETag: \"e2\""}));
  event->Save();
  const auto put = Server.Requests().back();
  EXPECT_EQ(put.Header("If-Match"), "\"e1\"");
  // SEQUENCE goes from 4 to 5 despite the two failed tries.
  EXPECT_EQ(LinesStarting(put.Body, "SEQUENCE"), std::vector<std::string>{"SEQUENCE:5"});
  EXPECT_EQ(LinesStarting(put.Body, "SUMMARY"), std::vector<std::string>{"SUMMARY:Changed here"});
  // After a successful store, StoredText is exactly the body that was sent.
  EXPECT_EQ(event->StoredText(), put.Body);
  EXPECT_EQ(event->FSequence, 5);
}

TEST_F(CalendarOnWire, RevertReturnsToTheStoredVersion) {
  LoadEvents(Response("/cal/a.ics", ETag("\"e1\"") + Data(EventText("a", {"SEQUENCE:4"}))));
  TCDEvent* event = Calendar.GetEvent(0);
  const std::string loaded = event->GetText();
  event->SetSummary(u"Given up");
  event->AddReminder({5, 0, 0});
  Server.Add(TScriptedServer::Reply("503 Service Unavailable"));
  // A 503 reaches the caller as EIdHTTPProtocolException.
  EXPECT_THROW(event->Save(), EIdHTTPProtocolException);
  // Revert discards the summary change and the added reminder, returning text, fields and sequence
  // to the stored version.
  event->Revert();
  EXPECT_EQ(event->GetText(), loaded);
  EXPECT_EQ(event->FSummary, u"Meeting a");
  EXPECT_EQ(event->ReminderCount(), 0);
  EXPECT_EQ(event->FSequence, 4);
}

// A change of LOCATION there and of SUMMARY here: the merge of both is stored
// over the server's version, with SEQUENCE one above the server's.
TEST_F(CalendarOnWire, ChangeMadeElsewhereIsMergedWithTheEdit) {
  // The flow is a PUT guarded by e1 that gets 412, a GET of the server's copy tagged e2, and a
  // merged PUT guarded by e2 that succeeds with e3.
  LoadEvents(Response("/cal/a.ics", ETag("\"e1\"") + Data(Loaded)));
  TCDEvent* event = Calendar.GetEvent(0);
  event->SetSummary(u"Mine");
  Server.Add(TScriptedServer::Reply("412 Precondition Failed"));
  Server.Add(TScriptedServer::Reply("200 OK", {"ETag: \"e2\""}, ServerMoved));
  Server.Add(TScriptedServer::Reply("204 No Content", {"ETag: \"e3\""}));
  event->Save();
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].Header("If-Match"), "\"e1\"");
  EXPECT_EQ(requests[2].RequestLine, "GET /cal/a.ics HTTP/1.1");
  const auto& merged = requests[3];
  EXPECT_EQ(merged.RequestLine, "PUT /cal/a.ics HTTP/1.1");
  EXPECT_EQ(merged.Header("If-Match"), "\"e2\"");
  EXPECT_EQ(LinesStarting(merged.Body, "SUMMARY"), std::vector<std::string>{"SUMMARY:Mine"});
  EXPECT_EQ(LinesStarting(merged.Body, "LOCATION"), std::vector<std::string>{"LOCATION:Room 2"});
  // The server's SEQUENCE:5 plus one gives 6; the loaded value of 4 plays no part.
  EXPECT_EQ(LinesStarting(merged.Body, "SEQUENCE"), std::vector<std::string>{"SEQUENCE:6"});
  EXPECT_EQ(event->GetText(), merged.Body);
  EXPECT_EQ(event->StoredText(), merged.Body);
  EXPECT_EQ(event->FLocation, u"Room 2");
  EXPECT_EQ(event->FSummary, u"Mine");
  EXPECT_EQ(event->FSequence, 6);
  EXPECT_EQ(event->FETag, "\"e3\"");
  EXPECT_EQ(event->FHref, Server.URL("/cal/a.ics"));
}

// The same property changed on both sides: the conflict names the server's
// text; the item keeps the edit and takes the server's version as its stored
// one. The next Save merges again and, still overlapping, stores nothing;
// "Keep mine" stores the edit's side of the overlap, still guarded.
TEST_F(CalendarOnWire, OverlappingChangeRaisesTheConflict) {
  LoadEvents(Response("/cal/a.ics", ETag("\"e1\"") + Data(Loaded)));
  TCDEvent* event = Calendar.GetEvent(0);
  event->SetSummary(u"Mine");
  const std::string edit = event->GetText();
  Server.Add(TScriptedServer::Reply("412 Precondition Failed", {}, "changed"));
  Server.Add(TScriptedServer::Reply("200 OK", {"ETag: \"e2\""}, ServerRenamed()));
  try {
    event->Save();
    FAIL() << "no conflict";
  } catch (const ECalDAVConflict& conflict) {
    // The conflict carries the status code, the status line as what(), the reply body "changed" as
    // ErrorMessage, and the server text fetched by the GET.
    EXPECT_EQ(conflict.ErrorCode(), 412);
    EXPECT_STREQ(conflict.what(), "HTTP/1.1 412 Precondition Failed");
    EXPECT_EQ(conflict.ErrorMessage(), "changed");
    EXPECT_EQ(conflict.ServerText(), ServerRenamed());
  }
  EXPECT_EQ(event->GetText(), edit);
  EXPECT_EQ(event->FSummary, u"Mine");
  EXPECT_EQ(event->FSequence, 4);
  // The tag and stored text now come from the server, so the next store is guarded by e2. The edit
  // and its sequence stay as they were.
  EXPECT_EQ(event->FETag, "\"e2\"");
  EXPECT_EQ(event->StoredText(), ServerRenamed());

  // The second Save merges against the stored server text, finds the same overlap and throws
  // without sending anything, so there are still 3 requests.
  EXPECT_THROW(event->Save(), ECalDAVConflict);
  EXPECT_EQ(Server.Requests().size(), 3u);
  EXPECT_EQ(event->GetText(), edit);
  Server.Add(TScriptedServer::Reply("204 No Content", {"ETag: \"e3\""}));
  // StoreKeepingMine resolves the overlap in favour of the edit. SEQUENCE is the server's 5 plus
  // one.
  Calendar.StoreKeepingMine(*event);
  const auto put = Server.Requests().back();
  EXPECT_EQ(put.Header("If-Match"), "\"e2\"");
  EXPECT_EQ(LinesStarting(put.Body, "SUMMARY"), std::vector<std::string>{"SUMMARY:Mine"});
  EXPECT_EQ(LinesStarting(put.Body, "SEQUENCE"), std::vector<std::string>{"SEQUENCE:6"});
  EXPECT_EQ(event->FETag, "\"e3\"");
}

// Deleted on the server meanwhile (a 412 whose GET finds nothing, or a 404):
// the edit stays, and the next Save stores it as a new resource.
TEST_F(CalendarOnWire, ResourceDeletedElsewhereIsStoredAgainAsANewOne) {
  for (const std::string first : {"412 Precondition Failed", "404 Not Found"}) {
    LoadEvents(Response("/cal/a.ics", ETag("\"e1\"") + Data(Loaded)));
    TCDEvent* event = Calendar.GetEvent(0);
    event->SetSummary(u"Mine");
    Server.Add(TScriptedServer::Reply(first));
    // Only the 412 case gets a follow-up 404 for the fetch of the current copy. The third
    // character tells "412" from "404".
    if (first[0] == '4' && first[2] == '2') Server.Add(TScriptedServer::Reply("404 Not Found"));
    EXPECT_THROW(event->Save(), ECalDAVGone) << first;
    // Once the resource is gone, href, tag and stored text are cleared, which makes the item new
    // again, but the edit is kept.
    EXPECT_EQ(event->FHref, "");
    EXPECT_EQ(event->FETag, "");
    EXPECT_EQ(event->StoredText(), "");
    EXPECT_EQ(event->FSummary, u"Mine");

    Server.Add(TScriptedServer::Reply("201 Created", {"ETag: \"new\""}));
    event->Save();
    const auto put = Server.Requests().back();
    // The item is stored again under its UID with If-None-Match "*". SEQUENCE is 4 plus one,
    // because the failed try raised nothing.
    EXPECT_EQ(put.RequestLine, "PUT /cal/a.ics HTTP/1.1");  // the UID is "a"
    EXPECT_EQ(put.Header("If-None-Match"), "*");
    EXPECT_EQ(LinesStarting(put.Body, "SEQUENCE"), std::vector<std::string>{"SEQUENCE:5"});
  }
}

// A server that changes the resource again before every merged store: after
// three tries the 412 stands, and the item is as the user left it.
TEST_F(CalendarOnWire, ServerThatKeepsChangingEndsTheStore) {
  LoadEvents(Response("/cal/a.ics", ETag("\"e1\"") + Data(Loaded)));
  TCDEvent* event = Calendar.GetEvent(0);
  event->SetSummary(u"Mine");
  const std::string edit = event->GetText();
  // Two rounds of a 412 followed by a fetch, then a third 412 with no fetch queued. That makes six
  // requests: REPORT, PUT, GET, PUT, GET, PUT.
  for (int round = 0; round < 2; ++round) {
    Server.Add(TScriptedServer::Reply("412 Precondition Failed"));
    Server.Add(TScriptedServer::Reply("200 OK", {"ETag: \"e2\""}, ServerMoved));
  }
  Server.Add(TScriptedServer::Reply("412 Precondition Failed"));
  EXPECT_EQ(MessageOf([&] { event->Save(); }), "HTTP/1.1 412 Precondition Failed");
  EXPECT_EQ(Server.Requests().size(), 6u);
  EXPECT_EQ(event->GetText(), edit);
  // After giving up, the tag and stored text return to the loaded version, not to e2. A single
  // overlap conflict, by contrast, keeps the server's version.
  EXPECT_EQ(event->FETag, "\"e1\"");
  EXPECT_EQ(event->StoredText(), Loaded);
}

TEST_F(CalendarOnWire, WeakOrMissingTagStoresUnconditionally) {
  LoadEvents(Response("/cal/w.ics", ETag("W/\"weak\"") + Data(EventText("w"))) +
             Response("/cal/n.ics", Data(EventText("n"))));
  // The weak-tagged and the untagged event are each stored with neither If-Match nor
  // If-None-Match.
  for (int32_t i = 0; i < 2; ++i) {
    Server.Add(TScriptedServer::Reply("204 No Content", {"ETag: \"new\""}));
    Calendar.GetEvent(i)->Save();
    const auto put = Server.Requests().back();
    EXPECT_FALSE(put.HasHeader("If-Match")) << put.RequestLine;
    EXPECT_FALSE(put.HasHeader("If-None-Match")) << put.RequestLine;
  }
}

TEST_F(CalendarOnWire, NothingIsStoredOutsideTheCollection) {
  LoadEvents("");
  TCDEvent* event = Calendar.AddEvent();
  // A UID that would leave the collection is refused before any request is sent.
  event->FUID = "../escape";
  EXPECT_THROW(event->Save(), ECalDAVError);
  event->FUID = "x";
  // An href that names the parent in encoded form is refused both by Save and by DeleteEvent, so
  // the only request is the initial REPORT.
  event->FHref = "/cal/%2e%2e";
  EXPECT_THROW(event->Save(), ECalDAVError);
  EXPECT_THROW(Calendar.DeleteEvent(0), ECalDAVError);
  EXPECT_EQ(Server.Requests().size(), 1u);
}

}  // namespace
