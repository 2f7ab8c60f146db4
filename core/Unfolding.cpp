#include "Unfolding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ContentLine.h"
#include "Failures.h"
#include "LineView.h"

namespace CalDAV {
namespace {

// The line ends in a soft line break: the next line continues its value.
bool EndsInSoftBreak(std::string_view line) {
  return !line.empty() && line.back() == '=' && InPlace::IsQuotedPrintable(line);
}

}  // namespace

TLineList UnfoldedLineList(const std::string& text) {
  return UnfoldedLineList(std::string(text));
}

TLineList UnfoldedLineList(std::string&& text) {
  // The lines' offsets are 32 bits: a server's reply is capped far below.
  if (text.size() >= UINT32_MAX) throw ECalDAVError("The item's text is too large to read.");
  std::vector<uint32_t> starts;
  starts.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 2);
  // The unfolded lines are written over the text from its start: each line
  // read drops its line break at least, so writing never overtakes reading.
  char* const data = text.data();
  size_t written = 0;
  const auto write = [&](std::string_view part) {
    std::memmove(data + written, part.data(), part.size());
    written += part.size();
  };
  size_t current = 0;  // where the line being unfolded starts among the written bytes
  bool started = false, softBreak = false;
  // The line being unfolded is complete: it joins the one before when that
  // ends in a soft line break, else it is a line of its own.
  const auto complete = [&] {
    if (softBreak) {
      // The "=" that ended the line before goes.
      std::memmove(data + current - 1, data + current, written - current);
      --written;
    } else {
      starts.push_back(static_cast<uint32_t>(current));
    }
    softBreak = EndsInSoftBreak(std::string_view(data + starts.back(), written - starts.back()));
  };
  ForEachLine(text, [&](std::string_view raw) {
    if (started && !raw.empty() && (raw[0] == ' ' || raw[0] == '\t')) {
      write(raw.substr(1));
      return;
    }
    if (started) complete();
    current = written;
    write(raw);
    started = true;
  });
  if (started) complete();
  text.resize(written);
  starts.push_back(static_cast<uint32_t>(written));
  TLineList lines;
  lines.SetJoined(std::move(text), std::move(starts));
  return lines;
}

std::vector<std::string> UnfoldedLines(const std::string& text) {
  const TLineList list = UnfoldedLineList(text);
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(list.Count()));
  for (int32_t i = 0; i < list.Count(); ++i) lines.emplace_back(list.View(i));
  return lines;
}

std::vector<std::string_view> UnfoldedViews(const std::string& text,
                                            std::deque<std::string>& joined,
                                            const std::function<void()>& check) {
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::string_view current;    // the line being unfolded
  std::string* own = nullptr;  // its string when it was joined from pieces
  bool started = false, softBreak = false;
  const auto complete = [&] {
    if (softBreak) {
      // The "=" that ended the line before goes.
      std::string& line = joined.emplace_back(lines.back().substr(0, lines.back().size() - 1));
      lines.back() = line.append(current);
    } else {
      lines.push_back(current);
    }
    softBreak = EndsInSoftBreak(lines.back());
  };
  ForEachLine(text, [&](std::string_view raw) {
    if (started && !raw.empty() && (raw[0] == ' ' || raw[0] == '\t')) {
      if (!own) own = &joined.emplace_back(current);
      current = own->append(raw.substr(1));
      return;
    }
    if (started) complete();
    if (check && lines.size() % 4096 == 0) check();
    current = raw;
    own = nullptr;
    started = true;
  });
  if (started) complete();
  return lines;
}

int32_t BlockEnd(int32_t begin, int32_t count,
                 const std::function<std::string_view(int32_t)>& line) {
  int32_t depth = 0;
  for (int32_t i = begin + 1; i < count; ++i) {
    const std::string name = InPlace::PropName(line(i));
    if (name == "BEGIN") {
      ++depth;
    } else if (name == "END") {
      if (depth == 0) return i;
      --depth;
    }
  }
  return count;
}

}  // namespace CalDAV
