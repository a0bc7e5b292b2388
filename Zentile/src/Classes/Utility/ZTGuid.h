#pragma once
// A 128-bit identifier of views, cells, tasks, sessions, markup instances, command responses and stored resources.
//
// A value type: copies are independent and compare equal when their 16 bytes are equal, however each was made.
// The text form is 36 characters, the bytes in order (byte 0 first) as lower-case hexadecimal digits in groups of
// 8-4-4-4-12. Tables keyed by a guid use that text. Every operation is safe on any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

using ZTGuidBytes = std::array<std::uint8_t, 16>;

class ZTGuid {
public:
    // Fresh random bytes (a version-4 UUID), like createGuid().
    ZTGuid();
    explicit ZTGuid(const ZTGuidBytes& bytes) : _uuid(bytes) {}

    static ZTGuid createGuid();
    // The all-zero guid, made once for the process.
    static const ZTGuid& emptyGuid();
    static ZTGuid guidWithBytes(const ZTGuidBytes& bytes) { return ZTGuid(bytes); }
    // Bytes 0..3 hold the low 32 bits, least significant first; the rest are zero. Session ids are made this way
    // from the number in the session address, and every per-session state path relies on the exact text.
    static ZTGuid guidWithInt(std::uintptr_t value);
    // Raises "InvalidArgumentException" when the text is not a guid (see tryParseGuid).
    static ZTGuid guidWithString(const std::string& text);
    // The whole text must be 8-4-4-4-12 hexadecimal digits of either case: no braces, no blanks. On failure `out`
    // is left as it was.
    static bool tryParseGuid(const std::optional<std::string>& text, ZTGuid& out);
    static ZTGuidBytes resetBytes() { return ZTGuidBytes{}; }

    const ZTGuidBytes& uuid() const { return _uuid; }
    std::string stringValue() const;
    std::string description() const { return stringValue(); }
    bool isGuidEmpty() const { return _uuid == ZTGuidBytes{}; }

    bool isEqual(const ZTGuid& other) const { return _uuid == other._uuid; }
    bool isEqual(const ZTGuid* other) const { return other && isEqual(*other); }
    bool operator==(const ZTGuid& other) const = default;
    std::size_t hash() const;

private:
    ZTGuidBytes _uuid;
};

template <>
struct std::hash<ZTGuid> {
    std::size_t operator()(const ZTGuid& guid) const noexcept { return guid.hash(); }
};
