// Replies built to cost the client memory or to be read wrongly: a resource
// too large to describe, bodies that are only shown, a search reply without
// end, encodings the parser must decide, and markup that hides markers.
#include <gtest/gtest.h>

#include "CalDAV.h"
#include "Gzip.h"
#include "ICalendarText.h"
#include "MessageOf.h"
#include "MultistatusReplies.h"
#include "PropfindReplies.h"
#include "ScriptedServer.h"
#include "WebDAV.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

std::string EventText(const std::string& uid) {
  return Text(Wrapped("VEVENT", {"UID:" + uid, "SUMMARY:Meeting", "DTSTART:20240115T093000Z"}));
}

void LogIn(TCDCalendar& calendar, const std::string& url) {
  calendar.SetURL(url);
  calendar.SetUserName("anna");
  calendar.SetPassword("secret");
}

std::string Repeated(const std::string& part, size_t count) {
  std::string all;
  all.reserve(part.size() * count);
  for (size_t i = 0; i < count; ++i) all += part;
  return all;
}

class ReplyBudget : public testing::Test {
 protected:
  ReplyBudget() { LogIn(Calendar, Server.URL("/cal/")); }
  std::vector<std::string> ProblemHrefs() const {
    std::vector<std::string> hrefs;
    for (const auto& problem : Calendar.LoadProblems()) hrefs.push_back(problem.Href);
    return hrefs;
  }
  TScriptedServer Server;
  TCDCalendar Calendar;
};

// A response beyond the budget of nodes or of text is a load problem of its
// own, named by its href; the responses around it load.
TEST_F(ReplyBudget, ResponseTooLargeToDescribeIsAProblemOfItsOwn) {
  const std::string manyNodes =
      "<X:pad xmlns:X=\"urn:x\">" + Repeated("<X:e/>", 20000) + "</X:pad>";
  const std::string muchText = "<X:pad xmlns:X=\"urn:x\">" + std::string(3 << 20, 't') + "</X:pad>";
  const std::string deepText = "<X:a xmlns:X=\"urn:x\">" +
                               Repeated("<X:b>" + std::string(1000, 'u') + "</X:b>", 2000) +
                               "</X:a>";
  Server.Add(TScriptedServer::Reply(
      "207 Multi-Status", {},
      Multistatus(Response("/cal/a.ics", Data(EventText("a"))) +
                  Response("/cal/nodes.ics", manyNodes + Data(EventText("n"))) +
                  Response("/cal/text.ics", Data(EventText("t")) + muchText) +
                  Response("/cal/deep.ics", deepText + Data(EventText("d"))) +
                  Response("/cal/b.ics", Data(EventText("b"))))));
  Calendar.LoadEvents();
  ASSERT_EQ(Calendar.EventCount(), 2);
  EXPECT_EQ(Calendar.GetEvent(1)->FUID, "b");
  EXPECT_EQ(ProblemHrefs(),
            (std::vector<std::string>{"/cal/nodes.ics", "/cal/text.ics", "/cal/deep.ics"}));
  EXPECT_NE(Calendar.LoadProblems()[0].Reason.find("too large"), std::string::npos);
}

// Comments and processing instructions mean nothing to a reply, wherever they
// stand: one inside calendar data leaves its text whole, and one holding a
// CDATA opener starts no section.
TEST_F(ReplyBudget, CommentsAndInstructionsAreLeftOut) {
  const std::string text = EventText("a");
  const size_t half = text.size() / 2;
  const std::string data = "<C:calendar-data>" + XmlEscaped(text.substr(0, half)) +
                           "<!-- a note -->" + XmlEscaped(text.substr(half)) + "</C:calendar-data>";
  const std::string longSection =
      "<![CDATA[" + EventText("b") + "X-PAD:" + std::string(3 << 20, 'c') + "\r\n]]>";
  Server.Add(TScriptedServer::Reply(
      "207 Multi-Status", {},
      "<?xml version=\"1.0\"?>\n<!-- <![CDATA[ -->\n<?note <![CDATA[ ?>\n"
      "<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
      "<!-- <![CDATA[ --><?x <![CDATA[ ?>" +
          Response("/cal/a.ics", data) +
          Response("/cal/b.ics", "<C:calendar-data>" + longSection + "</C:calendar-data>") +
          "</D:multistatus><!-- after --><?after ?>"));
  Calendar.LoadEvents();
  EXPECT_TRUE(Calendar.LoadProblems().empty()) << Calendar.LoadProblems()[0].Reason;
  ASSERT_EQ(Calendar.EventCount(), 2);
  EXPECT_EQ(Calendar.GetEvent(0)->GetText(), Calendar.GetEvent(0)->StoredText());
  EXPECT_EQ(Calendar.GetEvent(0)->FSummary, u"Meeting");
}

