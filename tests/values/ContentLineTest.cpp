/*
 * Parameterised tests for the content-line helpers. They cover splitting a line into name,
 * parameters and value; decoding escaped, quoted-printable and UTF-8 values; finding a parameter;
 * quoted-printable decoding; UTF-16 to UTF-8 encoding; text escaping; and taking the file name
 * from an href. Each table of cases feeds one TEST_P body, and the PrintTo overloads give gtest
 * readable case names in failure output.
 */
#include "CalDAV.h"

#include <gtest/gtest.h>

using namespace CalDAV;

namespace {

// The name is expected upper-case and as bytes; parameters and value come back as UTF-16.
struct SplitCase {
  std::string line;
  std::string name;
  std::u16string params;
  std::u16string value;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.line;
}

class ContentLineSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(ContentLineSplit, GivesNameParametersAndValue) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(PropName(c.line), c.name);
  EXPECT_EQ(PropParam(c.line), c.params);
  EXPECT_EQ(PropValue(c.line), c.value);
}

// A line without ':' has no name, and all of it is the value ("X;Y"). A ';' after the first ':'
// stays in the value ("a;b"). Only ASCII letters in the name are upper-cased. A '"' in the name
// starts no quoting. A quote left open still lets the last ':' split the line, as in
// "X;P=\"a:b\"".
INSTANTIATE_TEST_SUITE_P(
    Lines, ContentLineSplit,
    testing::Values(
        SplitCase{"DTSTART;VALUE=DATE:20240115", "DTSTART", u"VALUE=DATE", u"20240115"},
        SplitCase{"summary:Lunch", "SUMMARY", u"", u"Lunch"},
        SplitCase{"DESCRIPTION:a;b", "DESCRIPTION", u"", u"a;b"}, SplitCase{"X;Y", "", u"", u"X;Y"},
        SplitCase{":value", "", u"", u"value"}, SplitCase{";P=1:value", "", u"P=1", u"value"},
        SplitCase{"NAME:", "NAME", u"", u""},
        SplitCase{"x-wr-\xC3\xA9:v", "X-WR-\xC3\xA9", u"", u"v"},
        SplitCase{"ATTENDEE;CN=Jos\xC3\xA9:mailto:j@x", "ATTENDEE", u"CN=Jos\u00E9", u"mailto:j@x"},
        // Quoted parameter values may hold ":" and ";".
        SplitCase{"DTSTART;TZID=\"(UTC+01:00) Amsterdam, Berlin\":20240115T093000", "DTSTART",
                  u"TZID=\"(UTC+01:00) Amsterdam, Berlin\"", u"20240115T093000"},
        SplitCase{"ATTENDEE;CN=\"Doe; John\";ROLE=CHAIR:mailto:j@example.com", "ATTENDEE",
                  u"CN=\"Doe; John\";ROLE=CHAIR", u"mailto:j@example.com"},
        // An unpaired quote does not swallow the value.
        SplitCase{"X-A;P=\"open:value", "X-A", u"P=\"open", u"value"},
        SplitCase{"X\"A;P=1:v", "X\"A", u"P=1", u"v"}, SplitCase{"X\"A:v", "X\"A", u"", u"v"},
        SplitCase{"X;P=\"a:b\"", "X", u"P=\"a", u"b\""}));

struct ValueCase {
  std::string line;
  std::u16string value;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << c.line;
}

class ValueDecoding : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueDecoding, DecodesTheValue) {
  EXPECT_EQ(PropValue(GetParam().line), GetParam().value);
  // The same value in UTF-8, read without the way through UTF-16.
  EXPECT_EQ(PropValueUTF8(GetParam().line), WideToUTF8(GetParam().value));
}

// A backslash before ',', ';' or another backslash yields that character, and \n and \N both yield
// CR LF. An unknown escape such as \x keeps only the x, and a trailing lone backslash is dropped.
// Text without backslashes, like <&bs>, passes unchanged.
INSTANTIATE_TEST_SUITE_P(
    Escapes, ValueDecoding,
    testing::Values(ValueCase{"X:a\\,b\\;c\\\\d\\ne", u"a,b;c\\d\r\ne"},
                    ValueCase{"X:a\\\\nb", u"a\\nb"},  // an escaped backslash, then n
                    ValueCase{"X:a\\Nb", u"a\r\nb"}, ValueCase{"X:<&bs>", u"<&bs>"},
                    ValueCase{"X:a\\xb", u"axb"}, ValueCase{"X:ends\\", u"ends"},
                    ValueCase{"X:\\\\\\\\", u"\\\\"}));

