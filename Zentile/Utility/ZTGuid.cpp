/*
 * Makes guids from bytes, numbers, platform UUIDs and text, and writes them back as text. Parsing
 * and writing use the same byte order, so a parsed text comes back the same but for lower case.
 * Equality and hash both depend on the wrapped UUID alone.
 */
#include "Zentile/Utility/ZTGuid.h"

#include <string_view>

#include "platform/base/Exception.h"
#include "platform/base/TextValues.h"

namespace zentile {

namespace {

bool isDashPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

ZTGuid::Ref ZTGuid::createGuid() { return Ref(new ZTGuid(base::UUID::random())); }

const ZTGuid::Ref& ZTGuid::emptyGuid() {
    static const auto* empty = new Ref(new ZTGuid(base::UUID(ZTGuidBytes{})));  // never released
    return *empty;
}

ZTGuid::Ref ZTGuid::guidWithBytes(const ZTGuidBytes& bytes) { return Ref(new ZTGuid(base::UUID(bytes))); }

ZTGuid::Ref ZTGuid::guidWithInt(std::uintptr_t value) {
    ZTGuidBytes bytes{};
    auto low = static_cast<std::uint32_t>(value);
    // Least significant byte first: 0x01020304 gives bytes 04 03 02 01 and a text starting
    // "04030201-0000".
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(low >> (8 * i));
    return guidWithBytes(bytes);
}

ZTGuid::Ref ZTGuid::guidWithCFUUID(const base::UUID& uuid) { return Ref(new ZTGuid(uuid)); }

ZTGuid::Ref ZTGuid::guidWithString(const std::string& text) {
    Ref guid;
    if (!tryParseGuid(text, guid))
        throw base::Exception("InvalidArgumentException",
                              "Unable to parse guid as input string has unexpected format: " + text);
    return guid;
}

bool ZTGuid::tryParseGuid(const std::optional<std::string>& text, Ref& out) {
    // 36 characters less 4 dashes leave 32 digits, so digit / 2 below stays within the 16 bytes.
    if (!text || text->size() != 36) return false;
    const std::string& s = *text;
    ZTGuidBytes bytes{};
    std::size_t digit = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (isDashPosition(i)) {
            if (s[i] != '-') return false;
            continue;
        }
        int v = base::hexDigitValue(s[i]);
        if (v < 0) return false;
        // The first digit of a pair sets the high half and the second is merged in: "a" gives
        // 0xa0, then "f" gives 0xaf.
        bytes[digit / 2] = static_cast<std::uint8_t>(digit % 2 == 0 ? v << 4 : bytes[digit / 2] | v);
        ++digit;
    }
    out = guidWithBytes(bytes);
    return true;
}

std::string ZTGuid::stringValue() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto& b = _uuid.bytes();
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        // i counts bytes, so dashes before bytes 4, 6, 8 and 10 fall at text positions 8, 13, 18
        // and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kDigits[b[i] >> 4]);
        text.push_back(kDigits[b[i] & 0x0F]);
    }
    return text;
}

bool ZTGuid::isEqual(const base::Object* other) const {
    auto guid = dynamic_cast<const ZTGuid*>(other);
    return guid && *guid == *this;
}

std::size_t ZTGuid::hash() const {
    const auto& b = _uuid.bytes();
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

}  // namespace zentile
