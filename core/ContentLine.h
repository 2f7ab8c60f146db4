// Content lines (RFC 5545 3.1): taking a line apart into name, parameters and
// value, decoding and escaping values, and converting text between UTF-16 and UTF-8.
#pragma once

#include <string>

namespace CalDAV {

std::string PropName(const std::string& line);
std::u16string PropParam(const std::string& line);
std::u16string PropValue(const std::string& line);
// WideToUTF8(PropValue(line)), without the way through UTF-16 where the value
// is well-formed UTF-8 already.
std::string PropValueUTF8(const std::string& line);
// True when the line's parameters carry ENCODING=QUOTED-PRINTABLE (any letter
// case): only then is its value quoted-printable, and only then may it be
// continued by a soft line break.
bool IsQuotedPrintable(const std::string& line);
// The value of the line's parameter `name` (any letter case) without its
// double quotes; empty when the line has no such parameter.
std::string ParamValue(const std::string& line, const std::string& name);
// The value of the line's parameter `name` as written, double quotes included.
std::string RawParamValue(const std::string& line, const std::string& name);
// The line up to the ":" that starts its value: the name and the parameters as written.
std::string LineHead(const std::string& line);
// True when the line's parameter `name` has the value `value`, both in any letter case.
bool ParamIs(const std::string& line, const std::string& name, const std::string& value);
std::string QPDecode(const std::string& text);
std::string WideToUTF8(const std::u16string& text);
std::u16string UTF8ToWide(const std::string& text);
std::string HrefFileName(const std::string& href);
// A TEXT value for a property line, escaped as RFC 5545 3.3.11 requires
// (backslash, ";", ",", and every line break as "\n"), in UTF-8.
std::string EscapeTextValue(const std::u16string& value);

}  // namespace CalDAV
