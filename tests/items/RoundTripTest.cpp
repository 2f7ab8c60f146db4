// An editor's OK with untouched fields, over the resources in tests/fixtures:
// parse a resource folded anew, run the editors' OK sequence with the fields an
// untouched editor hands back, and the text must be what the stored resource
// reads as, line for line.
#include "ItemText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ScopedEnv.h"

using namespace CalDAV;

namespace {

// Folds every line longer than 40 bytes into pieces of 40, alternating a space and
// a tab as the continuation mark, as servers and mail clients write them.
std::string Folded(const std::vector<std::string>& lines) {
  std::string text;
  bool tab = false;
  for (const auto& line : lines) {
    text += line.substr(0, 40);
    for (size_t at = 40; at < line.size(); at += 39) {
      text += "\r\n";
      text += tab ? '\t' : ' ';
      text += line.substr(at, 39);
      tab = !tab;
    }
    text += "\r\n";
  }
  return text;
}

// The text of the fixture resource `name`.ics.
std::string Resource(const std::string& name) {
  std::ifstream in(std::filesystem::path(CALDAV_RESOURCES_DIR) / (name + ".ics"), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> ResourceNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(CALDAV_RESOURCES_DIR))
    if (entry.path().extension() == ".ics") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The lines as stored, continuation lines and soft line breaks included.
std::vector<std::string> StoredLines(const std::string& text) {
  TLineList lines;
  lines.SetText(text);
  return Lines(lines);
}

template <typename Item>
void ExpectUntouchedByOK(const std::string& text) {
  ScopedTZ zone(kNorthern);
  Item stored(nullptr);
  stored.Parse(text);
  const std::vector<std::string> expected = Lines(stored.FLines);

  Item item(nullptr);
  item.Parse(Folded(StoredLines(text)));
  ASSERT_EQ(Lines(item.FLines), expected) << "folded anew, the resource reads otherwise";
  ApplyFields(item, FieldsOf(item));
  EXPECT_EQ(Lines(item.FLines), expected);
  EXPECT_EQ(item.GetText(), Text(expected));
}

class UntouchedOK : public testing::TestWithParam<std::string> {};

TEST_P(UntouchedOK, ChangesNoLine) {
  const std::string text = Resource(GetParam());
  if (text.find("BEGIN:VTODO") != std::string::npos)
    ExpectUntouchedByOK<TCDTask>(text);
  else
    ExpectUntouchedByOK<TCDEvent>(text);
}

INSTANTIATE_TEST_SUITE_P(Resources, UntouchedOK, testing::ValuesIn(ResourceNames()),
                         [](const auto& info) { return info.param; });

// The fields the round trips above rely on were read from the right lines.
TEST(RoundTripFields, WeeklyMeetingReadsTheMasterComponent) {
  ScopedTZ zone(kNorthern);
  const std::vector<std::string> lines = StoredLines(Resource("WeeklyMeetingWithMovedOccurrence"));
  TCDEvent event(nullptr);
  event.Parse(Folded(lines));
  EXPECT_EQ(event.FSummary, u"Team sync, weekly");
  EXPECT_EQ(event.FLocation, u"Room 4.12; second floor");
  EXPECT_EQ(event.FDescription,
            u"Agenda:\r\n1. Status\r\n2. Blockers \\ risks\r\nDial-in: "
            u"https://meet.example.com/j/123?pwd=abc");
  EXPECT_DOUBLE_EQ(event.FStart, EncodeDate(2024, 1, 15) + EncodeTime(10, 0, 0, 0));
  EXPECT_DOUBLE_EQ(event.FEnd, EncodeDate(2024, 1, 15) + EncodeTime(11, 0, 0, 0));
  EXPECT_EQ(event.FSequence, 3);
  EXPECT_EQ(event.FRRule, "FREQ=WEEKLY;BYDAY=MO;COUNT=20");
  EXPECT_EQ(event.ReminderCount(), 1);

  // An edit goes to the series, never to the moved occurrence.
  std::vector<std::string> edited = lines;
  std::replace(edited.begin(), edited.end(), std::string("SUMMARY:Team sync\\, weekly"),
               std::string("SUMMARY:Team sync"));
  event.SetSummary(u"Team sync");
  EXPECT_EQ(Lines(event.FLines), edited);
}

}  // namespace
