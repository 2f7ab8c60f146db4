#include "ReplyInput.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace CalDAV {

namespace {

// The well-formed UTF-8 sequence at `at` (RFC 3629 4): its length, or 0 when
// it is ill-formed; `Cut` when the text ends inside what could still become one.
struct TSequence {
  size_t Length = 0;
  bool Cut = false;
};

TSequence SequenceAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {1, false};
  const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  if (length == 0) return {};
  // Overlong forms, surrogates and code points beyond U+10FFFF show in the second byte.
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  for (size_t i = 1; i < length; ++i) {
    if (at + i == text.size()) return {0, true};
    const unsigned char next = byte(at + i);
    if (i == 1 ? next < low || next > high : (next & 0xC0) != 0x80) return {};
  }
  return {length, false};
}

// The first index from `at` on that holds a CR or starts a sequence that is not
// well-formed or is cut off; the text's size when there is none.
size_t CleanUntil(std::string_view text, size_t at) {
  constexpr uint64_t kHighBits = 0x8080808080808080u, kOnes = 0x0101010101010101u;
  while (at < text.size()) {
    // ASCII without CR, eight bytes at a time.
    uint64_t word;
    while (at + sizeof word <= text.size()) {
      std::memcpy(&word, text.data() + at, sizeof word);
      const uint64_t cr = word ^ (kOnes * '\r');
      if ((word & kHighBits) | ((cr - kOnes) & ~cr & kHighBits)) break;
      at += sizeof word;
    }
    if (at == text.size()) break;
    if (text[at] == '\r') return at;
    const TSequence sequence = SequenceAt(text, at);
    if (sequence.Length == 0) return at;
    at += sequence.Length;
  }
  return text.size();
}

bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string_view TUTF8Input::Ready(std::string_view piece, bool last) {
  if (FSkipLF && !piece.empty()) {
    if (piece.front() == '\n') piece.remove_prefix(1);
    FSkipLF = false;
  }
  std::string_view text = piece;
  if (!FCarried.empty()) {
    FJoined.assign(FCarried).append(piece);
    FCarried.clear();
    text = FJoined;
  }
  size_t at = CleanUntil(text, 0);
  if (at == text.size()) return text;
  if (!last && SequenceAt(text, at).Cut) {
    FCarried.assign(text.substr(at));
    return text.substr(0, at);
  }
  FReady.assign(text.substr(0, at));
  while (at < text.size()) {
    if (text[at] == '\r') {
      FReady += '\n';
      if (++at == text.size())
        FSkipLF = !last;
      else if (text[at] == '\n')
        ++at;
    } else if (SequenceAt(text, at).Cut && !last) {
      FCarried.assign(text.substr(at));
      break;
    } else {
      FReady += BadByteMark;
      ++at;
    }
    const size_t clean = CleanUntil(text, at);
    FReady.append(text.substr(at, clean - at));
    at = clean;
  }
  return FReady;
}

void TCDataCutter::Pass(std::string_view piece, const TSink& sink) {
  static constexpr std::string_view Open = "<![CDATA[", Close = "]]>", Cut = "]]><![CDATA[";
  size_t at = 0;      // where the search goes on
  size_t handed = 0;  // how much of the piece went to the sink
  // A marker that the last piece's end cut in two.
  const std::string_view first = FInSection ? Close : Open;
  const std::string joined = FTail + std::string(piece.substr(0, first.size() - 1));
  for (size_t start = 0; start < FTail.size(); ++start) {
    if (start + first.size() <= FTail.size() || joined.compare(start, first.size(), first) != 0)
      continue;
    at = start + first.size() - FTail.size();
    FInSection = !FInSection;
    FSectionBytes = 0;
    break;
  }
  size_t searched = at;  // the end of the last marker found
  for (;;) {
    const size_t found = piece.find(FInSection ? Close : Open, at);
    if (FInSection) {
      const size_t end = found == std::string_view::npos ? piece.size() : found;
      while (FSectionBytes + (end - at) > FLongestSection) {
        // A cut falls between characters, and not after a "]" that may begin the section's end.
        size_t cut = at + (FLongestSection - FSectionBytes);
        while (cut < end && (IsContinuation(piece[cut]) || cut == 0 || piece[cut - 1] == ']'))
          ++cut;
        if (cut >= end) break;
        sink(piece.substr(handed, cut - handed));
        sink(Cut);
        handed = at = cut;
        FSectionBytes = 0;
      }
      FSectionBytes += end - at;
    }
    if (found == std::string_view::npos) break;
    at = searched = found + (FInSection ? Close : Open).size();
    FInSection = !FInSection;
    FSectionBytes = 0;
  }
  sink(piece.substr(handed));
  // The bytes after the last marker that may begin the next one; pieces of a
  // few bytes add up.
  constexpr size_t kKept = Open.size() - 1;
  const std::string_view after = piece.substr(searched);
  if (searched == 0 && after.size() < kKept) {
    FTail.append(after);
    FTail.erase(0, FTail.size() - std::min(FTail.size(), kKept));
  } else {
    FTail.assign(after.substr(after.size() - std::min(after.size(), kKept)));
  }
}

}  // namespace CalDAV
