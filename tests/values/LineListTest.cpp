#include "CalDAV.h"
#include "ICalendarText.h"

#include <gtest/gtest.h>

#include <functional>

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

struct SplitCase {
  std::string text;
  std::vector<std::string> lines;
};

class LineListSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(LineListSplit, SplitsAtEveryKindOfLineBreak) {
  TLineList list;
  list.SetText(GetParam().text);
  EXPECT_EQ(Lines(list), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Texts, LineListSplit,
                         testing::Values(SplitCase{"", {}}, SplitCase{"a", {"a"}},
                                         SplitCase{"a\r\nb\r\n", {"a", "b"}},
                                         SplitCase{"a\nb\rc", {"a", "b", "c"}},
                                         SplitCase{"a\r\r\nb", {"a", "", "b"}},
                                         SplitCase{"a\n\nb\n", {"a", "", "b"}},
                                         SplitCase{std::string("a\nb\0c\nd", 7), {"a", "b"}}));

TEST(LineList, TextEndsEveryLineWithCrLf) {
  TLineList list;
  list.SetText("BEGIN:VCALENDAR\nEND:VCALENDAR");
  EXPECT_EQ(list.Text(), "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
  list.Clear();
  EXPECT_EQ(list.Text(), "");
}

TEST(LineList, EditsByIndex) {
  TLineList list;
  list.SetText("a\nc");
  list.Insert(1, "b");
  list.Insert(3, "d");  // the count itself appends
  list.Put(0, "A");
  list.Delete(3);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"A", "b", "c"}));
}

TEST(LineList, IndexOutsideTheListFails) {
  TLineList list;
  list.SetText("a\nb");
  auto message = [](auto&& f) {
    try {
      f();
    } catch (const EListError& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  };
  EXPECT_EQ(message([&] { (void)list[2]; }), "List index out of bounds (2)");
  EXPECT_EQ(message([&] { (void)list.Get(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(message([&] { list.Put(2, "x"); }), "List index out of bounds (2)");
  EXPECT_EQ(message([&] { list.Insert(3, "x"); }), "List index out of bounds (3)");
  EXPECT_EQ(message([&] { list.Delete(5); }), "List index out of bounds (5)");
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b"}));
}

// A copy shares the lines until one side changes: each change, on either
// side, leaves the other as it was, also when a line of the one is put into
// the other.
TEST(LineList, CopyKeepsItsLinesWhateverTheOtherDoes) {
  const std::vector<std::string> original{"a", "b", "c"};
  const std::vector<std::function<void(TLineList&, const TLineList&)>> changes{
      [](TLineList& l, const TLineList&) { l.Put(1, "B"); },
      [](TLineList& l, const TLineList& other) { l.Put(0, other[2]); },
      [](TLineList& l, const TLineList&) { l.Insert(1, "x"); },
      [](TLineList& l, const TLineList& other) { l.Insert(3, other[0]); },
      [](TLineList& l, const TLineList&) { l.Delete(0); },
      [](TLineList& l, const TLineList&) { l.Add("d"); },
      [](TLineList& l, const TLineList&) { l.Clear(); },
      [](TLineList& l, const TLineList&) { l.SetText("z"); },
  };
  // The lines as split from a text, and as joined in one text (as a parse keeps them).
  const std::vector<std::function<void(TLineList&)>> sources{
      [](TLineList& l) { l.SetText("a\nb\nc"); },
      [](TLineList& l) {
        l.SetJoined("abc", {0, 1, 2, 3});
      },
  };
  for (size_t i = 0; i < changes.size() * sources.size(); ++i) {
    TLineList list;
    sources[i / changes.size()](list);
    TLineList copy = list;
    changes[i % changes.size()](copy, list);
    EXPECT_EQ(Lines(list), original) << "change " << i << " of the copy";
    TLineList again = list;
    changes[i % changes.size()](list, again);
    EXPECT_EQ(Lines(again), original) << "change " << i << " of the original";
    EXPECT_EQ(Lines(list), Lines(copy)) << "change " << i;
  }
}

// Lines kept in one text read the same whichever way they are read, and a line
// read in place stays readable when the lines become strings of their own.
TEST(LineList, JoinedLinesReadAsSeparateOnes) {
  TLineList list;
  list.SetJoined("BEGIN:VEVENTSUMMARY:xEND:VEVENT", {0, 12, 21, 31});
  ASSERT_EQ(list.Count(), 3);
  const std::string_view first = list.View(0);
  EXPECT_EQ(list.Get(1), "SUMMARY:x");
  EXPECT_EQ(first, "BEGIN:VEVENT");
  EXPECT_EQ(list.View(2), "END:VEVENT");
  EXPECT_EQ(list.Text(), "BEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VEVENT\r\n");
  EXPECT_THROW((void)list.View(3), EListError);
}

}  // namespace
