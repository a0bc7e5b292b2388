#pragma once
// Escaping of text for XML output. The five special characters become entities; characters that XML 1.0 does
// not allow (controls other than tab, line feed and carriage return; U+FFFE and U+FFFF; surrogate code points
// and malformed UTF-8) are dropped, so the output is always well-formed UTF-8. Characters beyond the Basic
// Multilingual Plane are kept.
//
// A carriage return is written as "&#13;" and, inside attribute values, tab and line feed as "&#9;" and "&#10;":
// a reader normalises the literal characters (CR LF to LF in text, all three to a blank in attribute values), so
// only the references bring the value back unchanged.
#include <string>
#include <string_view>

namespace zentile {

enum class ZTXmlEscapeContext { Text, Attribute };

class ZTXmlOutput;

void ZTXmlAppendEscaped(std::string& out, std::string_view text, ZTXmlEscapeContext context);
void ZTXmlAppendEscaped(ZTXmlOutput& out, std::string_view text, ZTXmlEscapeContext context);

inline std::string ZTXmlEscaped(std::string_view text, ZTXmlEscapeContext context = ZTXmlEscapeContext::Text) {
    std::string out;
    ZTXmlAppendEscaped(out, text, context);
    return out;
}

}  // namespace zentile
