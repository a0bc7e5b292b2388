/*
 * Owns a resizable run of bytes in a vector and offers it as raw pointers, a character view or
 * copies. The pointers from bytes() and mutableBytes() and the view borrow the storage, so they
 * end with the object and may dangle after append, resize or another change of size.
 */
#pragma once
// Contiguous bytes. A value type: copying copies the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base {

class Data {
public:
    Data() = default;
    Data(const void* bytes, std::size_t length)
        : _bytes(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + length) {}
    explicit Data(std::string_view text) : Data(text.data(), text.size()) {}
    explicit Data(std::vector<std::uint8_t> bytes) : _bytes(std::move(bytes)) {}

    const std::uint8_t* bytes() const { return _bytes.data(); }
    std::uint8_t* mutableBytes() { return _bytes.data(); }
    std::size_t length() const { return _bytes.size(); }
    bool empty() const { return _bytes.empty(); }

    void append(const void* bytes, std::size_t length) {
        auto p = static_cast<const std::uint8_t*>(bytes);
        _bytes.insert(_bytes.end(), p, p + length);
    }
    void append(const Data& other) { append(other.bytes(), other.length()); }
    // Growing fills the new bytes with zero; shrinking drops bytes from the end.
    void resize(std::size_t length) { _bytes.resize(length); }
    void clear() { _bytes.clear(); }

    Data subdata(std::size_t location, std::size_t length) const {
        if (location > _bytes.size()) return {};
        // Compares with what is left rather than adding location and length, which could overflow.
        // With 10 bytes, location 8 and length 5 give the last 2; a location past the end gives
        // empty data.
        if (length > _bytes.size() - location) length = _bytes.size() - location;
        return Data(_bytes.data() + location, length);
    }

    std::string_view view() const { return {reinterpret_cast<const char*>(_bytes.data()), _bytes.size()}; }
    std::string toString() const { return std::string(view()); }
    const std::vector<std::uint8_t>& vector() const { return _bytes; }

    bool operator==(const Data& other) const = default;

private:
    std::vector<std::uint8_t> _bytes;
};

}  // namespace base
