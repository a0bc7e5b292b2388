// The intended-use text of a server: its body read in the charset its answer names.
//
// - Any bytes under any charset name (known, unknown or empty) give text, never an exception or a crash.
// - The text is well-formed UTF-8 (what does not decode is replaced), so every later use of it as text is safe.
// - Valid UTF-8 read without a charset comes back unchanged.
//
// The first byte picks the charset name; the rest is the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <unicode/utf8.h>

#include "Orvix/Operations/LoadIndicationsForUseOperation.h"

using namespace orvix;

namespace {

bool isWellFormedUTF8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::optional<std::string> charsets[] = {
        std::nullopt, std::string(), "utf-8", "ISO-8859-1", "windows-1252", "Shift_JIS", "UTF-16", "UTF-16BE",
        "GB18030", "EUC-KR", "x-no-such-charset", "utf-7", "UTF-32",
    };
    const auto& charset = charsets[data[0] % (sizeof charsets / sizeof charsets[0])];
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string text = LoadIndicationsForUseOperation::textOfBody(base::Data(std::string_view(body)), charset);
    if (!isWellFormedUTF8(text)) std::abort();
    if ((!charset || charset->empty()) && isWellFormedUTF8(body) && text != body) std::abort();
    return 0;
}
