/*
 * Checks how a multistatus reply becomes a list of resources. ReadMultistatus reads a whole reply,
 * while TMultistatusReader takes it in pieces through Read and then Finish, handing each finished
 * resource to a callback. Each resource is judged by its Href, ETag, LastModified, CalendarData
 * and Problem. An unreadable resource keeps its place with a Problem text, while a reply that is
 * not a DAV multistatus throws EDOMParseError.
 */
#include "Multistatus.h"

#include <gtest/gtest.h>

#include <chrono>

#include "Dates.h"
#include "MultistatusReplies.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

const std::string Event1 =
    "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
const std::string Event2 =
    "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:2\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

TEST(Multistatus, ReadsEveryResourceInReplyOrder) {
  const auto resources = ReadMultistatus(Multistatus(
      Response("/cal/a.ics",
               ETag("\"e1\"") +
                   "\n"
                   "<D:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</D:getlastmodified>\n" +
                   Data(Event1)) +
      Response("/cal/b.ics", Data(Event2))));
  ASSERT_EQ(resources.size(), 2u);
  EXPECT_EQ(resources[0].Href, "/cal/a.ics");
  EXPECT_EQ(resources[0].ETag, "\"e1\"");
  EXPECT_DOUBLE_EQ(resources[0].LastModified, At(1994, 11, 6, 8, 49, 37));
  // AsParsed is needed because the parser turns each CRLF of element text into LF, as the UTF-8
  // test below spells out.
  EXPECT_EQ(resources[0].CalendarData, AsParsed(Event1));
  EXPECT_EQ(resources[0].Problem, "");
  EXPECT_EQ(resources[1].Href, "/cal/b.ics");
  // The second response has no getetag or getlastmodified, so it reads as an empty ETag and a
  // LastModified of 0.
  EXPECT_EQ(resources[1].ETag, "");
  EXPECT_EQ(resources[1].LastModified, 0);
  EXPECT_EQ(resources[1].CalendarData, AsParsed(Event2));
}

// Default namespaces, a lower-case "dav:" and CDATA read like the prefixed
// form; a CR written as a character reference survives.
TEST(Multistatus, NamespaceSpellingsAndTextFormsReadAlike) {
  // The three replies are a default DAV namespace; a lower-case "dav:" with an upper-case CalDAV
  // URN and CDATA text; and the usual prefixed form with each CR written as &#13;.
  const std::vector<std::string> replies = {
      "<multistatus xmlns=\"DAV:\"><response><href>/c/a.ics</href><propstat><prop>"
      "<calendar-data xmlns=\"urn:ietf:params:xml:ns:caldav\">" +
          Event1 + "</calendar-data></prop></propstat></response></multistatus>",
      "<x:multistatus xmlns:x=\"dav:\" xmlns:C=\"URN:IETF:PARAMS:XML:NS:CALDAV\"><x:response>"
      "<x:href>/c/a.ics</x:href><x:propstat><x:prop><C:calendar-data><![CDATA[" +
          Event1 + "]]></C:calendar-data></x:prop></x:propstat></x:response></x:multistatus>",
      Multistatus("<D:response><D:href>/c/a.ics</D:href><D:propstat><D:prop><C:calendar-data>"
                  "BEGIN:VCALENDAR&#13;\nBEGIN:VEVENT&#13;\nUID:1&#13;\nEND:VEVENT&#13;\n"
                  "END:VCALENDAR&#13;\n</C:calendar-data></D:prop></D:propstat></D:response>")};
  for (const auto& reply : replies) {
    const auto resources = ReadMultistatus(reply);
    ASSERT_EQ(resources.size(), 1u) << reply;
    EXPECT_EQ(resources[0].Href, "/c/a.ics");
    // XML line-end handling folds a literal CR LF to LF, but a CR given as &#13; is kept, so that
    // reply yields Event1 byte for byte.
    EXPECT_EQ(resources[0].CalendarData,
              reply.find("&#13;") == std::string::npos ? AsParsed(Event1) : Event1)
        << reply;
  }
}

// Each response misses in its own way: a propstat in another namespace, one spelled Propstat
// (names match by case), and one with only a status. None yields a resource, not even one with a
// Problem.
TEST(Multistatus, ResourceWithoutPropstatInDavMakesNothing) {
  const auto resources = ReadMultistatus(Multistatus(
      "<D:response><D:href>/c/1</D:href><X:propstat xmlns:X=\"other:\"><D:prop>" + Data(Event1) +
      "</D:prop></X:propstat></D:response>"
      "<D:response><D:href>/c/2</D:href><D:Propstat><D:prop>" +
      Data(Event1) +
      "</D:prop></D:Propstat></D:response>"
      "<D:response><D:href>/c/3</D:href><D:status>HTTP/1.1 404 Not Found</D:status></D:response>"));
  EXPECT_TRUE(resources.empty());
}