// The ENCODING parameter is matched by name without regard to case, and its value may be quoted.
// The same words in the value, or inside another parameter's value, leave the text as it is, and
// BASE64 is not decoded. A URL ending in '=' is untouched because it has no ENCODING parameter.
INSTANTIATE_TEST_SUITE_P(
    QuotedPrintable, ValueDecoding,
    testing::Values(ValueCase{"DESCRIPTION;ENCODING=QUOTED-PRINTABLE:caf=C3=A9", u"caf\u00E9"},
                    ValueCase{"DESCRIPTION;encoding=quoted-printable:caf=c3=a9", u"caf\u00E9"},
                    ValueCase{"DESCRIPTION;CHARSET=UTF-8;ENCODING=\"QUOTED-PRINTABLE\":a=3Db",
                              u"a=b"},
                    // Only the parameter makes a value quoted-printable.
                    ValueCase{"SUMMARY:QUOTED-PRINTABLE caf=C3=A9", u"QUOTED-PRINTABLE caf=C3=A9"},
                    ValueCase{"X-A;X-NOTE=ENCODING=QUOTED-PRINTABLE:a=3D", u"a=3D"},
                    ValueCase{"ATTACH;ENCODING=BASE64;VALUE=BINARY:QUJD=", u"QUJD="},
                    ValueCase{"URL:http://example.com/?a=", u"http://example.com/?a="}));