// A reply in an encoding the parser knows loads as it reads, whether a byte
// order mark, the first characters or the declaration tell it.
std::string Utf16(const std::string& ascii, bool bigEndian) {
  std::string wide;
  for (const char c : ascii) {
    if (bigEndian) wide += '\0';
    wide += c;
    if (!bigEndian) wide += '\0';
  }
  return wide;
}

// ASCII in IBM037 (EBCDIC): letters, digits and the marks a reply uses.
std::string Ebcdic(const std::string& ascii) {
  static const std::string from =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 <>?=\"/:.-_\r\n@;&#";
  static const std::string to =
      "\x81\x82\x83\x84\x85\x86\x87\x88\x89\x91\x92\x93\x94\x95\x96\x97\x98\x99\xA2\xA3\xA4\xA5"
      "\xA6\xA7\xA8\xA9\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9"
      "\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\x40\x4C\x6E\x6F"
      "\x7E\x7F\x61\x7A\x4B\x60\x6D\x0D\x25\x7C\x5E\x50\x7B";
  std::string out;
  for (const char c : ascii) out += to.at(from.find(c));
  return out;
}

TEST_F(ReplyBudget, EncodingsThatTheParserDecodesLoadAsTheyRead) {
  const std::string body = Multistatus(Response("/cal/a.ics", Data(EventText("a"))));
  const std::string declared = body.substr(body.find("?>") + 2);
  const auto declaring = [&](const std::string& encoding) {
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>" + declared;
  };
  const std::vector<std::pair<std::string, std::string>> replies{
      {"UTF-16LE with a mark", "\xFF\xFE" + Utf16(declaring("UTF-16"), false)},
      {"UTF-16BE with a mark", "\xFE\xFF" + Utf16(declaring("UTF-16"), true)},
      {"UTF-16LE without a mark", Utf16(declaring("UTF-16LE"), false)},
      {"UTF-16BE without a mark", Utf16(declaring("UTF-16BE"), true)},
      {"EBCDIC", Ebcdic(declaring("IBM037"))},
      {"ISO 8859-1", declaring("ISO-8859-1")}};
  for (const auto& [name, reply] : replies) {
    Server.Add(TScriptedServer::Reply("207 Multi-Status", {}, reply));
    Calendar.LoadEvents();
    EXPECT_TRUE(Calendar.LoadProblems().empty()) << name;
    ASSERT_EQ(Calendar.EventCount(), 1) << name;
    EXPECT_EQ(Calendar.GetEvent(0)->FUID, "a") << name;
    EXPECT_EQ(Calendar.GetEvent(0)->StoredText(), EventText("a")) << name;
  }
}

// A declaration that does not end within a kilobyte is refused rather than
// guessed at; a long section in a single-byte encoding is cut as in UTF-8.
TEST_F(ReplyBudget, DeclarationWithoutEndIsRefusedAndLatinSectionsAreCut) {
  const std::string body = Multistatus(Response(
      "/cal/a.ics", "<C:calendar-data><![CDATA[" + EventText("a") +
                        "X-PAD:" + std::string(12 << 20, '\xE9') + "\r\n]]></C:calendar-data>"));
  const std::string declared = body.substr(body.find("?>") + 2);
  Server.Add(TScriptedServer::Reply(
      "207 Multi-Status", {},
      "<?xml version=\"1.0\"" + std::string(2000, ' ') + "encoding=\"UTF-16\"?>" + declared));
  EXPECT_NE(MessageOf([&] { Calendar.LoadEvents(); }).find("XML declaration does not end"),
            std::string::npos);
  Server.Add(TScriptedServer::Reply("207 Multi-Status", {},
                                    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + declared));
  Calendar.LoadEvents();
  ASSERT_EQ(Calendar.EventCount(), 1);
  EXPECT_TRUE(Calendar.LoadProblems().empty());
}

