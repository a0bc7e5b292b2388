#pragma once
// A 128-bit identifier of views, cells, tasks, sessions, markup instances, command responses and stored resources.
//
// An immutable object (so it can travel in a base::Value, as the state tree's typed values do). Two guids are
// equal (isEqual, operator==) when their 16 bytes are equal, however each was made. The text form is 36
// characters, the bytes in order (byte 0 first) as lower-case hexadecimal digits in groups of 8-4-4-4-12; tables
// keyed by a guid use that text. Every operation is safe on any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Object.h"
#include "platform/base/UUID.h"

namespace zentile {

using ZTGuidBytes = std::array<std::uint8_t, 16>;

class ZTGuid : public base::Object {
public:
    using Ref = std::shared_ptr<ZTGuid>;

    // Fresh random bytes (a version-4 UUID from the platform's generator); also what plain creation gives.
    static Ref createGuid();
    static Ref create() { return createGuid(); }
    // The all-zero guid: one shared instance for the process.
    static const Ref& emptyGuid();
    static Ref guidWithBytes(const ZTGuidBytes& bytes);
    // Bytes 0..3 hold the low 32 bits, least significant first; the rest are zero. Session ids are made this way
    // from the number in the session address, and every per-session state path relies on the exact text.
    static Ref guidWithInt(std::uintptr_t value);
    static Ref guidWithCFUUID(const base::UUID& uuid);
    // Raises "InvalidArgumentException" when the text is not a guid (see tryParseGuid).
    static Ref guidWithString(const std::string& text);
    // The whole text must be 8-4-4-4-12 hexadecimal digits of either case: no braces, no blanks. On failure `out`
    // is left as it was.
    static bool tryParseGuid(const std::optional<std::string>& text, Ref& out);
    static ZTGuidBytes resetBytes() { return ZTGuidBytes{}; }

    // A new guid with the same bytes.
    Ref copy() const { return guidWithBytes(_uuid.bytes()); }
    const base::UUID& uuid() const { return _uuid; }
    const ZTGuidBytes& bytes() const { return _uuid.bytes(); }
    std::string stringValue() const;
    std::string description() const override { return stringValue(); }
    bool isGuidEmpty() const { return _uuid.bytes() == ZTGuidBytes{}; }

    bool isEqual(const base::Object* other) const override;
    bool operator==(const ZTGuid& other) const { return _uuid == other._uuid; }
    std::size_t hash() const override;

private:
    explicit ZTGuid(const base::UUID& uuid) : _uuid(uuid) {}

    const base::UUID _uuid;
};

}  // namespace zentile
