// Failures as a person reads them: a plain first sentence, the detail below.
#include <gtest/gtest.h>

#include <new>

#include "CalDAV.h"

using namespace CalDAV;

namespace {

TEST(FailureText, RefusalsNameWhatHappenedAndKeepTheStatusLineAndServerText) {
  const auto text = DescribeFailure(
      EIdHTTPProtocolException("HTTP/1.1 404 Not Found", 404, "No such\x1b[31m collection"));
  EXPECT_EQ(text.Summary, "The address does not point to a calendar. Check the URL.");
  EXPECT_EQ(text.Details, "HTTP/1.1 404 Not Found\nNo such\\x1B[31m collection");
  EXPECT_EQ(DescribeFailure(EIdHTTPProtocolException("HTTP/1.1 401 Unauthorized", 401, {}))
                .Summary.rfind("The server did not accept the user name or password.", 0),
            0u);
}

// A store or a delete that met a change made elsewhere names the item, not the address.
TEST(FailureText, ChangesMadeElsewhereNameTheItem) {
  const auto gone = DescribeFailure(ECalDAVGone("HTTP/1.1 404 Not Found", 404, {}));
  EXPECT_EQ(gone.Summary, "The item was deleted on the server since it was loaded.");
  EXPECT_EQ(gone.Details, "HTTP/1.1 404 Not Found");
  const auto changed = DescribeFailure(
      ECalDAVConflict("HTTP/1.1 412 Precondition Failed", "etag mismatch", "BEGIN:VCALENDAR"));
  EXPECT_EQ(changed.Summary.rfind("The item was changed on the server since it was loaded, and "
                                  "the changes overlap.",
                                  0),
            0u);
  EXPECT_EQ(changed.Details, "HTTP/1.1 412 Precondition Failed\netag mismatch");
}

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

TEST(FailureText, LibraryWordingGoesToTheDetails) {
  for (const std::string wording :
       {"Connect timed out.", "Read timed out.", "Could not resolve host: calendar.invalid"}) {
    const auto text = DescribeFailure(EIdConnectionError(wording));
    EXPECT_EQ(text.Details, wording);
    EXPECT_EQ(text.Summary.back(), '.');
    EXPECT_NE(text.Summary, wording);
  }
  const auto own = DescribeFailure(EIdConnectionError("The reply is too large.\r\nMore."));
  EXPECT_EQ(own.Summary, "The reply is too large.");
  EXPECT_EQ(own.Details, "More.");
  const auto xml = DescribeFailure(EDOMParseError("Opening and ending tag mismatch\r\nLine: 1"));
  EXPECT_EQ(xml.Summary, "The server's reply could not be read: it is not well-formed XML.");
  EXPECT_EQ(DescribeFailure(EListError(3)).Summary, "List index out of bounds (3)");
  EXPECT_EQ(DescribeFailure(std::bad_alloc()).Summary,
            "There was not enough memory to finish. Close other programs and try again.");
}

}  // namespace
