#pragma once
// Random (version 4) universally unique identifiers, from OpenSSL's generator.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace base {

class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // A new random identifier. Throws base::Exception when the system has no randomness to give.
    static UUID random();
    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" in either letter case; nullopt for anything else.
    static std::optional<UUID> fromString(const std::string& text);

    explicit UUID(const Bytes& bytes) : _bytes(bytes) {}
    const Bytes& bytes() const { return _bytes; }
    // Upper case, with hyphens.
    std::string UUIDString() const;

    bool operator==(const UUID&) const = default;
    auto operator<=>(const UUID&) const = default;

private:
    Bytes _bytes;
};

}  // namespace base
