// The calendar item: identifier, templates, property search and editing, text
// setters, unfolding and the shared parse.
#include "ItemText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "Dates.h"
#include "ScopedEnv.h"

using namespace CalDAV;
using testing::ElementsAre;

namespace {

// Parses the lines exactly as given, with no calendar wrapper, so tests can feed incomplete or odd
// texts.
std::unique_ptr<TCDTask> Parsed(const std::vector<std::string>& lines) {
  auto task = std::make_unique<TCDTask>(nullptr);
  task->Parse(Text(lines));
  return task;
}

// The pattern fixes the UID's shape: eight date digits, T, six time digits and Z, then a number of
// one to six digits with no leading zero.
TEST(ItemIdentifier, IsTheUTCStampFollowedByARandomNumber) {
  ScopedTZ zone(kNorthern);
  std::set<std::string> numbers;
  for (int i = 0; i < 20; ++i) {
    TCDTask task(nullptr);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(task.FUID, match, std::regex(R"((\d{8}T\d{6}Z)(0|[1-9]\d{0,5}))")))
        << task.FUID;
    // Only the trailing number is collected, so the set's size shows whether it ever differs
    // between items.
    numbers.insert(match[2]);
  }
  EXPECT_GT(numbers.size(), 1u);  // freshly seeded for every item
}

// Unlike the event's template, the task's has no dates, and its component still begins at index 4.
TEST(ItemTemplate, TaskIsAValidCalendarWithTheComponentIndexed) {
  TCDTask task(nullptr);
  EXPECT_THAT(Lines(task.FLines),
              ElementsAre("BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//caldav-client//EN",
                          "CALSCALE:GREGORIAN", "BEGIN:VTODO", "UID:" + task.FUID, "SEQUENCE:0",
                          "END:VTODO", "END:VCALENDAR"));
  EXPECT_EQ(task.FCompIndex, 4);
  // Returns -1 when the main component lacks the property.
  EXPECT_EQ(task.FindProp("SUMMARY", {}), -1);
  // With no SUMMARY line the setter inserts one directly after BEGIN:VTODO, ahead of the UID.
  task.SetSummary(u"Call");
  EXPECT_EQ(task.FLines[5], "SUMMARY:Call");
}

// Compares the full text and every field the shared parse fills, so any difference between the two
// ways of making an item shows up.
void ExpectSameItemFields(const TCDItem& loaded, const TCDItem& fresh) {
  EXPECT_EQ(loaded.GetText(), fresh.GetText());
  EXPECT_EQ(loaded.FUID, fresh.FUID);
  EXPECT_EQ(loaded.FSummary, fresh.FSummary);
  EXPECT_EQ(loaded.FDescription, fresh.FDescription);
  EXPECT_EQ(loaded.FLocation, fresh.FLocation);
  EXPECT_EQ(loaded.FStart, fresh.FStart);
  EXPECT_EQ(loaded.FEnd, fresh.FEnd);
  EXPECT_EQ(loaded.FLastModified, fresh.FLastModified);
  EXPECT_EQ(loaded.FClass, fresh.FClass);
  EXPECT_EQ(loaded.FRRule, fresh.FRRule);
  EXPECT_EQ(loaded.FHasRDate, fresh.FHasRDate);
  EXPECT_EQ(loaded.FCompIndex, fresh.FCompIndex);
  EXPECT_EQ(loaded.FSequence, fresh.FSequence);
}

