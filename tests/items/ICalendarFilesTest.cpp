// Splitting an .ics file into one resource per UID, and joining items into one file.
#include <gtest/gtest.h>

#include "CalDAV.h"

namespace {

using namespace CalDAV;

// A zone block that several tests put in the calendar header.
const char* const kZone =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
    "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

// A resource keeps the calendar's VERSION and PRODID but not METHOD, and takes only the zones its
// components name. It gathers every component with the same UID, so the recurrence override rides
// with its series, while the task gets a resource of its own with no zone.
TEST(ICalendarFiles, SplitGivesOneResourcePerUidWithTheZonesItNames) {
  const std::string file =
      std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y\r\n") + "METHOD:PUBLISH\r\n" +
      kZone +
      "BEGIN:VEVENT\r\nUID:a\r\nDTSTART;TZID=Europe/Berlin:20260105T090000\r\n"
      "RRULE:FREQ=WEEKLY\r\nSUMMARY:long\r\n  folded\r\nEND:VEVENT\r\n"
      "BEGIN:VTODO\r\nUID:b\r\nSUMMARY:task\r\nEND:VTODO\r\n"
      "BEGIN:VEVENT\r\nUID:a\r\nRECURRENCE-ID;TZID=Europe/Berlin:20260112T090000\r\n"
      "DTSTART;TZID=Europe/Berlin:20260112T100000\r\nEND:VEVENT\r\n"
      "END:VCALENDAR\r\n";
  const std::vector<std::string> resources = SplitICalendar(file);
  ASSERT_EQ(resources.size(), 2u);
  // The folded SUMMARY returns as one line: the CRLF and one leading space of the continuation are
  // dropped, and the second space stays.
  EXPECT_EQ(resources[0],
            std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y\r\n") + kZone +
                "BEGIN:VEVENT\r\nUID:a\r\nDTSTART;TZID=Europe/Berlin:20260105T090000\r\n"
                "RRULE:FREQ=WEEKLY\r\nSUMMARY:long folded\r\nEND:VEVENT\r\n"
                "BEGIN:VEVENT\r\nUID:a\r\n"
                "RECURRENCE-ID;TZID=Europe/Berlin:20260112T090000\r\n"
                "DTSTART;TZID=Europe/Berlin:20260112T100000\r\nEND:VEVENT\r\n"
                "END:VCALENDAR\r\n");
  EXPECT_EQ(resources[1],
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y\r\n"
            "BEGIN:VTODO\r\nUID:b\r\nSUMMARY:task\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
}

// A zone named in quotes, with a comma its TZID escapes, goes with its event.
TEST(ICalendarFiles, SplitKeepsAZoneWhoseNameHoldsAComma) {
  // The TZID escapes the comma with a backslash, while the event quotes the name and writes the
  // parameter name in lower case; the split must still match the two.
  const std::string zone =
      "BEGIN:VTIMEZONE\r\nTZID:Kuala Lumpur\\, Singapore\r\nBEGIN:STANDARD\r\n"
      "DTSTART:16010101T000000\r\nTZOFFSETFROM:+0800\r\nTZOFFSETTO:+0800\r\nEND:STANDARD\r\n"
      "END:VTIMEZONE\r\n";
  const std::string file = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + zone +
                           "BEGIN:VEVENT\r\nUID:a\r\n"
                           "DTSTART;tzid=\"Kuala Lumpur, Singapore\":20081031T093000\r\n"
                           "END:VEVENT\r\nEND:VCALENDAR\r\n";
  const std::vector<std::string> resources = SplitICalendar(file);
  ASSERT_EQ(resources.size(), 1u);
  // The whole zone block, escape included, must reach the resource unchanged.
  EXPECT_NE(resources[0].find(zone), std::string::npos);
}

// Without a UID the split still gives the component one, and the same one on every call. Bare LF
// endings are accepted, and VERSION:2.0 is added to a header that lacked it.
TEST(ICalendarFiles, AComponentWithoutUidGetsTheSameOneEachTime) {
  const std::string file = "BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:x\nEND:VEVENT\nEND:VCALENDAR\n";
  const std::vector<std::string> first = SplitICalendar(file), second = SplitICalendar(file);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first, second);
  EXPECT_NE(first[0].find("UID:"), std::string::npos);
  EXPECT_NE(first[0].find("VERSION:2.0"), std::string::npos);
}

// Each broken text throws EConvertError whose message names the offending line by number and text.
// The cases are a component outside VCALENDAR, an END closing the wrong block, and a file ending
// with blocks still open, which names its last line.
TEST(ICalendarFiles, BrokenFilesNameTheLine) {
  const struct {
    const char* Text;
    const char* Line;
  } cases[] = {
      {"BEGIN:VEVENT\r\nEND:VEVENT\r\n", "Line 1: BEGIN:VEVENT"},
      {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VTODO\r\nEND:VCALENDAR\r\n", "Line 3: END:VTODO"},
      {"BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\n", "Line 3: UID:a"},
  };
  for (const auto& c : cases) {
    try {
      SplitICalendar(c.Text);
      ADD_FAILURE() << c.Text;
    } catch (const EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Line), std::string::npos) << e.what();
    }
  }
  // An empty text is not an error; it yields no resources.
  EXPECT_TRUE(SplitICalendar("").empty());
}

// Both items carry the same zone, and the joined file must write it only once.
TEST(ICalendarFiles, JoinWritesEachZoneOnceAndFoldsLongLines) {
  TCDEvent first(nullptr), second(nullptr);
  const std::string long_summary(100, 'x');
  first.Parse(std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n") + kZone +
              "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:" + long_summary +
              "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  second.Parse(std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n") + kZone +
               "BEGIN:VEVENT\r\nUID:2\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  const std::string joined = JoinICalendar({&first, &second});
  EXPECT_EQ(joined.find("TZID:Europe/Berlin"), joined.rfind("TZID:Europe/Berlin"));
  // Lines fold at 75 octets: the 8 of "SUMMARY:" plus 67 x, then CRLF, a space and the remaining
  // 33.
  EXPECT_NE(joined.find("SUMMARY:" + std::string(67, 'x') + "\r\n " + std::string(33, 'x')),
            std::string::npos);
  // What was joined splits back into the same two resources' components.
  const std::vector<std::string> again = SplitICalendar(joined);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_NE(again[0].find("SUMMARY:" + long_summary + "\r\n"), std::string::npos);
  EXPECT_NE(again[1].find("UID:2"), std::string::npos);
  // The second event names no zone, so its resource gets none even though the joined file holds
  // one.
  EXPECT_EQ(again[1].find("VTIMEZONE"), std::string::npos);
}

}  // namespace
