// A UTF-8 reply's bytes made ready for libxml2's push parser while they
// arrive, in pieces cut anywhere.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace CalDAV {

// U+FDD0, a noncharacter, stands in for each byte that is not part of a
// well-formed UTF-8 sequence (RFC 3629 4), so that the parser reads on and the
// resource that holds the byte can be named.
inline constexpr std::string_view BadByteMark = "\xEF\xB7\x90";

// Marks the bad bytes and turns every CR LF and lone CR into LF, as XML 1.0
// 2.11 has a parser do before it parses: libxml2's push parser hands CDATA
// sections on as they came.
class TUTF8Input {
 public:
  // The piece made ready, after what waited from the last one; valid until
  // the next call. A sequence or a CR the piece's end cuts off waits for the
  // next piece, unless `last`: no piece follows.
  std::string_view Ready(std::string_view piece, bool last);

 private:
  std::string FCarried;  // the start of a sequence the last piece cut off
  std::string FJoined;   // FCarried and the piece that follows it
  std::string FReady;
  bool FSkipLF = false;  // the last piece ended in a CR, already written as LF
};

// Cuts CDATA sections into adjacent sections of about `longestSection` bytes,
// which read as the same text: libxml2's push parser holds a section until it
// ends, and fails one longer than 10 MB unless XML_PARSE_HUGE lifts all of its
// limits. Comments and processing instructions are passed over as the parser
// passes over them, so that "<![CDATA[" inside one starts no section. The
// text must keep ASCII bytes for ASCII characters only (UTF-8, ISO 8859).
class TCDataCutter {
 public:
  using TSink = std::function<void(std::string_view)>;

  explicit TCDataCutter(size_t longestSection = 1 << 20) : FLongestSection(longestSection) {}

  // Hands the piece on to `sink`, in parts, with the cuts between them. The
  // bytes at its end that may begin a marker wait for the next piece, unless
  // `last`: no piece follows.
  void Pass(std::string_view piece, const TSink& sink, bool last = false);

 private:
  enum class TPlace { Content, Section, Comment, Instruction };
  const size_t FLongestSection;
  TPlace FPlace = TPlace::Content;
  size_t FSectionBytes = 0;  // since the section opened or was last cut
  std::string FCarried;      // the last piece's end, which may begin a marker
  std::string FJoined;       // FCarried and the piece that follows it
};

// How a reply's bytes go to the parser, as their start tells (XML 1.0 F.1).
enum class TReplyEncoding {
  Undecided,  // more bytes are needed
  UTF8,       // made ready with TUTF8Input, then cut with TCDataCutter
  // An encoding declared that writes ASCII characters as ASCII bytes and uses
  // none in any other character (ISO 8859, Windows code pages, EUC): only cut.
  AsciiCompatible,
  Other,  // UTF-16, UTF-32, EBCDIC and the rest: the parser decodes them whole
};

// Decides from the reply's first bytes: a byte order mark or the first
// characters' pattern, then the XML declaration's encoding. `last` when no
// bytes follow. Throws EDOMParseError when a declaration does not end within
// a kilobyte, since what it declares cannot be known.
TReplyEncoding DetectReplyEncoding(std::string_view head, bool last);

}  // namespace CalDAV