// Only an RDATE line of the main component itself counts, in any letter
// case; a parse of a text without one forgets the last.
TEST(ParsedItem, NotesAnRDateOfTheMainComponentOnly) {
  ScopedTZ zone(kNorthern);
  const std::vector<std::string> alarm{"BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT5M",
                                       "RDATE:20240120T100000Z", "END:VALARM"};
  struct TCase {
    std::vector<std::string> Lines;
    bool HasRDate;
  };
  // The second case shows that letter case and parameters do not matter. The third shows that
  // neither a longer name starting with RDATE nor an EXDATE counts.
  const std::vector<TCase> cases{
      {{"UID:e1", "DTSTART:20240115T100000Z", "RDATE:20240120T100000Z"}, true},
      {{"UID:e1", "DTSTART:20240115T100000Z", "rdate;VALUE=DATE:20240120"}, true},
      {{"UID:e1", "DTSTART:20240115T100000Z", "RDATE-X:1", "EXDATE:20240120T100000Z"}, false},
  };
  // One event is reused across the parses, so a false after a true also proves the flag is reset.
  TCDEvent event(nullptr);
  for (const TCase& test : cases) {
    event.Parse(Text(Wrapped("VEVENT", test.Lines)));
    EXPECT_EQ(event.FHasRDate, test.HasRDate) << test.Lines.back();
  }
  std::vector<std::string> nested{"UID:e1", "DTSTART:20240115T100000Z"};
  nested.insert(nested.end(), alarm.begin(), alarm.end());
  // The only RDATE here lies inside the VALARM.
  event.Parse(Text(Wrapped("VEVENT", nested)));
  EXPECT_FALSE(event.FHasRDate);
}

// A loaded item is made without the template and then parsed: it holds the
// parsed text alone and every field a new item parsed from that text would.
TEST(LoadedItem, HoldsTheParsedTextAndTheFieldsOfAParsedNewItem) {
  ScopedTZ zone(kNorthern);
  const std::string eventText =
      Text(Wrapped("VEVENT", {"UID:e1", "DTSTART;VALUE=DATE:20240115", "SUMMARY:Trip",
                              "DESCRIPTION:Maps\\nToo", "LOCATION:Alps", "CLASS:PRIVATE",
                              "RRULE:FREQ=YEARLY", "SEQUENCE:3", "LAST-MODIFIED:20240101T120000Z",
                              "BEGIN:VALARM", "ACTION:EMAIL", "TRIGGER:-P1D", "END:VALARM"}));
  // The TEmpty constructor builds no template: no lines and no UID until the parse.
  TCDEvent loadedEvent(nullptr, TCDItem::TEmpty{});
  EXPECT_EQ(loadedEvent.FLines.Count(), 0);
  EXPECT_EQ(loadedEvent.FUID, "");
  loadedEvent.Parse(eventText);
  TCDEvent newEvent(nullptr);
  newEvent.Parse(eventText);
  // Nothing of a template is left: the text after the parse is exactly the parsed text.
  EXPECT_EQ(loadedEvent.GetText(), eventText);
  ExpectSameItemFields(loadedEvent, newEvent);
  EXPECT_TRUE(loadedEvent.FAllDay);
  // The alarm becomes one reminder with the same method, count and period that a template-built
  // item reads from it.
  ASSERT_EQ(loadedEvent.ReminderCount(), 1);
  EXPECT_EQ(loadedEvent.GetReminder(0).Method, newEvent.GetReminder(0).Method);
  EXPECT_EQ(loadedEvent.GetReminder(0).Count, newEvent.GetReminder(0).Count);
  EXPECT_EQ(loadedEvent.GetReminder(0).Period, newEvent.GetReminder(0).Period);

  const std::string taskText = Text(Wrapped(
      "VTODO", {"UID:t1", "DTSTART:20240115T100000Z", "DURATION:PT2H", "STATUS:COMPLETED"}));
  TCDTask loadedTask(nullptr, TCDItem::TEmpty{});
  loadedTask.Parse(taskText);
  TCDTask newTask(nullptr);
  newTask.Parse(taskText);
  EXPECT_EQ(loadedTask.GetText(), taskText);
  ExpectSameItemFields(loadedTask, newTask);
  // STATUS:COMPLETED sets the completed flag on parse.
  EXPECT_TRUE(loadedTask.FCompleted);
}

// FindProp over a main component with an alarm and a second component after it.
struct FindCase {
  std::string name;
  // Parameter texts, each of which must appear among the line's parameters; the cases show the
  // special role of an empty text.
  std::vector<std::string> filter;
  // Expected index into FLines, or -1 for no match.
  int32_t index;
};

void PrintTo(const FindCase& c, std::ostream* os) {
  *os << c.name;
  for (const auto& text : c.filter) *os << " [" << text << "]";
}

