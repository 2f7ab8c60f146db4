#include "ReplyInput.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Failures.h"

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

namespace {

constexpr std::string_view SectionOpen = "<![CDATA[", SectionClose = "]]>",
                           SectionCut = "]]><![CDATA[", CommentOpen = "<!--", CommentClose = "-->",
                           InstructionOpen = "<?", InstructionClose = "?>";

// The length of the longest end of `text` that is the start of `marker`, shorter than it.
size_t MarkerStartAtEnd(std::string_view text, std::string_view marker) {
  for (size_t length = std::min(text.size(), marker.size() - 1); length > 0; --length)
    if (text.substr(text.size() - length) == marker.substr(0, length)) return length;
  return 0;
}

}  // namespace

void TCDataCutter::Pass(std::string_view piece, const TSink& sink, bool last) {
  std::string_view text = piece;
  if (!FCarried.empty()) {
    FJoined.assign(FCarried).append(piece);
    FCarried.clear();
    text = FJoined;
  }
  size_t at = 0;      // where the search goes on
  size_t handed = 0;  // how much of the text went to the sink
  for (;;) {
    if (FPlace == TPlace::Content) {
      // The first of the three openers from `at` on.
      size_t found = std::string_view::npos;
      TPlace next = TPlace::Content;
      std::string_view opener;
      for (const auto& [marker, place] :
           {std::pair{SectionOpen, TPlace::Section}, std::pair{CommentOpen, TPlace::Comment},
            std::pair{InstructionOpen, TPlace::Instruction}}) {
        const size_t where = text.find(marker, at);
        if (where < found) {
          found = where;
          next = place;
          opener = marker;
        }
      }
      if (found == std::string_view::npos) break;
      at = found + opener.size();
      FPlace = next;
      FSectionBytes = 0;
      continue;
    }
    const std::string_view closer = FPlace == TPlace::Section   ? SectionClose
                                    : FPlace == TPlace::Comment ? CommentClose
                                                                : InstructionClose;
    const size_t found = text.find(closer, at);
    if (FPlace == TPlace::Section) {
      const size_t end = found == std::string_view::npos ? text.size() : found;
      while (FSectionBytes + (end - at) > FLongestSection) {
        // A cut falls between characters, and not after a "]" that may begin the section's end.
        size_t cut = at + (FLongestSection - FSectionBytes);
        while (cut < end && (IsContinuation(text[cut]) || cut == 0 || text[cut - 1] == ']')) ++cut;
        if (cut >= end) break;
        sink(text.substr(handed, cut - handed));
        sink(SectionCut);
        handed = at = cut;
        FSectionBytes = 0;
      }
      FSectionBytes += end - at;
    }
    if (found == std::string_view::npos) break;
    at = found + closer.size();
    FPlace = TPlace::Content;
  }
  // An end that may begin the next marker waits, so that each is found whole.
  size_t carried = 0;
  if (!last) {
    const std::string_view rest = text.substr(std::max(at, handed));
    if (FPlace == TPlace::Content)
      for (const auto marker : {SectionOpen, CommentOpen, InstructionOpen})
        carried = std::max(carried, MarkerStartAtEnd(rest, marker));
    else
      carried = MarkerStartAtEnd(rest, FPlace == TPlace::Section   ? SectionClose
                                       : FPlace == TPlace::Comment ? CommentClose
                                                                   : InstructionClose);
  }
  sink(text.substr(handed, text.size() - carried - handed));
  FCarried.assign(text.substr(text.size() - carried));
}

namespace {

constexpr size_t kLongestDeclaration = 1024;

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// The value of the declaration's encoding pseudo-attribute; empty for none.
std::string DeclaredEncoding(std::string_view declaration) {
  const size_t name = declaration.find("encoding");
  if (name == std::string_view::npos) return {};
  size_t at = declaration.find_first_not_of(" \t\r\n", name + 8);
  if (at == std::string_view::npos || declaration[at] != '=') return {};
  at = declaration.find_first_not_of(" \t\r\n", at + 1);
  if (at == std::string_view::npos || (declaration[at] != '"' && declaration[at] != '\''))
    return {};
  const size_t end = declaration.find(declaration[at], at + 1);
  if (end == std::string_view::npos) return {};
  return std::string(declaration.substr(at + 1, end - at - 1));
}

bool IsNamed(const std::string& encoding, std::initializer_list<const char*> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const char* prefix) {
    return strncasecmp(encoding.c_str(), prefix, strlen(prefix)) == 0;
  });
}

}  // namespace

TReplyEncoding DetectReplyEncoding(std::string_view head, bool last) {
  if (head.size() < 4 && !last) return TReplyEncoding::Undecided;
  if (StartsWith(head, "\xEF\xBB\xBF")) return TReplyEncoding::UTF8;
  // Byte order marks and "<?" in UTF-16 and UTF-32 of either order.
  for (const std::string_view start :
       {std::string_view("\xFE\xFF"), std::string_view("\xFF\xFE"), std::string_view("\0<\0?", 4),
        std::string_view("<\0?\0", 4), std::string_view("\0\0\0<", 4),
        std::string_view("<\0\0\0", 4), std::string_view("\0\0<\0", 4),
        std::string_view("\0<\0\0", 4)})
    if (StartsWith(head, start)) return TReplyEncoding::Other;
  // "<?xm" in EBCDIC: the parser reads the declaration's encoding itself.
  if (StartsWith(head, "\x4C\x6F\xA7\x94")) return TReplyEncoding::Other;
  if (!StartsWith(head, "<?xml")) {
    // "<?xm" may still become a declaration.
    const bool mayDeclare = head.size() < 5 && StartsWith("<?xml", head);
    return mayDeclare && !last ? TReplyEncoding::Undecided : TReplyEncoding::UTF8;
  }
  const size_t end = head.substr(0, kLongestDeclaration).find("?>");
  if (end == std::string_view::npos) {
    if (head.size() < kLongestDeclaration && !last) return TReplyEncoding::Undecided;
    throw EDOMParseError(
        "The server's reply could not be read: its XML declaration does not end.\r\nLine: 1");
  }
  const std::string encoding = DeclaredEncoding(head.substr(0, end));
  if (encoding.empty() || strcasecmp(encoding.c_str(), "utf-8") == 0 ||
      strcasecmp(encoding.c_str(), "utf8") == 0)
    return TReplyEncoding::UTF8;
  if (IsNamed(encoding, {"iso-8859-", "iso8859-", "latin", "us-ascii", "ascii", "windows-125",
                         "cp125", "koi8", "euc-"}))
    return TReplyEncoding::AsciiCompatible;
  return TReplyEncoding::Other;
}

}  // namespace CalDAV
