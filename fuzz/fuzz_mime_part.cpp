// One complete part (header block and body) read from arbitrary bytes, and the whole-buffer splitter over the same
// bytes. A part read from any bytes holds everything after its header block as its body; written out again with
// its own headers and a Content-Length of its body, it reads back the same: the headers as they were given, the
// body the length that Content-Length says.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "Zentile/Mime/ZTMime.h"
#include "Zentile/Mime/ZTMimePart.h"

using namespace zentile;

namespace {

// The header block is read as ISO Latin 1 and kept as UTF-8: back to the bytes it came from. Nothing else can be
// in it, every byte being one Latin 1 character.
std::string toLatin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            if (i + 1 >= utf8.size() || (c & 0xFE) != 0xC2) __builtin_trap();  // not from a Latin 1 byte
            out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
        }
    }
    return out;
}

std::string writtenOut(const ZTMimePart& part) {
    std::string out;
    if (part.contentType()) out += "Content-Type: " + toLatin1(*part.contentType()) + "\r\n";
    out += "Content-Length: " + std::to_string(part.data().length()) + "\r\n";
    if (part.contentDescription()) out += "Content-Description: " + toLatin1(*part.contentDescription()) + "\r\n";
    if (part.contentParameters() && !part.contentParameters()->empty()) {
        out += "Content-Parameters: ";
        for (const auto& [key, value] : *part.contentParameters()) out += toLatin1(key) + "=" + toLatin1(value) + ";";
        out += "\r\n";
    }
    out += "\r\n";
    out += part.data().toString();
    return out;
}

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "part parse broke its promise: %s\n", what);
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    base::Data bytes(data, size);
    auto part = ZTMimePart::create(bytes);
    const auto header = ZTMimePart::findHeader(bytes);
    if (header.location == ZTMimePart::NotFound) {
        check(part->data().empty() && !part->contentType() && !part->contentDescription(), "a part without headers");
    } else {
        const auto bodyAt = static_cast<std::size_t>(header.length);
        check(part->data().view() == bytes.view().substr(bodyAt), "the body is everything after the header block");

        // "Errors" parts count two bytes more than their body: the length written would not be theirs.
        if (part->contentDescription() != "Errors") {
            auto again = ZTMimePart::create(base::Data(writtenOut(*part)));
            check(again->contentType() == part->contentType(), "Content-Type as given");
            check(again->contentDescription() == part->contentDescription(), "Content-Description as given");
            check(again->contentParameters() == part->contentParameters(), "Content-Parameters as given");
            check(again->contentLength() == part->data().length(), "Content-Length as given");
            check(again->data() == part->data(), "the body of Content-Length bytes");
        }
    }

    auto mime = ZTMime::create(bytes);
    for (const auto& p : mime->parts()) check(p->data().length() <= size, "a split part within the buffer");
    return 0;
}
