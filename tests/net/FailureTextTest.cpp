// Failures as a person reads them: a plain first sentence, the detail below.
#include <gtest/gtest.h>

#include <new>

#include "CalDAV.h"

using namespace CalDAV;

namespace {

// Summary is picked by status code. Details hold the status line, then the server's text with the
// escape byte written out, so "\x1b[31m" arrives as the characters \x1B followed by [31m.
TEST(FailureText, RefusalsNameWhatHappenedAndKeepTheStatusLineAndServerText) {
  const auto text = DescribeFailure(
      EIdHTTPProtocolException("HTTP/1.1 404 Not Found", 404, "No such\x1b[31m collection"));
  EXPECT_EQ(text.Summary, "The address does not point to a calendar. Check the URL.");
  EXPECT_EQ(text.Details, "HTTP/1.1 404 Not Found\nNo such\\x1B[31m collection");
  // rfind with position 0 is a prefix test: the 401 summary begins with this sentence and may go
  // on.
  EXPECT_EQ(DescribeFailure(EIdHTTPProtocolException("HTTP/1.1 401 Unauthorized", 401, {}))
                .Summary.rfind("The server did not accept the user name or password.", 0),
            0u);
}

// A store or a delete that met a change made elsewhere names the item, not the address.
TEST(FailureText, ChangesMadeElsewhereNameTheItem) {
  // A 404 raised as ECalDAVGone gets a sentence about the item, unlike the address sentence a
  // plain 404 gets above; with no body, Details is just the status line.
  const auto gone = DescribeFailure(ECalDAVGone("HTTP/1.1 404 Not Found", 404, {}));
  EXPECT_EQ(gone.Summary, "The item was deleted on the server since it was loaded.");
  EXPECT_EQ(gone.Details, "HTTP/1.1 404 Not Found");
  // Details join the status line and the second argument; the calendar text passed third does not
  // appear in them.
  const auto changed = DescribeFailure(
      ECalDAVConflict("HTTP/1.1 412 Precondition Failed", "etag mismatch", "BEGIN:VCALENDAR"));
  EXPECT_EQ(changed.Summary.rfind("The item was changed on the server since it was loaded, and "
                                  "the changes overlap.",
                                  0),
            0u);
  EXPECT_EQ(changed.Details, "HTTP/1.1 412 Precondition Failed\netag mismatch");
}

// The server's own reason, from a WebDAV error element or a plain-text body,
// makes the first sentence; the details keep the raw reply.
TEST(FailureText, TheServersOwnReasonLeads) {
  const std::string caldav = "xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\"";
  // Each case pairs a body with its expected summary. Plain text gives its first line, trimmed,
  // ending in one period. A bare reason phrase, an HTML page, a non-error element or broken XML
  // leave the code's fallback, which 401 and 404 get even with a text body.
  struct TCase {
    int32_t Code;
    std::string Body, Summary;
  } cases[] = {
      {403,
       "<?xml version=\"1.0\"?><D:error " + caldav +
           "><C:valid-calendar-data>DTEND must occur after DTSTART</C:valid-calendar-data>"
           "</D:error>",
       "The server found the calendar data not valid: DTEND must occur after DTSTART."},
      {409,
       "<D:error " + caldav +
           "><C:no-uid-conflict><D:href>/cal/a.ics</D:href>"
           "</C:no-uid-conflict></D:error>",
       "Another item on the server already has this item's UID: /cal/a.ics."},
      {403,
       "<error xmlns=\"DAV:\"><supported-calendar-component "
       "xmlns=\"urn:ietf:params:xml:ns:caldav\"/></error>",
       "This calendar does not take items of this kind (events or tasks)."},
      {507, "<D:error " + caldav + "><C:max-resource-size/></D:error>",
       "The item is larger than the server accepts."},
      {403, "<D:error xmlns:D=\"DAV:\"><D:need-privileges/></D:error>",
       "This account is not allowed to do this."},
      // A description beside the condition gives the server's words.
      {403,
       "<D:error " + caldav +
           " xmlns:X=\"urn:x\"><X:exception>Forbidden</X:exception>"
           "<C:valid-calendar-object-resource/><X:message>Recurrence rule has no end"
           "</X:message></D:error>",
       "The server found the item not valid for a calendar: Recurrence rule has no end."},
      // Unknown conditions are named as they are.
      {403, "<D:error xmlns:D=\"DAV:\" xmlns:X=\"urn:x\"><X:quota-per-day/></D:error>",
       "The server refused the request: its condition \"quota-per-day\" was not met."},
      {400, "Invalid iCalendar: line 4 has no colon\r\nmore detail",
       "The server refused the request: Invalid iCalendar: line 4 has no colon."},
      {403, "  Calendar is read-only.  ", "The server does not allow this: Calendar is read-only."},
      {500, "database locked", "The server could not carry out the request: database locked."},
      // No reason of use: the client's own sentence.
      {403, "Forbidden", "The server does not allow this for this account."},
      {403, "<html><body>Forbidden</body></html>",
       "The server does not allow this for this account."},
      {403, "<D:multistatus xmlns:D=\"DAV:\"/>",
       "The server does not allow this for this account."},
      {403, "<D:error xmlns:D=\"DAV:\"><D:unclosed></D:error>",
       "The server does not allow this for this account."},
      {401, "Bad password for anna",
       "The server did not accept the user name or password. Check them and try again."},
      {404, "Path /cal/ not found.", "The address does not point to a calendar. Check the URL."},
  };
  // The reason phrase depends only on the code and does not shape the summary; Details must keep
  // each raw body whole, CR LF included.
  for (const auto& c : cases) {
    const std::string status =
        "HTTP/1.1 " + std::to_string(c.Code) + (c.Code == 403 ? " Forbidden" : " Something");
    const auto text = DescribeFailure(EIdHTTPProtocolException(status, c.Code, c.Body));
    EXPECT_EQ(text.Summary, c.Summary) << c.Body;
    EXPECT_NE(text.Details.find(c.Body), std::string::npos) << text.Details;
  }
}

// A body starting with the gzip header is named in Details, and a 5000-byte body is cut below
// 2100. ShownText keeps whole UTF-8 characters: a limit of 3 inside the second é extends to its
// end, adding no marker when that reaches the end, while abcd at 2 becomes ab ....
TEST(FailureText, UnrequestedGzipIsNamedAndLongTextIsCut) {
  const auto gzip = DescribeFailure(
      EIdHTTPProtocolException("HTTP/1.1 500 Oops", 500, std::string("\x1f\x8b\x08\x00", 4)));
  EXPECT_NE(gzip.Details.find("gzip-compressed"), std::string::npos);
  const auto text =
      DescribeFailure(EIdHTTPProtocolException("HTTP/1.1 500 Oops", 500, std::string(5000, 'x')));
  EXPECT_LT(text.Details.size(), 2100u);
  EXPECT_EQ(ShownText("\xC3\xA9\xC3\xA9", 3), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(ShownText("ab\xC3\xA9", 3), "ab\xC3\xA9");
  EXPECT_EQ(ShownText("abcd", 2), "ab ...");
}

// Connection errors put the library's wording in Details and a sentence of the client's own,
// ending in a period, in Summary.
TEST(FailureText, LibraryWordingGoesToTheDetails) {
  for (const std::string wording :
       {"Connect timed out.", "Read timed out.", "Could not resolve host: calendar.invalid"}) {
    const auto text = DescribeFailure(EIdConnectionError(wording));
    EXPECT_EQ(text.Details, wording);
    EXPECT_EQ(text.Summary.back(), '.');
    EXPECT_NE(text.Summary, wording);
  }
  // A message with a line break splits there: the first line becomes the summary, the rest the
  // details.
  const auto own = DescribeFailure(EIdConnectionError("The reply is too large.\r\nMore."));
  EXPECT_EQ(own.Summary, "The reply is too large.");
  EXPECT_EQ(own.Details, "More.");
  const auto xml = DescribeFailure(EDOMParseError("Opening and ending tag mismatch\r\nLine: 1"));
  EXPECT_EQ(xml.Summary, "The server's reply could not be read: it is not well-formed XML.");
  // This summary keeps its index and has no closing period, unlike the others.
  EXPECT_EQ(DescribeFailure(EListError(3)).Summary, "List index out of bounds (3)");
  EXPECT_EQ(DescribeFailure(std::bad_alloc()).Summary,
            "There was not enough memory to finish. Close other programs and try again.");
}

}  // namespace
