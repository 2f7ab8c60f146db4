// Changes kept for later: a process killed at any step of keeping one leaves
// the change kept whole or not at all, and every other change as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "FolderFiles.h"
#include "PendingChanges.h"
#include "ServerProcess.h"

using namespace CalDAV;
using namespace CalDAVTest;

namespace {

TPendingChange Change(const std::string& key, const std::string& text) {
  TPendingChange change;
  change.Order = 1;
  change.Key = key;
  change.Href = "/cal/" + key;
  change.BaseETag = "\"e1\"";
  change.BaseText = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
  change.Text = text;
  return change;
}

// "key=text" for every change the folder holds, in order; "unreadable" for a
// file set aside.
std::vector<std::string> Held(const std::string& folder) {
  std::vector<std::string> unreadable;
  std::vector<std::string> held;
  for (const TPendingChange& change : TPendingChanges(folder).ReadAll(&unreadable))
    held.push_back(change.Key + "=" + change.Text);
  if (!unreadable.empty()) held.push_back("unreadable");
  return held;
}

// Keeps `change` in a child process killed at write step `killAt`; true when
// the child got through every step.
bool KeepKilledAt(const std::string& folder, const TPendingChange& change, int killAt) {
  const pid_t child = fork();
  if (child == 0) {
    TPendingChanges pending(folder);
    int steps = 0;
    pending.SetWriteStep([&] {
      if (++steps == killAt) kill(getpid(), SIGKILL);
    });
    pending.Keep(change);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(PendingChanges, AProcessKilledAtAnyStepKeepsTheChangeWholeOrNotAtAll) {
  TTempFolder temp;
  const std::string folder = (temp.Path() / "copy").string();
  TPendingChanges(folder).Keep(Change("other.ics", "OTHER"));
  // A first change of a resource, then a second one in its place.
  for (const std::string text : {"FIRST", "SECOND"}) {
    const std::vector<std::string> before = Sorted(Held(folder));
    const std::vector<std::string> kept = Sorted({"a.ics=" + text, "other.ics=OTHER"});
    bool done = false;
    int kills = 0;
    for (int killAt = 1; !done && killAt < 20; ++killAt) {
      done = KeepKilledAt(folder, Change("a.ics", text), killAt);
      kills += done ? 0 : 1;
      const std::vector<std::string> after = Sorted(Held(folder));
      EXPECT_TRUE(after == before || after == kept) << "killed at step " << killAt;
    }
    EXPECT_TRUE(done);
    EXPECT_GE(kills, 3);
    EXPECT_EQ(Sorted(Held(folder)), kept);
  }
}

TEST(PendingChanges, AGarbledFileIsSetAsideAndTheOthersStay) {
  TTempFolder temp;
  const std::string folder = (temp.Path() / "copy").string();
  TPendingChanges pending(folder);
  pending.Keep(Change("a.ics", "A"));
  pending.Keep(Change("b.ics", "B"));
  for (const auto& entry : std::filesystem::directory_iterator(temp.Path() / "copy" / "pending")) {
    std::string text = *ReadWholeFile(entry.path().string());
    if (text.find("a.ics") == std::string::npos) continue;
    text[text.size() - 1] ^= 1;
    WriteFileAtomically(entry.path().parent_path().string(), entry.path().filename().string(), text,
                        {});
  }
  EXPECT_EQ(Held(folder), (std::vector<std::string>{"b.ics=B", "unreadable"}));
  EXPECT_EQ(Held(folder), (std::vector<std::string>{"b.ics=B"}));
}

}  // namespace
