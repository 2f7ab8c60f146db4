// A reply's bytes made ready for the push parser while they arrive: line
// breaks, bytes that are not UTF-8, long CDATA sections; pieces cut anywhere.
#include "ReplyInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CalDAV;

namespace {

// `text` handed over in pieces cut at `cuts`, made ready.
std::string Ready(const std::string& text, const std::vector<size_t>& cuts) {
  TUTF8Input input;
  std::string ready;
  size_t from = 0;
  for (const size_t cut : cuts) {
    ready += input.Ready(std::string_view(text).substr(from, cut - from), false);
    from = cut;
  }
  ready += input.Ready(std::string_view(text).substr(from), true);
  return ready;
}

TEST(UTF8Input, LineBreaksAndBadBytesReadAlikeWhereverThePiecesEnd) {
  const std::string mark(BadByteMark);
  const struct {
    std::string Text, Ready;
  } cases[] = {
      {"a\r\nb\rc\n\r\r\nd\r", "a\nb\nc\n\n\nd\n"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      // Overlong, surrogate, beyond U+10FFFF, stray continuation, cut at the end.
      {"\xC0\xAF|\xED\xA0\x80|\xF4\x90\x80\x80|\x80|\xE2\x82",
       mark + mark + "|" + mark + mark + mark + "|" + mark + mark + mark + mark + "|" + mark + "|" +
           mark + mark},
      {"\xE2\x82\r\n\xC3", mark + mark + "\n" + mark}};
  for (const auto& c : cases) {
    EXPECT_EQ(Ready(c.Text, {}), c.Ready);
    for (size_t cut = 0; cut <= c.Text.size(); ++cut)
      EXPECT_EQ(Ready(c.Text, {cut}), c.Ready) << cut;
    std::vector<size_t> everyByte;
    for (size_t cut = 1; cut < c.Text.size(); ++cut) everyByte.push_back(cut);
    EXPECT_EQ(Ready(c.Text, everyByte), c.Ready);
  }
}

// What a cutter with sections of at most `longest` bytes hands on, of `text`
// handed over in two pieces cut at `cut`.
std::string Cut(const std::string& text, size_t cut, size_t longest) {
  TCDataCutter cutter(longest);
  std::string out;
  const auto sink = [&out](std::string_view part) { out += part; };
  cutter.Pass(std::string_view(text).substr(0, cut), sink);
  cutter.Pass(std::string_view(text).substr(cut), sink, true);
  return out;
}

// The text of the CDATA sections, each ending where the first "]]>" after
// its start stands, as a parser reads them: adjacent sections read as one.
std::string SectionText(const std::string& xml) {
  std::string text;
  for (size_t open = xml.find("<![CDATA["); open != std::string::npos;
       open = xml.find("<![CDATA[", open)) {
    const size_t close = xml.find("]]>", open + 9);
    text += xml.substr(open + 9, close - open - 9);
    open = close + 3;
  }
  return text;
}

size_t Sections(const std::string& xml) {
  size_t count = 0;
  for (size_t at = xml.find("<![CDATA["); at != std::string::npos;
       at = xml.find("<![CDATA[", at + 1))
    ++count;
  return count;
}

TEST(CDataCutter, LongSectionsBecomeShortOnesWithTheSameText) {
  // "]" before a cut would end the section early; a cut inside a character would spoil it.
  const std::string first = "x]]y]\xC3\xA9\xE2\x82\xAC]]]z";
  const std::string second = "]" + std::string(20, 'q');
  const std::string xml =
      "<r a='<![CDAT'><![CDATA[" + first + "]]><x/><![CDATA[" + second + "]]><![CDATA[]]></r>";
  for (size_t cut = 0; cut <= xml.size(); ++cut) {
    const std::string out = Cut(xml, cut, 3);
    EXPECT_EQ(SectionText(out), first + second) << cut;
    EXPECT_GE(Sections(out), Sections(xml) + 4) << cut;
  }
  EXPECT_EQ(Cut(xml, 10, 100), xml);
}

}  // namespace