class FindProp : public testing::TestWithParam<FindCase> {};

TEST_P(FindProp, SearchesOnlyTheMainComponent) {
  // Of the indices in the comments, only 2, 3 and 7 belong to the first VTODO itself.
  const auto task = Parsed({"BEGIN:VCALENDAR",              // 0
                            "BEGIN:VTODO",                  // 1
                            "DTSTART;VALUE=DATE:20240115",  // 2
                            "X-A;P=1;Q=2:a",                // 3
                            "BEGIN:VALARM",                 // 4
                            "SUMMARY:in the alarm",         // 5
                            "END:VALARM",                   // 6
                            "x-b:plain",                    // 7
                            "END:VTODO",                    // 8
                            "BEGIN:VTODO",                  // 9
                            "LOCATION:second component",    // 10
                            "END:VTODO",                    // 11
                            "END:VCALENDAR"});
  EXPECT_EQ(task->FindProp(GetParam().name, GetParam().filter), GetParam().index);
}

// Names match in any letter case. The component's own BEGIN and END, the nested alarm and the
// whole second VTODO are never found. A filter text must equal a whole parameter, so a bare TZID
// does not match VALUE=DATE, and every listed text must be present. An empty first text accepts
// only a line without parameters and decides at once, ignoring the texts after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindProp,
    testing::Values(FindCase{"DTSTART", {}, 2}, FindCase{"X-B", {}, 7},  // names upper-cased
                    FindCase{"SUMMARY", {}, -1},                         // only inside the alarm
                    FindCase{"LOCATION", {}, -1},  // only in the later component
                    FindCase{"END", {}, -1}, FindCase{"BEGIN", {}, -1},
                    FindCase{"DTSTART", {"VALUE=DATE"}, 2}, FindCase{"DTSTART", {"TZID"}, -1},
                    FindCase{"X-A", {"P=1", "Q=2"}, 3}, FindCase{"X-A", {"P=1", "R"}, -1},
                    FindCase{"X-A", {""}, -1},  // a single empty text: lines without parameters
                    FindCase{"X-B", {""}, 7}, FindCase{"X-B", {"", "Z"}, 7},  // accepted at once
                    FindCase{"X-A", {"", "P=1"}, -1}));

// A component without an END line is still searched to the last line.
TEST(FindPropEdges, FindsTheLastLineAndFailsWithNothingAfterTheBeginLine) {
  const auto open = Parsed({"BEGIN:VTODO", "SUMMARY:x"});
  EXPECT_EQ(open->FindProp("SUMMARY", {}), 1);

  const auto cut = Parsed({"BEGIN:VCALENDAR", "BEGIN:VTODO"});
  try {
    cut->SetSummary(u"lost");
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (2)");
  }
  // The field changes before the line write fails, so after the exception FSummary holds the new
  // text while the two lines are untouched.
  EXPECT_EQ(cut->FSummary, u"lost");
  EXPECT_EQ(cut->FLines.Count(), 2);
}

TEST(PropertyEditing, ReplacesWholeLinesAndInsertsAfterTheBeginLine) {
  const auto task = Parsed(
      Wrapped("VTODO", {"DTSTART;TZID=Europe/Berlin:20240115T100000", "DTSTAMP:1", "DTSTAMP:2"}));
  // The fourth argument replaces the name part, so the TZID parameter is gone and VALUE=DATE is
  // written in its place.
  task->SetProp("DTSTART", {}, u"20240116", "DTSTART;VALUE=DATE");
  // Each new property goes right after the begin line, so X-SECOND ends up above X-FIRST.
  task->SetProp("X-FIRST", {}, u"a,b;c\\");  // raw values are written as given
  // The é is written as its two UTF-8 bytes.
  task->SetProp("X-SECOND", {}, u"\u00e9");
  // Only the first DTSTAMP goes, leaving DTSTAMP:2; an absent name changes nothing.
  task->RemoveProp("DTSTAMP");
  task->RemoveProp("ABSENT");
  EXPECT_THAT(Body(*task), ElementsAre("X-SECOND:\xC3\xA9", "X-FIRST:a,b;c\\",
                                       "DTSTART;VALUE=DATE:20240116", "DTSTAMP:2"));
  // Without a prefix only the name is written, which drops VALUE=DATE.
  task->SetProp("DTSTART", {}, u"20240117T100000Z");
  EXPECT_EQ(task->FLines[5], "DTSTART:20240117T100000Z");
}