// Invalid input becomes U+FFFD and decoding continues after it. A truncated sequence or a stray
// byte gives one replacement. An overlong form, a code point above the range, or a lone encoded
// surrogate gives one replacement per byte, as the counts in these cases show.
INSTANTIATE_TEST_SUITE_P(
    Utf8, ValueDecoding,
    testing::Values(ValueCase{"X:\xC3\xA9", u"\u00E9"}, ValueCase{"X:\xE2\x82\xAC", u"\u20AC"},
                    ValueCase{"X:Party \xF0\x9F\x8E\x89!", u"Party \U0001F389!"},
                    // A malformed byte reads as U+FFFD and the rest is kept.
                    ValueCase{"X:caf\xE9 ok", u"caf\uFFFD ok"},
                    ValueCase{"X:a\xE2\x82", u"a\uFFFD"},
                    ValueCase{"X:\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong form
                    ValueCase{"X:\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
                    ValueCase{"X:\xED\xA0\x80x", u"\uFFFD\uFFFD\uFFFDx"},  // lone encoded surrogate
                    // A pair stored as two three-byte sequences still reads as the pair.
                    ValueCase{"X:\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},
                    ValueCase{"X:\xEF\xBF\xBD\xEF\xB7\x90z", u"\uFFFD\uFDD0z"}));

// Parameter names match without regard to case and the first match wins (A=1 before A=2);
// surrounding quotes are removed from the result. A parameter without '=', or a match found only
// after the value's ':', gives an empty string.
TEST(ParamValue, FindsTheFirstParameterOfThatName) {
  EXPECT_EQ(ParamValue("DTSTART;TZID=Europe/Berlin:20240115T100000", "TZID"), "Europe/Berlin");
  EXPECT_EQ(ParamValue("DTSTART;tzid=\"(UTC+01:00) Amsterdam, Berlin\":1", "TZID"),
            "(UTC+01:00) Amsterdam, Berlin");
  EXPECT_EQ(ParamValue("X;A=1;VALUE=DATE;A=2:v", "a"), "1");
  EXPECT_EQ(ParamValue("X;VALUE=DATE:v", "TZID"), "");
  EXPECT_EQ(ParamValue("X;TZID:v", "TZID"), "");
  EXPECT_EQ(ParamValue("X:v;TZID=a", "TZID"), "");  // in the value, not a parameter
}

// An '=' followed by two hex digits becomes that byte, and an '=' before CR LF or LF is a soft
// break and vanishes. Spaces and tabs before a line break or at the end are trimmed. A final lone
// '=' is dropped, and an '=' followed by anything else is copied as it stands.
TEST(QPDecode, DecodesBytesSoftBreaksAndTrailingBlanks) {
  EXPECT_EQ(QPDecode("caf=C3=A9"), "caf\xC3\xA9");
  EXPECT_EQ(QPDecode("a=\r\nb=\nc"), "abc");
  EXPECT_EQ(QPDecode("line  \r\nnext\t "), "line\r\nnext");
  EXPECT_EQ(QPDecode("end="), "end");
  EXPECT_EQ(QPDecode("=4=ZZ=3"), "=4=ZZ=3");  // not an escape: kept as it stands
  EXPECT_EQ(QPDecode("a b"), "a b");
}

struct EncodeCase {
  std::u16string text;
  std::string bytes;
};

// Prints the bytes through gtest, so non-ASCII bytes show as escapes in the case name.
void PrintTo(const EncodeCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.bytes);
}

class WideToUTF8Encoding : public testing::TestWithParam<EncodeCase> {};

// The round trip is checked only when the three bytes written for a lone surrogate are absent,
// since the surrogate cannot be recovered from them.
TEST_P(WideToUTF8Encoding, WritesStandardUTF8AndReadsItBack) {
  EXPECT_EQ(WideToUTF8(GetParam().text), GetParam().bytes);
  if (GetParam().bytes.find("\xEF\xBF\xBD") == std::string::npos) {
    EXPECT_EQ(UTF8ToWide(GetParam().bytes), GetParam().text);
  }
}

// Covers empty text, the one- to four-byte forms up to U+10FFFF, and a lone surrogate at either
// end of the text.
INSTANTIATE_TEST_SUITE_P(
    Texts, WideToUTF8Encoding,
    testing::Values(EncodeCase{u"", ""}, EncodeCase{u"abc", "abc"},
                    EncodeCase{u"\u00E9", "\xC3\xA9"}, EncodeCase{u"\u20AC", "\xE2\x82\xAC"},
                    EncodeCase{u"\U0001F389", "\xF0\x9F\x8E\x89"},
                    EncodeCase{u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
                    // A lone surrogate has no UTF-8 form.
                    EncodeCase{std::u16string(1, char16_t(0xD83C)) + u"x", "\xEF\xBF\xBDx"},
                    EncodeCase{u"x" + std::u16string(1, char16_t(0xDF89)), "x\xEF\xBF\xBD"}));

// Backslash, ';' and ',' gain a backslash. CR LF, a lone CR and a lone LF each become one \n, so
// LF followed by CR counts as two breaks. Other characters are written as UTF-8.
TEST(EscapeTextValue, EscapesAsRfc5545Requires) {
  EXPECT_EQ(EscapeTextValue(u"a\\b;c,d"), "a\\\\b\\;c\\,d");
  EXPECT_EQ(EscapeTextValue(u"1\r\n2\r3\n4\n\r5"), "1\\n2\\n3\\n4\\n\\n5");
  EXPECT_EQ(EscapeTextValue(u"caf\u00E9 \U0001F389"), "caf\xC3\xA9 \xF0\x9F\x8E\x89");
  EXPECT_EQ(EscapeTextValue(u""), "");
}

// Escaping and then reading back must give the typed text exactly, including a backslash followed
// by n, which must not turn into a line break.
TEST(EscapeTextValue, ReadsBackThroughPropValue) {
  const std::u16string typed = u"C:\\temp; a, b\r\nnext \\n line";
  EXPECT_EQ(PropValue("DESCRIPTION:" + EscapeTextValue(typed)), typed);
}

// Only the part after the last '/' is returned, so a trailing slash or an empty href gives an
// empty name, and percent escapes stay encoded.
TEST(HrefFileName, GivesTheLastPathSegment) {
  EXPECT_EQ(HrefFileName("/calendars/user/home/abc.ics"), "abc.ics");
  EXPECT_EQ(HrefFileName("abc.ics"), "abc.ics");
  EXPECT_EQ(HrefFileName("/calendars/user/"), "");
  EXPECT_EQ(HrefFileName(""), "");
  EXPECT_EQ(HrefFileName("/a%20b.ics"), "a%20b.ics");
}

}  // namespace
