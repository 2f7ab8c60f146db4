// The three-way merge of an item's texts: which changes of the two sides
// combine, where the merged lines stand, and which changes overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "CalDAV.h"
#include "Merge.h"
#include "Unfolding.h"

using namespace CalDAV;

namespace {

using TLines = std::vector<std::string>;

std::string Text(const TLines& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// A VCALENDAR holding one VEVENT with these lines inside it.
std::string Event(const TLines& inside, const TLines& before = {}, const TLines& after = {}) {
  TLines lines{"BEGIN:VCALENDAR", "VERSION:2.0"};
  lines.insert(lines.end(), before.begin(), before.end());
  lines.push_back("BEGIN:VEVENT");
  lines.insert(lines.end(), inside.begin(), inside.end());
  lines.push_back("END:VEVENT");
  lines.insert(lines.end(), after.begin(), after.end());
  lines.push_back("END:VCALENDAR");
  return Text(lines);
}

const TLines Alarm15{"BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT15M", "END:VALARM"};
const TLines Alarm30{"BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT30M", "END:VALARM"};
const TLines Alarm60{"BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT60M", "END:VALARM"};
const TLines Email15{"BEGIN:VALARM", "ACTION:EMAIL", "TRIGGER:-PT15M", "END:VALARM"};
const TLines Alarm1D{"BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-P1D", "END:VALARM"};

TLines Plus(TLines lines, const TLines& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

const TLines Base{"UID:a",
                  "DTSTAMP:20240101T000000Z",
                  "SEQUENCE:1",
                  "SUMMARY:Plan",
                  "LOCATION:Room 1",
                  "DTSTART:20240115T090000Z",
                  "DTEND:20240115T100000Z"};

// Base with the line that starts with the same name as `line` replaced by it.
TLines With(TLines lines, const std::string& line) {
  const std::string name = line.substr(0, line.find_first_of(":;"));
  for (auto& existing : lines)
    if (existing.rfind(name + ":", 0) == 0 || existing.rfind(name + ";", 0) == 0) {
      existing = line;
      return lines;
    }
  lines.push_back(line);
  return lines;
}

TLines Without(TLines lines, const std::string& name) {
  std::erase_if(lines, [&](const std::string& line) { return line.rfind(name + ":", 0) == 0; });
  return lines;
}

struct TMergeCase {
  const char* Name;
  std::string Base, Mine, Theirs;
  std::string Merged;    // the expected text; empty when the merge is refused
  TLines Overlaps = {};  // the expected reasons of a refusal
  std::string Component = "VEVENT";
};

void PrintTo(const TMergeCase& c, std::ostream* out) {
  *out << c.Name;
}

class Merge : public testing::TestWithParam<TMergeCase> {};

TEST_P(Merge, CombinesChangesOrNamesTheOverlaps) {
  const TMergeCase& c = GetParam();
  const TMergeResult result = MergeItemTexts(c.Base, c.Mine, c.Theirs, c.Component);
  EXPECT_EQ(result.Merged, !c.Merged.empty());
  EXPECT_EQ(result.Text, c.Merged);
  EXPECT_EQ(result.Overlaps, c.Overlaps);
}

// Many properties of their own names, then many lines of one name.
TLines ManyLines() {
  TLines lines{"UID:a"};
  for (int i = 0; i < 20000; ++i) lines.push_back("X-P" + std::to_string(i) + ":v");
  for (int i = 0; i < 20000; ++i) lines.push_back("ATTENDEE:mailto:p" + std::to_string(i) + "@x");
  return lines;
}

const TLines Stamped = With(With(Base, "DTSTAMP:20240301T120000Z"), "SEQUENCE:2");

INSTANTIATE_TEST_SUITE_P(
    Texts, Merge,
    testing::Values(
        TMergeCase{"OnlyMineChanged", Event(Base), Event(With(Base, "SUMMARY:Mine")), Event(Base),
                   Event(With(Base, "SUMMARY:Mine"))},
        TMergeCase{"OnlyTheirsChanged", Event(Base), Event(Base),
                   Event(With(Base, "LOCATION:Room 2")), Event(With(Base, "LOCATION:Room 2"))},
        TMergeCase{"DifferentPropertiesBothReachTheMerge", Event(Base),
                   Event(With(Base, "SUMMARY:Mine")), Event(With(Stamped, "LOCATION:Room 2")),
                   Event(With(With(Stamped, "LOCATION:Room 2"), "SUMMARY:Mine"))},
        TMergeCase{"SamePropertyChangedAlikeIsTakenOnce", Event(Base),
                   Event(With(Base, "SUMMARY:Same")), Event(With(Base, "SUMMARY:Same")),
                   Event(With(Base, "SUMMARY:Same"))},
        TMergeCase{"SamePropertyChangedOnBothSides",
                   Event(Base),
                   Event(With(Base, "SUMMARY:Mine")),
                   Event(With(Base, "SUMMARY:Theirs")),
                   "",
                   {"SUMMARY"}},
        TMergeCase{"ChangedHereRemovedThere",
                   Event(Base),
                   Event(With(Base, "LOCATION:Room 3")),
                   Event(Without(Base, "LOCATION")),
                   "",
                   {"LOCATION"}},
        TMergeCase{"SameNewPropertyAddedWithDifferentValues",
                   Event(Base),
                   Event(Plus(Base, {"DESCRIPTION:Mine"})),
                   Event(Plus(Base, {"DESCRIPTION:Theirs"})),
                   "",
                   {"DESCRIPTION"}},
        // A property the server lacks goes right after the BEGIN line, as SetProp puts it.
        TMergeCase{"NewPropertiesOfEachSide", Event(Base), Event(Plus(Base, {"DESCRIPTION:Mine"})),
                   Event(Plus(Base, {"CATEGORIES:Work"})),
                   Event(Plus({"DESCRIPTION:Mine"}, Plus(Base, {"CATEGORIES:Work"})))},
        TMergeCase{"StartHereEndThereOverlapAsTheTimes",
                   Event(Base),
                   Event(With(Base, "DTSTART:20240115T080000Z")),
                   Event(With(Base, "DTEND:20240115T110000Z")),
                   "",
                   {"times"}},
        TMergeCase{"EndReplacedByDurationThereAndMovedHere",
                   Event(Base),
                   Event(With(Base, "DTEND:20240115T103000Z")),
                   Event(Plus(Without(Base, "DTEND"), {"DURATION:PT2H"})),
                   "",
                   {"times"}},
        TMergeCase{"DifferentRemindersChanged", Event(Plus(Base, Plus(Alarm15, Alarm60))),
                   Event(Plus(Base, Plus(Email15, Alarm60))),
                   Event(Plus(Base, Plus(Alarm15, Alarm1D))),
                   Event(Plus(Base, Plus(Email15, Alarm1D)))},
        TMergeCase{"SameReminderChangedOnBothSides",
                   Event(Plus(Base, Alarm15)),
                   Event(Plus(Base, Email15)),
                   Event(Plus(Base, Alarm30)),
                   "",
                   {"VALARM"}},
        TMergeCase{"ReminderChangedHereDeletedThere",
                   Event(Plus(Base, Plus(Alarm15, Alarm60))),
                   Event(Plus(Base, Plus(Email15, Alarm60))),
                   Event(Plus(Base, Alarm60)),
                   "",
                   {"VALARM"}},
        // New reminders are new blocks: both are kept, mine first.
        TMergeCase{"RemindersAddedOnBothSides", Event(Base), Event(Plus(Base, Alarm15)),
                   Event(Plus(Base, Alarm1D)), Event(Plus(Base, Plus(Alarm15, Alarm1D)))},
        TMergeCase{"ReminderAddedHereSummaryThere", Event(Plus(Base, Alarm15)),
                   Event(Plus(Base, Plus(Alarm15, Alarm1D))),
                   Event(Plus(With(Base, "SUMMARY:Theirs"), Alarm15)),
                   Event(Plus(With(Base, "SUMMARY:Theirs"), Plus(Alarm15, Alarm1D)))},
        // The stamps are the server's: the store stamps the merge anew.
        TMergeCase{"StampsOfBothSidesNeverOverlap", Event(Base),
                   Event(With(With(Base, "SEQUENCE:7"), "SUMMARY:Mine")), Event(Stamped),
                   Event(With(Stamped, "SUMMARY:Mine"))},
        TMergeCase{
            "OtherAttendeesChangedOnEachSide",
            Event(Plus(Base, {"ATTENDEE:mailto:a@x", "ATTENDEE:mailto:b@x"})),
            Event(Plus(Base, {"ATTENDEE;PARTSTAT=ACCEPTED:mailto:a@x", "ATTENDEE:mailto:b@x"})),
            Event(Plus(Base, {"ATTENDEE:mailto:a@x", "ATTENDEE;PARTSTAT=DECLINED:mailto:b@x"})),
            Event(Plus(Base, {"ATTENDEE;PARTSTAT=ACCEPTED:mailto:a@x",
                              "ATTENDEE;PARTSTAT=DECLINED:mailto:b@x"}))},
        // A server that stores the lines in its own order keeps it; the
        // changed line stands where the server had it.
        TMergeCase{"ServerOrderIsKept", Event(Base), Event(With(Base, "SUMMARY:Mine")),
                   Event({"DTEND:20240115T100000Z", "SUMMARY:Plan", "UID:a", "LOCATION:Room 2",
                          "DTSTART:20240115T090000Z", "SEQUENCE:1", "DTSTAMP:20240101T000000Z"}),
                   Event({"DTEND:20240115T100000Z", "SUMMARY:Mine", "UID:a", "LOCATION:Room 2",
                          "DTSTART:20240115T090000Z", "SEQUENCE:1", "DTSTAMP:20240101T000000Z"})},
        // The base as loaded, folded and with LF line ends, is the same text as the
        // unfolded lines the item holds.
        TMergeCase{"FoldedBaseIsUnfoldedFirst",
                   "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:a\nSUMMARY:A long\n  title\n"
                   "LOCATION:Room 1\nEND:VEVENT\nEND:VCALENDAR\n",
                   Text({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:a", "SUMMARY:A long title",
                         "LOCATION:Room 1", "END:VEVENT", "END:VCALENDAR"}),
                   Text({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:a", "SUMMARY:A long title",
                         "LOCATION:Room 2", "END:VEVENT", "END:VCALENDAR"}),
                   Text({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:a", "SUMMARY:A long title",
                         "LOCATION:Room 2", "END:VEVENT", "END:VCALENDAR"})},
        TMergeCase{
            "ZoneAddedThereSummaryHere", Event(Base), Event(With(Base, "SUMMARY:Mine")),
            Event(Base, {"BEGIN:VTIMEZONE", "TZID:X", "END:VTIMEZONE"}),
            Event(With(Base, "SUMMARY:Mine"), {"BEGIN:VTIMEZONE", "TZID:X", "END:VTIMEZONE"})},
        TMergeCase{"TextOutsideTheEventChangedOnBothSides",
                   Event(Base),
                   Event(Base, {}, {"BEGIN:VEVENT", "UID:a", "RECURRENCE-ID:1", "END:VEVENT"}),
                   Event(Base, {}, {"BEGIN:VEVENT", "UID:a", "RECURRENCE-ID:2", "END:VEVENT"}),
                   "",
                   {"after VEVENT"}},
        TMergeCase{"NoEventInTheServersText",
                   Event(Base),
                   Event(With(Base, "SUMMARY:Mine")),
                   Text({"BEGIN:VCALENDAR", "END:VCALENDAR"}),
                   "",
                   {"no complete VEVENT"}},
        TMergeCase{"EventWithoutItsEnd",
                   Event(Base),
                   Event(With(Base, "SUMMARY:Mine")),
                   Text({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:a"}),
                   "",
                   {"no complete VEVENT"}},
        TMergeCase{"CompletedHereProgressThere",
                   Text({"BEGIN:VCALENDAR", "BEGIN:VTODO", "UID:t", "END:VTODO", "END:VCALENDAR"}),
                   Text({"BEGIN:VCALENDAR", "BEGIN:VTODO", "STATUS:COMPLETED", "UID:t", "END:VTODO",
                         "END:VCALENDAR"}),
                   Text({"BEGIN:VCALENDAR", "BEGIN:VTODO", "UID:t", "PERCENT-COMPLETE:50",
                         "END:VTODO", "END:VCALENDAR"}),
                   "",
                   {"completion"},
                   "VTODO"},
        TMergeCase{
            "EveryOverlapIsNamed",
            Event(Plus(Base, Alarm15)),
            Event(Plus(With(With(Base, "SUMMARY:Mine"), "DTEND:20240115T110000Z"), Alarm30)),
            Event(Plus(With(With(Base, "SUMMARY:Theirs"), "DTSTART:20240115T080000Z"), Alarm60)),
            "",
            {"SUMMARY", "times", "VALARM"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MergeSequence, IsTheMainComponentsNumber) {
  EXPECT_EQ(SequenceOf(Event(Base), "VEVENT"), 1);
  EXPECT_EQ(SequenceOf(Event(Plus(Without(Base, "SEQUENCE"),
                                  Plus({"BEGIN:VALARM", "SEQUENCE:9"}, {"END:VALARM"}))),
                       "VEVENT"),
            0);
  EXPECT_EQ(SequenceOf(Event(With(Base, "SEQUENCE:many")), "VEVENT"), 0);
  EXPECT_EQ(SequenceOf("", "VEVENT"), 0);
}

}  // namespace

// Many properties of their own names, and many lines of one name, merge as
// few do.
TEST(MergeOfManyLines, Merges) {
  const TLines base = ManyLines();
  const TMergeResult merged = MergeItemTexts(Event(base), Event(With(base, "SUMMARY:Mine")),
                                             Event(With(base, "LOCATION:There")), "VEVENT");
  ASSERT_TRUE(merged.Merged);
  // A property the server lacks goes right after the BEGIN line.
  EXPECT_EQ(merged.Text, Event(Plus({"SUMMARY:Mine"}, With(base, "LOCATION:There"))));
}

struct TCancelCase {
  TMergeStep Step;
  int Check;  // the check of that step that finds the flag set: 1 for the first
};

void PrintTo(const TCancelCase& c, std::ostream* out) {
  *out << static_cast<int>(c.Step) << "/" << c.Check;
}

class MergeCancelled : public testing::TestWithParam<TCancelCase> {};

// A merge cancelled at its start or within any of its steps ends with the
// cancellation there, as a transfer's Cancel from another thread ends it.
TEST_P(MergeCancelled, EndsWithTheCancellation) {
  const TLines base = ManyLines();
  TCDTransfer transfer;
  int checks = 0;
  std::vector<TMergeStep> heard;
  const auto check = [&](TMergeStep step) {
    heard.push_back(step);
    if (step == GetParam().Step && ++checks == GetParam().Check) transfer.Cancel();
    transfer.CheckCancelled();
  };
  EXPECT_THROW(
      MergeItemTexts(Event(base), Event(With(base, "SUMMARY:Mine")),
                     Event(With(base, "LOCATION:There")), "VEVENT", TOverlapSide::None, check),
      ECalDAVCancelled);
  EXPECT_EQ(checks, GetParam().Check);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), GetParam().Step);
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, MergeCancelled,
    testing::Values(TCancelCase{TMergeStep::Split, 1}, TCancelCase{TMergeStep::Split, 12},
                    TCancelCase{TMergeStep::Compare, 1}, TCancelCase{TMergeStep::Compare, 6},
                    TCancelCase{TMergeStep::Assemble, 1}, TCancelCase{TMergeStep::Assemble, 6}));

// Groups changed on both sides in different lines merge until comparing them
// would go past the merge's budget; past it they are overlaps, not minutes of
// work: here hundreds of lines in each of many properties, every other one
// changed here and the rest there.
TEST(MergeOfManyLines, ComparisonsPastTheBudgetAreOverlaps) {
  for (const int groups : {5, 40}) {
    SCOPED_TRACE(groups);
    TLines base{"UID:a"}, mine{"UID:a"}, theirs{"UID:a"};
    for (int group = 0; group < groups; ++group)
      for (int i = 0; i < 600; ++i) {
        const std::string line = "X-G" + std::to_string(group) + ":" + std::to_string(i);
        base.push_back(line);
        mine.push_back(i % 2 == 0 ? line + " mine" : line);
        theirs.push_back(i % 2 == 1 ? line + " theirs" : line);
      }
    const TMergeResult merged = MergeItemTexts(Event(base), Event(mine), Event(theirs), "VEVENT");
    EXPECT_EQ(merged.Merged, groups == 5);
    if (groups == 40) {
      EXPECT_EQ(merged.Overlaps.back(), "X-G39");
    }
  }
}

// The merge reads the texts as views into them; those must be the lines a
// parse reads: folds, soft line breaks, lone CRs and LFs, a NUL that ends the text.
TEST(UnfoldedViews, ReadAsTheParsedLines) {
  const std::vector<std::string> texts{"",
                                       "A:1\r\nB:2\r\n",
                                       "A:1\r\n folded\r\n\tand tab\r\nB:2",
                                       "A;ENCODING=QUOTED-PRINTABLE:x=\r\ny=\r\nz\r\nB:2\r\n",
                                       "A;ENCODING=QUOTED-PRINTABLE:x=\r\n y=\r\nz\r\n",
                                       "A:1=\r\nB:2\r\n",
                                       "A:1\rB:2\nC:3\r\n\r\nD:4",
                                       std::string("A:1\r\nB:2\0C:3\r\n", 15),
                                       " starts folded\r\n more\r\n"};
  for (const auto& text : texts) {
    std::deque<std::string> joined;
    const auto views = UnfoldedViews(text, joined);
    EXPECT_EQ(TLines(views.begin(), views.end()), UnfoldedLines(text)) << text;
  }
}