// The text setters write RFC 5545 TEXT values and change nothing for an equal value.
struct TextSetterCase {
  std::string name;
  // The setter under test.
  void (TCDItem::*setter)(const std::u16string&);
  // The field that setter keeps.
  std::u16string TCDItem::*field;
};

void PrintTo(const TextSetterCase& c, std::ostream* os) {
  *os << c.name;
}

class TextSetter : public testing::TestWithParam<TextSetterCase> {};

TEST_P(TextSetter, EscapesTheValueAndSkipsAnEqualOne) {
  const auto& [name, setter, field] = GetParam();
  const auto task = Parsed(Wrapped(
      "VTODO", {"BEGIN:VALARM", name + ":alarm text", "END:VALARM", name + ";LANGUAGE=en:old"}));
  EXPECT_EQ((*task).*field, u"old");
  // Setting the value the field already holds must not touch the text, not even to drop the
  // parameter.
  const std::string before = task->GetText();
  ((*task).*setter)(u"old");
  EXPECT_EQ(task->GetText(), before);

  ((*task).*setter)(u"a,b;c\\d\r\ne\nf\rg");
  // The field keeps the raw text while the line holds it escaped. Comma, semicolon and backslash
  // each get a backslash, CRLF, lone LF and lone CR each become \n, and the LANGUAGE parameter is
  // dropped.
  EXPECT_EQ((*task).*field, u"a,b;c\\d\r\ne\nf\rg");
  EXPECT_THAT(Body(*task), ElementsAre("BEGIN:VALARM", name + ":alarm text", "END:VALARM",
                                       name + ":a\\,b\\;c\\\\d\\ne\\nf\\ng"));
  task->Parse(task->GetText());
  // Reading back turns each \n into CRLF, so the lone LF and lone CR return as CRLF.
  EXPECT_EQ((*task).*field, u"a,b;c\\d\r\ne\r\nf\r\ng");

  ((*task).*setter)(u"");
  // An empty value still leaves the property line, with nothing after the colon.
  EXPECT_EQ(Body(*task).back(), name + ":");
}

INSTANTIATE_TEST_SUITE_P(
    Setters, TextSetter,
    testing::Values(TextSetterCase{"SUMMARY", &TCDItem::SetSummary, &TCDItem::FSummary},
                    TextSetterCase{"LOCATION", &TCDItem::SetLocation, &TCDItem::FLocation},
                    TextSetterCase{"DESCRIPTION", &TCDItem::SetDescription,
                                   &TCDItem::FDescription}),
    [](const auto& info) { return info.param.name; });

// The alarm's SUMMARY is not the task's, so the field starts empty. Setting it to empty writes
// nothing, and a real value inserts a line after BEGIN:VTODO, above the alarm.
TEST(TextSetterEdges, InsertsWhenOnlyAnAlarmHasTheProperty) {
  const auto task = Parsed(Wrapped("VTODO", {"BEGIN:VALARM", "SUMMARY:alarm", "END:VALARM"}));
  EXPECT_EQ(task->FSummary, u"");
  task->SetSummary(u"");  // equal to the field: nothing written
  task->SetSummary(u"Task");
  EXPECT_THAT(Body(*task),
              ElementsAre("SUMMARY:Task", "BEGIN:VALARM", "SUMMARY:alarm", "END:VALARM"));
}

// Unfolding: the lines as the server sent them, and the lines the parse keeps.
struct UnfoldCase {
  std::string name;
  // The lines as they come in, with folds.
  std::vector<std::string> sent;
  // The lines FLines holds after the parse.
  std::vector<std::string> kept;
};

void PrintTo(const UnfoldCase& c, std::ostream* os) {
  *os << c.name;
}

class Unfolding : public testing::TestWithParam<UnfoldCase> {};