TEST(Multistatus, WhiteSpaceAroundHrefTagAndDateIsDropped) {
  const auto resources = ReadMultistatus(Multistatus(
      Response("\n      /c/a.ics\n    ",
               ETag("\n \"7\" \n") +
                   "<D:getlastmodified>\n  Sun, 06 Nov 1994 08:49:37 GMT\n</D:getlastmodified>" +
                   Data(Event1))));
  ASSERT_EQ(resources.size(), 1u);
  EXPECT_EQ(resources[0].Href, "/c/a.ics");
  EXPECT_EQ(resources[0].ETag, "\"7\"");
  EXPECT_DOUBLE_EQ(resources[0].LastModified, At(1994, 11, 6, 8, 49, 37));
}

// Markup characters in the text arrive escaped and read back as themselves.
TEST(Multistatus, EscapedTextReadsBackAsWritten) {
  const std::string text =
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:Tom & Jerry <3 >_<\r\nEND:VEVENT\r\n"
      "END:VCALENDAR\r\n";
  const auto resources = ReadMultistatus(Multistatus(Response({"/c/a&b.ics", text, "\"<7>\""})));
  ASSERT_EQ(resources.size(), 1u);
  EXPECT_EQ(resources[0].Href, "/c/a&b.ics");
  EXPECT_EQ(resources[0].ETag, "\"<7>\"");
  EXPECT_EQ(resources[0].CalendarData, AsParsed(text));
}

TEST(Multistatus, ResourceWithoutHrefHasAnEmptyHref) {
  const auto resources = ReadMultistatus(Multistatus(
      "<D:response><D:propstat><D:prop>" + Data(Event1) + "</D:prop></D:propstat></D:response>"));
  ASSERT_EQ(resources.size(), 1u);
  EXPECT_EQ(resources[0].Href, "");
  EXPECT_EQ(resources[0].CalendarData, AsParsed(Event1));
}

// RFC 4918 gives propstat elements no order: a first propstat that reports
// missing properties does not hide the data of a later one.
TEST(Multistatus, CalendarDataComesFromThePropstatWithStatus200) {
  // The first propstat is 404 and holds an empty calendar-data. Taking it would give no data and a
  // Problem, so data and ETag must both come from the 200 one.
  const auto resources = ReadMultistatus(
      Multistatus("<D:response><D:href>/c/a.ics</D:href>"
                  "<D:propstat><D:prop><D:getlastmodified/><C:calendar-data/></D:prop>"
                  "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>"
                  "<D:propstat><D:prop><D:getetag>\"7\"</D:getetag>" +
                  Data(Event1) +
                  "</D:prop>"
                  "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>"));
  ASSERT_EQ(resources.size(), 1u);
  EXPECT_EQ(resources[0].CalendarData, AsParsed(Event1));
  EXPECT_EQ(resources[0].ETag, "\"7\"");
  EXPECT_EQ(resources[0].Problem, "");
}

// One unreadable resource is reported and the ones after it are still read.
TEST(Multistatus, UnreadableResourceGetsAProblemAndTheOthersAreRead) {
  // The cases are an element inside the data, no calendar-data, an empty calendar-data (treated as
  // missing, not as empty text), and a good resource that must still be read after three failures.
  const auto resources = ReadMultistatus(Multistatus(
      Response("/c/child.ics",
               "<C:calendar-data>BEGIN:VCALENDAR<D:x/>END:VCALENDAR</C:calendar-data>") +
      Response("/c/none.ics", "<D:getetag>\"1\"</D:getetag>") +
      Response("/c/empty.ics", "<C:calendar-data/>") + Response("/c/ok.ics", Data(Event2))));
  ASSERT_EQ(resources.size(), 4u);
  EXPECT_EQ(resources[0].Href, "/c/child.ics");
  EXPECT_EQ(resources[0].Problem, "Element does not contain a single text node");
  EXPECT_EQ(resources[1].Problem, "The resource has no calendar data");
  EXPECT_EQ(resources[2].Problem, "The resource has no calendar data");
  EXPECT_EQ(resources[3].Problem, "");
  EXPECT_EQ(resources[3].CalendarData, AsParsed(Event2));
}

TEST(Multistatus, MultistatusWithoutResourcesGivesNothing) {
  EXPECT_TRUE(ReadMultistatus("<D:multistatus xmlns:D=\"DAV:\"/>").empty());
  EXPECT_TRUE(ReadMultistatus(Multistatus("")).empty());
}

