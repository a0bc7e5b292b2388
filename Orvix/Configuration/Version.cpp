/*
 * Reads dotted text into three numbers and orders versions by their printed form. Parsing starts
 * from 0.0.0 and overwrites only the fields whose segment readInteger accepts, so bad input lowers
 * a version instead of failing. isSameOrNewerThan works on toString, which means that any change
 * to the printed form also changes the ordering.
 */
#include "Orvix/Configuration/Version.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/base/TextValues.h"

namespace orvix {

namespace {

// An optional single sign, then at least one digit and nothing else, within the signed 64-bit range.
std::optional<std::int64_t> readInteger(std::string_view segment) {
    std::string_view digits = segment;
    bool negative = false;
    // Only one sign is taken off, so "+-5" fails the digit check below.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // from_chars takes no "+", and reads "-" itself so that the most negative value fits.
    std::string text = negative ? "-" + std::string(digits) : std::string(digits);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

Version::Ref Version::create(std::int64_t major, std::int64_t minor, std::int64_t patch) {
    return Ref(new Version(major, minor, patch));
}

Version::Ref Version::versionFromString(const std::string& text) {
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    for (std::size_t dot = text.find('.'); segments.size() < 3; dot = text.find('.', start)) {
        if (dot == std::string::npos) {
            segments.emplace_back(text.data() + start, text.size() - start);
            break;
        }
        segments.emplace_back(text.data() + start, dot - start);
        start = dot + 1;
    }
    auto version = create();
    std::int64_t* fields[] = {&version->_major, &version->_minor, &version->_patch};
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (auto value = readInteger(segments[i])) *fields[i] = *value;
    return version;
}

std::string Version::toString() const {
    return std::to_string(_major) + "." + std::to_string(_minor) + "." + std::to_string(_patch);
}

bool Version::isSameOrNewerThan(const Version& other) const {
    const std::string mine = toString();
    const std::string theirs = other.toString();
    for (std::size_t i = 0; i < mine.size() && i < theirs.size(); ++i) {
        const auto a = static_cast<unsigned char>(base::asciiLowercase(mine[i]));
        const auto b = static_cast<unsigned char>(base::asciiLowercase(theirs[i]));
        // The first difference decides: "4.10.0" against "4.2.0" stops at "1" and "2", so it is
        // older. A dot sorts below the digits, which makes "10.0.0" newer than "9.0.0" impossible
        // but newer than "1.0.0" true.
        if (a != b) return a > b;
    }
    return mine.size() >= theirs.size();
}

}  // namespace orvix