// One leading space or tab is removed from each continuation line before it joins the line before.
// A quoted-printable soft break joins the next line with the trailing '=' dropped.
TEST_P(Unfolding, JoinsContinuationsAndQuotedPrintableSoftBreaks) {
  const auto task = Parsed(GetParam().sent);
  EXPECT_EQ(Lines(task->FLines), GetParam().kept);
}

// Only an ENCODING=QUOTED-PRINTABLE parameter, in any letter case, makes a trailing '=' a soft
// break; the word inside a value or a base64 or URL value does not. Folds are undone first, so a
// fold splitting "=C3=A9" rejoins before the soft break. A soft break with no next line stays, as
// do a continuation before any line and a blank line.
INSTANTIATE_TEST_SUITE_P(
    Cases, Unfolding,
    testing::Values(
        UnfoldCase{"Spaces",
                   {"BEGIN:VTODO", "DESCRIPTION:one", "  two", " three", "END:VTODO"},
                   {"BEGIN:VTODO", "DESCRIPTION:one twothree", "END:VTODO"}},
        UnfoldCase{"Tabs",
                   {"BEGIN:VTODO", "SUMMARY:one", "\ttwo", "\t three", "END:VTODO"},
                   {"BEGIN:VTODO", "SUMMARY:onetwo three", "END:VTODO"}},
        UnfoldCase{"EqualsSignOutsideQuotedPrintable",
                   {"BEGIN:VTODO", "ATTACH;ENCODING=BASE64;VALUE=BINARY:QUJD=", "END:VTODO",
                    "URL:http://x/?a="},
                   {"BEGIN:VTODO", "ATTACH;ENCODING=BASE64;VALUE=BINARY:QUJD=", "END:VTODO",
                    "URL:http://x/?a="}},
        UnfoldCase{"QuotedPrintableValueContainingTheWord",
                   {"BEGIN:VTODO", "SUMMARY:QUOTED-PRINTABLE=", "END:VTODO"},
                   {"BEGIN:VTODO", "SUMMARY:QUOTED-PRINTABLE=", "END:VTODO"}},
        UnfoldCase{
            "SoftBreaks",
            {"BEGIN:VTODO", "DESCRIPTION;encoding=Quoted-Printable:a=", "b=", "c", "END:VTODO"},
            {"BEGIN:VTODO", "DESCRIPTION;encoding=Quoted-Printable:abc", "END:VTODO"}},
        UnfoldCase{
            "FoldInsideAnEscapeBeforeTheSoftBreak",
            {"BEGIN:VTODO", "SUMMARY;ENCODING=QUOTED-PRINTABLE:caf=", " C3=A9=", "!", "END:VTODO"},
            {"BEGIN:VTODO", "SUMMARY;ENCODING=QUOTED-PRINTABLE:caf=C3=A9!", "END:VTODO"}},
        UnfoldCase{"SoftBreakOnTheLastLine",
                   {"BEGIN:VTODO", "END:VTODO", "X-QP;ENCODING=QUOTED-PRINTABLE:a="},
                   {"BEGIN:VTODO", "END:VTODO", "X-QP;ENCODING=QUOTED-PRINTABLE:a="}},
        UnfoldCase{"LeadingContinuationAndBlankLines",
                   {" lead", "BEGIN:VTODO", "", "END:VTODO"},
                   {" lead", "BEGIN:VTODO", "", "END:VTODO"}}),
    [](const auto& info) { return info.param.name; });

