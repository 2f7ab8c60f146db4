// Taking iCalendar content lines apart, decoding and escaping their values,
// and converting text between UTF-16 and UTF-8.
#include "ContentLine.h"

#include "LineView.h"

#include <algorithm>
#include <string_view>

namespace CalDAV {

namespace {

constexpr char16_t kReplacementChar = 0xFFFD;

// Where the name, the parameters and the value of a content line lie.
struct LineParts {
  std::string_view name;
  std::string_view params;
  std::string_view value;
};

// Splits at the first ";" and the first ":" outside double quotes, since a
// quoted parameter value may hold both (RFC 5545 3.1). Should the quotes not
// pair up, the first ":" of the line ends the parameters after all, so that a
// stray quote does not swallow the value.
LineParts SplitLine(std::string_view line) {
  size_t semicolon = std::string_view::npos;
  size_t colon = std::string_view::npos;
  bool quoted = false;
  for (size_t i = 0; i < line.size() && colon == std::string_view::npos; ++i) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ';' && semicolon == std::string_view::npos) {
      semicolon = i;
    } else if (!quoted && c == ':') {
      colon = i;
    }
  }
  if (colon == std::string_view::npos) {
    colon = line.find(':');
    if (colon == std::string_view::npos) return {{}, {}, line};
    semicolon = line.find(';');
  }
  LineParts parts;
  parts.value = line.substr(colon + 1);
  if (semicolon < colon) {
    parts.name = line.substr(0, semicolon);
    parts.params = line.substr(semicolon + 1, colon - semicolon - 1);
  } else {
    parts.name = line.substr(0, colon);
  }
  return parts;
}

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

std::string_view Unquoted(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// The value of the first parameter called name, as written; empty when there
// is none. Parameters are separated by ";" outside double quotes.
std::string_view FindParam(std::string_view params, std::string_view name) {
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i <= params.size(); ++i) {
    if (i < params.size() && params[i] == '"') quoted = !quoted;
    if (i == params.size() || (!quoted && params[i] == ';')) {
      const std::string_view param = params.substr(start, i - start);
      const size_t equals = param.find('=');
      if (equals != std::string_view::npos &&
          EqualsIgnoringAsciiCase(param.substr(0, equals), name)) {
        return param.substr(equals + 1);
      }
      start = i + 1;
    }
  }
  return {};
}

// Backslash escapes of a TEXT value (RFC 5545 3.3.11), undone in one pass so
// that an escaped backslash never starts another escape.
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t escape = std::min(text.find('\\', i), text.size());
    out.append(text.substr(i, escape - i));
    i = escape;
    if (i + 1 >= text.size()) continue;
    const char next = text[++i];
    if (next == 'n' || next == 'N') {
      out += "\r\n";
    } else {
      out += next;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsLineBreakAt(std::string_view text, size_t i) {
  return i < text.size() && (text[i] == '\r' || text[i] == '\n');
}

// Index after the spaces and tabs that start at i.
size_t SkipBlanks(std::string_view text, size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i;
}

// Index after the line break at i (CR LF, CR or LF).
size_t SkipLineBreak(std::string_view text, size_t i) {
  if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') return i + 2;
  return i + 1;
}

// One character decoded from UTF-8: its code point and the bytes it took.
struct DecodedChar {
  char32_t codePoint;
  size_t length;
};

uint8_t ByteAt(std::string_view text, size_t i) {
  return static_cast<uint8_t>(text[i]);
}

bool IsContinuation(uint8_t byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

// Decodes the sequence at i as the Unicode standard's table of well-formed
// UTF-8 has it (The Unicode Standard, table 3-7). An ill-formed sequence gives
// U+FFFD for its longest valid beginning, at least one byte.
DecodedChar DecodeStrict(std::string_view text, size_t i) {
  const uint8_t lead = ByteAt(text, i);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // range of the second byte
  char32_t codePoint = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {kReplacementChar, 1};
  }
  for (size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) return {kReplacementChar, k};
    const uint8_t byte = ByteAt(text, i + k);
    const bool valid = k == 1 ? byte >= low && byte <= high : IsContinuation(byte);
    if (!valid) return {kReplacementChar, k};
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  return {codePoint, length};
}

// A surrogate written as a three-byte sequence of its own (ED A0..BF xx),
// or 0 when there is none at i.
char16_t EncodedSurrogateAt(std::string_view text, size_t i) {
  if (i + 2 >= text.size() || ByteAt(text, i) != 0xED) return 0;
  const uint8_t second = ByteAt(text, i + 1), third = ByteAt(text, i + 2);
  if (second < 0xA0 || second > 0xBF || !IsContinuation(third)) return 0;
  return static_cast<char16_t>(0xD000 | ((second & 0x3F) << 6) | (third & 0x3F));
}

bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

void AppendUTF8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

std::string InPlace::PropName(std::string_view line) {
  // Where no quote comes before the first ";" or ":", the name is what stands
  // before it; SplitLine's rules give the same, except that a line with no
  // ":" at all has no name.
  size_t end = 0;
  while (end < line.size() && line[end] != ';' && line[end] != ':' && line[end] != '"') ++end;
  const bool plain = end < line.size() && line[end] != '"' &&
                     (line[end] == ':' || line.find(':', end) != std::string_view::npos);
  std::string name(plain ? line.substr(0, end) : SplitLine(line).name);
  for (char& c : name) c = AsciiUpper(c);
  return name;
}

std::string PropName(const std::string& line) {
  return InPlace::PropName(line);
}

std::u16string PropParam(const std::string& line) {
  return UTF8ToWide(std::string(SplitLine(line).params));
}

std::string ParamValue(const std::string& line, const std::string& name) {
  return std::string(Unquoted(FindParam(SplitLine(line).params, name)));
}

std::string RawParamValue(const std::string& line, const std::string& name) {
  return std::string(FindParam(SplitLine(line).params, name));
}

std::string LineHead(const std::string& line) {
  const auto valueStart = static_cast<size_t>(SplitLine(line).value.data() - line.data());
  // A line without ":" is all value.
  return valueStart == 0 ? std::string() : line.substr(0, valueStart - 1);
}

bool ParamIs(const std::string& line, const std::string& name, const std::string& value) {
  return EqualsIgnoringAsciiCase(ParamValue(line, name), value);
}

bool InPlace::IsQuotedPrintable(std::string_view line) {
  return EqualsIgnoringAsciiCase(Unquoted(FindParam(SplitLine(line).params, "ENCODING")),
                                 "QUOTED-PRINTABLE");
}

bool IsQuotedPrintable(const std::string& line) {
  return InPlace::IsQuotedPrintable(line);
}

namespace {

// The line's value decoded (quoted-printable, then the escapes), in the bytes
// PropValue converts to UTF-16.
std::string DecodedValue(const std::string& line) {
  const LineParts parts = SplitLine(line);
  if (!EqualsIgnoringAsciiCase(Unquoted(FindParam(parts.params, "ENCODING")), "QUOTED-PRINTABLE"))
    return Unescape(parts.value);
  return Unescape(QPDecode(std::string(parts.value)));
}

// Well-formed UTF-8 as UTF8ToWide reads it: every sequence well-formed and no
// surrogate, so that converting to UTF-16 and back gives the same bytes.
bool IsWellFormedUTF8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (ByteAt(text, i) < 0x80) {
      ++i;
      continue;
    }
    const DecodedChar decoded = DecodeStrict(text, i);
    if (decoded.codePoint == kReplacementChar &&
        text.compare(i, decoded.length, "\xEF\xBF\xBD") != 0)
      return false;
    i += decoded.length;
  }
  return true;
}

}  // namespace