// Only as much of a failing reply's body is kept as a failure shows, whether
// it came plain or compressed.
TEST(HostileBody, FailingRepliesKeepOnlyWhatIsShown) {
  TScriptedServer server;
  TIdWebDAV client;
  const std::string body(1 << 20, 'e');
  server.Add(TScriptedServer::Reply("500 Oops", {}, body));
  server.Add(TScriptedServer::Reply("500 Oops", {"Content-Encoding: gzip"}, Gzipped(body)));
  server.Add(TScriptedServer::Reply("201 Created", {}, body));
  for (const std::string method : {"GET", "REPORT"}) {
    try {
      std::string reply;
      client.ExecuteRequest(method, server.URL("/cal/"), nullptr, &reply, {});
      ADD_FAILURE() << method;
    } catch (const EIdHTTPProtocolException& refusal) {
      EXPECT_EQ(refusal.ErrorMessage(), body.substr(0, TIdWebDAV::KeptBodyBytes)) << method;
    }
  }
  client.Put(server.URL("/cal/a.ics"), "x", "text/calendar", {});
  EXPECT_EQ(client.Response().ResponseCode, 201);
}

// Each broken reply is named for what it is: too many header lines (trailers
// count) are not a body too large, and compressed data with garbage after it
// is no unreachable server.
TEST(HostileBody, BrokenRepliesAreNamedForWhatTheyAre) {
  TScriptedServer server;
  TIdWebDAV client;
  std::string trailers;
  for (int i = 0; i < 1100; ++i)
    trailers += "X-T" + std::to_string(i) + ": " + std::string(1000, 't') + "\r\n";
  server.Add("HTTP/1.1 207 Multi-Status\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n" +
             trailers + "\r\n");
  server.Add(TScriptedServer::Reply("207 Multi-Status", {"Content-Encoding: gzip"},
                                    Gzipped("<D:multistatus xmlns:D=\"DAV:\"/>") + "garbage"));
  const std::string body = "<x/>";
  for (const char* message : {"The server sent more than 1 MB of header lines.",
                              "The server's compressed reply could not be decoded."})
    EXPECT_NE(MessageOf([&] {
                client.Report(server.URL("/cal/"), body, "application/xml");
              }).find(message),
              std::string::npos)
        << message;
}

class HostileSearch : public testing::Test {
 protected:
  HostileSearch() { LogIn(Calendar, Server.URL("/")); }
  TScriptedServer Server;
  TCDCalendar Calendar;
};

// The search reads each reply while it arrives and gives up on one without
// end, saying why, as it does on a compressed one nobody asked for.
TEST_F(HostileSearch, EndlessOrCompressedRepliesFailWithAReason) {
  std::string many;
  for (int i = 0; i <= 10000; ++i) many += Response("/cal" + std::to_string(i) + "/", CalendarType);
  const std::string responses = TScriptedServer::Reply("207 Multi-Status", {}, Multistatus(many));
  const std::string bytes = TScriptedServer::Reply(
      "207 Multi-Status", {},
      Multistatus(Response("/", CollectionType + "<D:x>" + std::string(17 << 20, 'x') + "</D:x>")));
  const std::string compressed =
      TScriptedServer::Reply("207 Multi-Status", {"Content-Encoding: gzip"},
                             Gzipped(Multistatus(Response("/", CalendarType))));
  for (const auto& [reply, message] :
       {std::pair{responses, "The server's answer to the calendar search is too large."},
        std::pair{bytes, "The server's answer to the calendar search is too large."},
        std::pair{compressed, "is gzip-compressed, which the client did not ask for"}}) {
    Server.Add(reply);
    EXPECT_NE(MessageOf([&] { Calendar.Discover(); }).find(message), std::string::npos) << message;
  }
}

// Names from the server are shown without what would hide or turn text, and
// a nameless calendar's last segment is decoded no further than to a name.
TEST_F(HostileSearch, NamesLoseHiddenCharacters) {
  const std::string listing = PropfindReply(
      {Response("/", CollectionType),
       Response("/a/",
                CalendarType + DisplayName(" Work\xE2\x80\xAE\x65xe.\xE2\x80\x8B&#127;&#x9B;[2J ")),
       Response("/b%1B%07x%E2%80%8F/", CalendarType)});
  Server.Add(listing);  // the address itself
  Server.Add(listing);  // its members
  const auto found = Calendar.Discover();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].DisplayName, u"Work exe.   [2J");
  EXPECT_EQ(found[1].DisplayName, u"b  x");
}

}  // namespace