// Only the first VTODO is read, past the zone, and its alarm's DESCRIPTION is skipped.
TEST(SharedParse, ReadsTheMainComponentOnly) {
  ScopedTZ zone(kNorthern);
  TCDTask task(nullptr);
  // Zeroed because the parse fills LAST-MODIFIED only into a zero field, as the next test shows.
  task.FLastModified = 0;
  task.Parse(Text({"BEGIN:VCALENDAR",
                   "BEGIN:VTIMEZONE",
                   "TZID:Europe/Berlin",
                   "BEGIN:STANDARD",
                   "DTSTART:19701025T030000",
                   "END:STANDARD",
                   "END:VTIMEZONE",
                   "BEGIN:VTODO",
                   "UID:u-1",
                   "SUMMARY:Pay rent",
                   "DESCRIPTION:a\\\\nb\\nc",
                   "CLASS:PRIVATE",
                   "LOCATION:Bank",
                   "RRULE:FREQ=MONTHLY",
                   "SEQUENCE:+7",
                   "LAST-MODIFIED:20240101T120000Z",
                   "LAST-MODIFIED:20240301T120000Z",
                   "DTSTART:20240115T100000",
                   "BEGIN:VALARM",
                   "DESCRIPTION:alarm",
                   "END:VALARM",
                   "END:VTODO",
                   "BEGIN:VTODO",
                   "UID:u-2",
                   "SUMMARY:Other",
                   "CLASS:PUBLIC",
                   "DTSTART:20250101T000000",
                   "END:VTODO",
                   "END:VCALENDAR"}));
  EXPECT_EQ(task.FCompIndex, 7);
  EXPECT_EQ(task.FUID, "u-1");
  EXPECT_EQ(task.FSummary, u"Pay rent");
  // Unescaping turns the doubled backslash into one before a plain n, and the escaped n into CRLF.
  EXPECT_EQ(task.FDescription, u"a\\nb\r\nc");
  EXPECT_EQ(task.FClass, 1);
  EXPECT_EQ(task.FLocation, u"Bank");
  EXPECT_EQ(task.FRRule, "FREQ=MONTHLY");
  // A leading plus sign is accepted.
  EXPECT_EQ(task.FSequence, 7);
  // The first of the two LAST-MODIFIED lines wins; 12:00Z reads as 13:00 local.
  EXPECT_DOUBLE_EQ(task.FLastModified, At(2024, 1, 1, 13));
  // A DTSTART with neither Z nor TZID is read as local time.
  EXPECT_DOUBLE_EQ(task.FStart, At(2024, 1, 15, 10));
}

// A nonzero FLastModified survives the parse, and the href is not taken from the text at all.
TEST(SharedParse, ResetsFieldsAndKeepsTheServersModificationTime) {
  TCDTask task(nullptr);
  task.FHref = "/cal/a.ics";
  task.FLastModified = 45000;
  task.Parse(Text(
      Wrapped("VTODO", {"SUMMARY:one", "CLASS:CONFIDENTIAL", "LAST-MODIFIED:20240101T120000Z"})));
  // This text has no SUMMARY or UID, so those fields go back to empty.
  task.Parse(Text(Wrapped("VTODO", {"CLASS:private"})));
  EXPECT_EQ(task.FSummary, u"");
  EXPECT_EQ(task.FUID, "");
  EXPECT_EQ(task.FClass, 2);
  EXPECT_EQ(task.FHref, "/cal/a.ics");
  EXPECT_EQ(task.FLastModified, 45000);
}

TEST(SharedParse, WithoutTheComponentKeepsTheLinesAndInsertsAfterTheFirst) {
  const auto task = Parsed(
      {"BEGIN:VCALENDAR", "BEGIN:VEVENT", "SUMMARY:an event", "END:VEVENT", "END:VCALENDAR"});
  EXPECT_EQ(task->FCompIndex, 0);
  EXPECT_EQ(task->FSummary, u"");
  EXPECT_EQ(task->FLines.Count(), 5);
  task->SetLocation(u"here");
  EXPECT_EQ(task->FLines[1], "LOCATION:here");
}

TEST(SharedParse, FailsOnASequenceThatIsNotAnInteger) {
  // Each value is rejected: a letter, nothing, one above the 32-bit maximum, and a fraction.
  for (const std::string value : {"x", "", "2147483648", "1.5"}) {
    TCDTask task(nullptr);
    try {
      task.Parse(
          Text(Wrapped("VTODO", {"SUMMARY:read", "SEQUENCE:" + value, "LOCATION:not read"})));
      FAIL() << value;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), "'" + value + "' is not a valid integer value");
    }
    // The exception leaves fields read before SEQUENCE set and stops the parse before LOCATION.
    EXPECT_EQ(task.FSummary, u"read");
    EXPECT_EQ(task.FLocation, u"");
  }
}

}  // namespace