struct TParseFailureCase {
  std::string reply;
  std::string message;
};

// White space only, an HTML page and a multistatus in another namespace all throw, so none of them
// passes for an empty listing.
TEST(Multistatus, EmptyReplyOrAnotherDocumentIsNoListing) {
  for (const std::string reply :
       {"", " \r\n", "<html><body>Log in</body></html>", "<multistatus xmlns=\"urn:other\"/>"})
    EXPECT_THROW(ReadMultistatus(reply), EDOMParseError) << reply;
}

// libxml2 caps a text node at 10 MB; calendar data past that is read whole,
// as text or as CDATA, without lifting the parser's limits.
TEST(Multistatus, CalendarDataOverTenMegabytesIsReadWhole) {
  // 11 << 20 gives 11,534,336 fill bytes, more than 10 MB whichever way it is counted.
  const std::string big = "BEGIN:VCALENDAR\r\nX-FILL:" + std::string(11 << 20, 'x') + "\r\n";
  const auto resources = ReadMultistatus(Multistatus(
      Response("/c/big.ics", Data(big)) +
      Response("/c/cdata.ics", "<C:calendar-data><![CDATA[" + big + "]]></C:calendar-data>") +
      Response("/c/small.ics", Data("BEGIN:VCALENDAR\r\n"))));
  ASSERT_EQ(resources.size(), 3u);
  for (const auto& resource : resources) EXPECT_EQ(resource.Problem, "") << resource.Href;
  EXPECT_EQ(resources[0].CalendarData, AsParsed(big));
  EXPECT_EQ(resources[1].CalendarData, AsParsed(big));
}

