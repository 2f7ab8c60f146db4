// The local copy's folder: a program killed at any step of a write leaves
// the old copy or the new one; a copy cut short or garbled is set aside, never
// read in part; only the user may read it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "LocalCopy.h"
#include "ServerProcess.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

const std::string kURL = "http://127.0.0.1:1/cal/";

struct TCut {};

TCopyUpdate Listing(const std::vector<std::pair<std::string, std::string>>& texts,
                    const std::string& token) {
  TCopyUpdate update;
  update.ReplaceAll = true;
  update.NewMarks = true;
  update.Marks.SyncToken = token;
  for (const auto& [href, text] : texts)
    update.Put.push_back({href, "\"" + text + "\"", TCopyKind::Event, text});
  return update;
}

// "href=text" for every resource, with the token: all the copy holds.
std::string Contents(const std::string& folder) {
  TLocalCopy copy(folder);
  if (!copy.Open(kURL)) return "unreadable";
  std::vector<TCopyResource> resources;
  if (!copy.ReadAll(resources)) return "unreadable";
  std::string contents = copy.Marks().SyncToken;
  for (const auto& resource : resources) contents += " " + resource.Href + "=" + resource.Text;
  return contents;
}

class LocalCopyFolder : public testing::Test {
 protected:
  std::string Path() const { return (Folder.Path() / "account" / "copy").string(); }
  TTempFolder Folder;
};

TEST_F(LocalCopyFolder, ACutAtEveryWriteStepLeavesTheOldCopyOrTheNewOne) {
  // A listing, then a change, then enough changes to fold the data files.
  std::vector<TCopyUpdate> updates{Listing({{"/cal/a.ics", "A1"}, {"/cal/b.ics", "B1"}}, "t1")};
  TCopyUpdate change;
  change.Put.push_back({"/cal/a.ics", "\"A2\"", TCopyKind::Event, "A2"});
  change.Removed.push_back("/cal/b.ics");
  updates.push_back(change);
  for (int i = 0; i < 9; ++i) {
    TCopyUpdate more;
    more.Put.push_back({"/cal/c.ics", "\"C\"", TCopyKind::Task, "C" + std::to_string(i)});
    updates.push_back(more);
  }
  for (const TCopyUpdate& update : updates) {
    const std::string before = Contents(Path());
    std::string after;
    std::vector<std::string> afterCuts;
    for (int cutAt = 1;; ++cutAt) {
      TLocalCopy copy(Path());
      copy.Open(kURL);
      int steps = 0;
      copy.SetWriteStep([&] {
        if (++steps == cutAt) throw TCut();
      });
      bool cut = false;
      try {
        copy.Commit(update);
      } catch (const TCut&) {
        cut = true;
      }
      const std::string now = Contents(Path());
      if (!cut) {
        after = now;
        break;
      }
      afterCuts.push_back(now);
    }
    EXPECT_NE(after, before);
    // Until the state file is renamed the old copy stands; then the new one.
    ASSERT_GT(afterCuts.size(), 4u);
    for (size_t step = 0; step < afterCuts.size(); ++step)
      EXPECT_EQ(afterCuts[step], step + 1 < afterCuts.size() ? before : after) << step;
  }
  EXPECT_EQ(Contents(Path()), "t1 /cal/a.ics=A2 /cal/c.ics=C8");
}

// A file cut at any length, or with one byte changed, is never read in part.
TEST_F(LocalCopyFolder, ACutOrGarbledFileIsSetAside) {
  for (const std::string name : {"state", "data-1"}) {
    TLocalCopy fresh(Path());
    fresh.Open(kURL);
    fresh.Commit(Listing({{"/cal/a.ics", "A1"}, {"/cal/b.ics", "B1"}}, "t1"));
    const std::string file = Path() + "/" + name;
    const auto size = std::filesystem::file_size(file);
    std::ifstream in(file, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), {});
    for (size_t length = 0; length <= size; ++length) {
      SCOPED_TRACE(name + " " + std::to_string(length));
      std::string damaged = whole.substr(0, length);
      if (length == size) damaged[size / 2] ^= 0x20;  // garbled instead
      std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
      std::filesystem::copy_file(file, file + ".kept",
                                 std::filesystem::copy_options::overwrite_existing);
      EXPECT_EQ(Contents(Path()), "unreadable");
      // Set aside: the next look finds no copy, and a new listing starts afresh.
      EXPECT_FALSE(TLocalCopy(Path()).Open(kURL));
      std::filesystem::rename(file + ".kept", file);
      if (name == "state") std::filesystem::remove(Path() + "/state.unreadable");
      if (name == "data-1")
        std::filesystem::rename(Path() + "/state.unreadable", Path() + "/state");
    }
  }
}

TEST_F(LocalCopyFolder, OnlyTheUserMayReadIt) {
  TLocalCopy copy(Path());
  copy.Open(kURL);
  copy.Commit(Listing({{"/cal/a.ics", "A1"}}, "t1"));
  for (const auto& entry : std::filesystem::directory_iterator(Path())) {
    struct stat status {};
    ASSERT_EQ(stat(entry.path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << entry.path();
  }
  struct stat folder {};
  ASSERT_EQ(stat(Path().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST_F(LocalCopyFolder, ACopyOfAnotherCollectionIsNoCopyOfThisOne) {
  TLocalCopy copy(Path());
  copy.Open(kURL);
  copy.Commit(Listing({{"/cal/a.ics", "A1"}}, "t1"));
  EXPECT_FALSE(TLocalCopy(Path()).Open("http://127.0.0.1:1/other/"));
  EXPECT_EQ(Contents(Path()), "t1 /cal/a.ics=A1");
}

// Tokens and hrefs are the server's: no value can break the state file's lines.
TEST_F(LocalCopyFolder, ValuesWithTabsAndLineBreaksComeBackAsTheyWent) {
  TLocalCopy copy(Path());
  copy.Open(kURL);
  copy.Commit(Listing({{"/cal/a%20b.ics", "line one\r\nline\ttwo"}}, "to\tken\n%41"));
  EXPECT_EQ(Contents(Path()), "to\tken\n%41 /cal/a%20b.ics=line one\r\nline\ttwo");
}

}  // namespace
