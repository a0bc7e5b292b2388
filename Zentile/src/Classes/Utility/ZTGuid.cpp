/*
 * Makes 16-byte identifiers from random bytes, an integer or text, and turns them back into text
 * or a hash. Parsing and printing share one byte order and dash layout, so a printed guid parses
 * back to an equal one.
 */
#include "Utility/ZTGuid.h"

#include <openssl/rand.h>

#include <string_view>

#include "base/Exception.h"

namespace {

// Gives 0 to 15, or -1 for any other character, which tryParseGuid treats as failure.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Group boundaries of the text form: dashes stand at these positions.
constexpr std::size_t kDashes[] = {8, 13, 18, 23};

bool isDashPosition(std::size_t i) {
    for (auto d : kDashes)
        if (d == i) return true;
    return false;
}

}  // namespace

ZTGuid::ZTGuid() : _uuid(createGuid()._uuid) {}

ZTGuid ZTGuid::createGuid() {
    ZTGuidBytes bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw base::Exception(base::NSInternalInconsistencyException, "No random bytes for a new guid");
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return ZTGuid(bytes);
}

const ZTGuid& ZTGuid::emptyGuid() {
    static const ZTGuid empty{ZTGuidBytes{}};
    return empty;
}

ZTGuid ZTGuid::guidWithInt(std::uintptr_t value) {
    ZTGuidBytes bytes{};
    auto low = static_cast<std::uint32_t>(value);
    // Shifting fixes the byte order whatever the machine's own: 0x01020304 is stored as 04 03 02
    // 01.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(low >> (8 * i));
    return ZTGuid(bytes);
}

ZTGuid ZTGuid::guidWithString(const std::string& text) {
    // Starts from zero bytes because the default constructor would draw random ones just to be
    // overwritten.
    ZTGuid guid{ZTGuidBytes{}};
    if (!tryParseGuid(text, guid))
        throw base::Exception("InvalidArgumentException",
                              "Unable to parse guid as input string has unexpected format: " + text);
    return guid;
}

bool ZTGuid::tryParseGuid(const std::optional<std::string>& text, ZTGuid& out) {
    if (!text || text->size() != 36) return false;
    const std::string& s = *text;
    ZTGuidBytes bytes{};
    std::size_t digit = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (isDashPosition(i)) {
            if (s[i] != '-') return false;
            continue;
        }
        int v = hexDigit(s[i]);
        if (v < 0) return false;
        // The first digit of a pair sets the high half and the second fills the low half: "a7"
        // gives 0xA0, then 0xA7. Dashes don't advance digit, so the 32 digits fill exactly 16
        // bytes.
        bytes[digit / 2] = static_cast<std::uint8_t>(digit % 2 == 0 ? v << 4 : bytes[digit / 2] | v);
        ++digit;
    }
    out = ZTGuid(bytes);
    return true;
}

std::string ZTGuid::stringValue() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < _uuid.size(); ++i) {
        // These byte indexes match kDashes: 4 bytes make 8 digits, so the first dash lands at
        // position 8.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kDigits[_uuid[i] >> 4]);
        text.push_back(kDigits[_uuid[i] & 0x0F]);
    }
    return text;
}

std::size_t ZTGuid::hash() const {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(_uuid.data()), _uuid.size()));
}