// A byte that is not UTF-8 makes its own resource unreadable, not the reply.
TEST(Multistatus, BytesThatAreNotUtf8SpoilOnlyTheirResource) {
  // These are four kinds of invalid UTF-8: a byte that never occurs, an overlong form, an encoded
  // surrogate and a cut-short sequence. Each is placed in the first resource's data and in the
  // second one's href.
  for (const std::string bad : {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82"}) {
    const auto resources = ReadMultistatus(
        Multistatus(Response("/c/a.ics", Data("BEGIN:VCALENDAR\r\nX-A:" + bad + "\r\n")) +
                    Response("/c/b" + bad + ".ics", Data("BEGIN:VCALENDAR\r\n")) +
                    Response("/c/ok.ics", Data("BEGIN:VCALENDAR\r\nX-OK:\xC3\xA9\r\n"))));
    ASSERT_EQ(resources.size(), 3u);
    EXPECT_EQ(resources[0].Problem, "The resource's text is not valid UTF-8");
    EXPECT_EQ(resources[1].Problem, "The resource's text is not valid UTF-8");
    EXPECT_EQ(resources[2].Problem, "");
    EXPECT_EQ(resources[2].CalendarData, "BEGIN:VCALENDAR\nX-OK:\xC3\xA9\n");
  }
}

// Names each parameter in test output by the first 20 characters of its expected message.
void PrintTo(const TParseFailureCase& c, std::ostream* out) {
  *out << c.message.substr(0, 20);
}

class MultistatusParseFailure : public testing::TestWithParam<TParseFailureCase> {};

// The message is the reason, CRLF, "Line: " with the number, CRLF, then that line cut to 40
// characters. The first case stops at "</h" after 40, while "<x:response/>" is shorter and shown
// whole.
TEST_P(MultistatusParseFailure, NamesReasonLineAndItsStart) {
  try {
    ReadMultistatus(GetParam().reply);
    FAIL() << "no failure";
  } catch (const EDOMParseError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, MultistatusParseFailure,
    testing::Values(
        TParseFailureCase{"<html><body><h1>Internal Server Error</h1></html>",
                          "Opening and ending tag mismatch: body line 1 and html\r\nLine: 1\r\n"
                          "<html><body><h1>Internal Server Error</h"},
        TParseFailureCase{"<?xml version=\"1.0\"?>\r\n<D:multistatus xmlns:D=\"DAV:\">\r\n"
                          "  <D:response><D:href>/cal/a&b.ics</D:href></D:response>\r\n"
                          "</D:multistatus>",
                          "EntityRef: expecting ';'\r\nLine: 3\r\n"
                          "  <D:response><D:href>/cal/a&b.ics</D:hr"},
        TParseFailureCase{"<multistatus>\n<x:response/>\n</multistatus>",
                          "Namespace prefix x on response is not defined\r\nLine: 2\r\n"
                          "<x:response/>"}));

// What reading a reply handed over in pieces cut at `cuts` gives: its
// resources, or its failure.
std::string Outcome(const std::string& reply, const std::vector<size_t>& cuts) {
  // Each delivered resource becomes one line of its fields joined by |. A failure is appended
  // after the resources already passed on, so the outcome records both what was delivered and
  // where reading stopped.
  std::string outcome;
  try {
    TMultistatusReader reader([&outcome](TMultistatusResource& r) {
      outcome += r.Href + "|" + r.ETag + "|" + std::to_string(r.LastModified) + "|" +
                 r.CalendarData + "|" + r.Problem + "\n";
    });
    size_t from = 0;
    for (const size_t cut : cuts) {
      reader.Read(reply.data() + from, cut - from);
      from = cut;
    }
    // This reads the rest after the last cut, which is empty when the cut is at the end. Finish
    // then says no bytes follow, which is when a truncated reply must fail.
    reader.Read(reply.data() + from, reply.size() - from);
    reader.Finish();
  } catch (const EDOMParseError& e) {
    outcome += std::string("failure: ") + e.what();
  }
  return outcome;
}

// A reply is read while it arrives: wherever the pieces end, it reads as it
// does whole, failures included.
TEST(Multistatus, ReplyInPiecesCutAnywhereReadsAsWhole) {
  // é takes two bytes and the emoji four, so some cuts fall inside a character.
  const std::string text = "BEGIN:VCALENDAR\r\nSUMMARY:Caf\xC3\xA9 \xF0\x9F\x98\x80\r\n";
  const std::string listing =
      Multistatus(Response({"/c/a.ics", text, "\"1\"", "Sun, 06 Nov 1994 08:49:37 GMT"}) +
                  Response({"/c/b.ics", text}));
  // The CDATA ends in an extra ], so cuts fall among the brackets of ]]>. The later cases are the
  // listing cut in half, an undeclared prefix, and three documents that fail.
  const std::vector<std::string> replies = {
      listing,
      Multistatus(
          Response("/c/cdata.ics", "<C:calendar-data><![CDATA[" + text + "]]]></C:calendar-data>")),
      Multistatus(Response("/c/bad.ics", Data("X-A:\xE2\x82\r\n")) +
                  Response("/c/child.ics", "<C:calendar-data>a<D:x/>b</C:calendar-data>") +
                  Response("/c/ok.ics", Data(text))),
      listing.substr(0, listing.size() / 2),
      // The parser reads on after an undefined prefix; the reply fails all the same.
      std::string(listing).insert(listing.find("<D:response>"), "<x:odd/>"),
      "<html><body><h1>Internal Server Error</h1></html>",
      "<?xml version=\"1.0\"?>\r\n<D:multistatus xmlns:D=\"DAV:\">\r\n"
      "  <D:response><D:href>/cal/a&b.ics</D:href></D:response>\r\n</D:multistatus>",
      "<html><body>Log in</body></html>"};
  for (const auto& reply : replies) {
    const std::string whole = Outcome(reply, {});
    std::vector<size_t> everyByte;
    // Every single cut from 0 to the full length is tried, then one run cut between every pair of
    // bytes, so Read sees one byte at a time.
    for (size_t cut = 0; cut <= reply.size(); ++cut) {
      EXPECT_EQ(Outcome(reply, {cut}), whole) << "cut at " << cut << " of\n" << reply;
      if (cut > 0 && cut < reply.size()) everyByte.push_back(cut);
    }
    EXPECT_EQ(Outcome(reply, everyByte), whole) << reply;
  }
}

// Neither an external entity nor a DTD is loaded, and internal entities do not
// multiply without bound.
TEST(Multistatus, EntitiesAreNeitherLoadedNorMultiplied) {
  // The resource is still listed, but with no text and a Problem, so the external entity's target
  // never reaches the data.
  const std::string prefixed =
      Multistatus(Response("/c/a.ics", "<C:calendar-data>&x;</C:calendar-data>"));
  const auto resources =
      ReadMultistatus("<!DOCTYPE D:multistatus [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>" +
                      prefixed.substr(prefixed.find("<D:multistatus")));
  ASSERT_EQ(resources.size(), 1u);
  EXPECT_EQ(resources[0].CalendarData, "");
  EXPECT_NE(resources[0].Problem, "");

  // There are ten levels, each holding ten of the level below, so &l10; would expand to 10^10
  // copies of "ha", 20,000,000,000 bytes. It must fail, and fast.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY l0 \"ha\">";
  for (int i = 1; i <= 10; ++i)
    laughs += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
      std::string ten;
      for (int k = 0; k < 10; ++k) ten += "&l" + std::to_string(i - 1) + ";";
      return ten;
    }() + "\">";
  laughs += "]><m>&l10;</m>";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(ReadMultistatus(laughs), EDOMParseError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