std::u16string PropValue(const std::string& line) {
  return UTF8ToWide(DecodedValue(line));
}

std::string PropValueUTF8(const std::string& line) {
  std::string value = DecodedValue(line);
  if (IsWellFormedUTF8(value)) return value;
  return WideToUTF8(UTF8ToWide(value));
}

// RFC 2045 6.7: "=XX" is a byte, "=" at the end of a line is a soft line
// break, and blanks at the end of a line were added in transport. A "=" that
// starts neither is kept as it stands.
std::string QPDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '=') {
      const size_t afterBlanks = SkipBlanks(text, i + 1);
      if (afterBlanks == text.size()) break;
      if (IsLineBreakAt(text, afterBlanks)) {
        i = SkipLineBreak(text, afterBlanks);
        continue;
      }
      const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
      const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
      if (low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 3;
        continue;
      }
    } else if (c == ' ' || c == '\t') {
      const size_t afterBlanks = SkipBlanks(text, i);
      if (afterBlanks == text.size() || IsLineBreakAt(text, afterBlanks)) {
        i = afterBlanks;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

std::string WideToUTF8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      AppendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00));
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      // A lone surrogate has no UTF-8 form.
      AppendUTF8(out, kReplacementChar);
    } else {
      AppendUTF8(out, unit);
    }
  }
  return out;
}

std::u16string UTF8ToWide(const std::string& text) {
  // No character takes more code units than bytes: the result only shrinks.
  std::u16string out(text.size(), u'\0');
  char16_t* next = out.data();
  size_t i = 0;
  while (i < text.size()) {
    if (ByteAt(text, i) < 0x80) {
      *next++ = static_cast<char16_t>(text[i++]);
      continue;
    }
    // Surrogate pairs written as two three-byte sequences (CESU-8), as earlier
    // versions of this client stored them, still read as the pair.
    const char16_t high = EncodedSurrogateAt(text, i);
    const char16_t low = high ? EncodedSurrogateAt(text, i + 3) : 0;
    if (IsHighSurrogate(high) && IsLowSurrogate(low)) {
      *next++ = high;
      *next++ = low;
      i += 6;
      continue;
    }
    const DecodedChar decoded = DecodeStrict(text, i);
    if (decoded.codePoint >= 0x10000) {
      *next++ = static_cast<char16_t>(0xD800 + ((decoded.codePoint - 0x10000) >> 10));
      *next++ = static_cast<char16_t>(0xDC00 + ((decoded.codePoint - 0x10000) & 0x3FF));
    } else {
      *next++ = static_cast<char16_t>(decoded.codePoint);
    }
    i += decoded.length;
  }
  out.resize(static_cast<size_t>(next - out.data()));
  return out;
}

std::string HrefFileName(const std::string& href) {
  const size_t slash = href.rfind('/');
  return slash == std::string::npos ? href : href.substr(slash + 1);
}

std::string EscapeTextValue(const std::u16string& value) {
  const std::string text = WideToUTF8(value);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || c == ';' || c == ',') {
      out += '\\';
      out += c;
    } else if (c == '\r' || c == '\n') {
      out += "\\n";
      i = SkipLineBreak(text, i) - 1;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace CalDAV
