/*
 * Reads the number at the start of a state text as a double or a float through one shared
 * template, skipping leading white space and ignoring whatever follows, so "12.5 mm" gives 12.5.
 * Missing text, text without a leading number and values out of range give 0.
 */
#include "Orvix/Viewer/ViewerStateText.h"

#include <cctype>
#include <charconv>

namespace orvix {

namespace viewerstate {

namespace {

template <class Number>
Number leadingNumber(const std::optional<std::string>& text) {
    if (!text) return 0;
    std::string_view rest(*text);
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
    bool negative = false;
    // from_chars accepts no plus sign, so the sign is taken off here and a minus is applied to the
    // result.
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    // Only decimal forms: no hexadecimal, infinity or NaN spellings come out of a state text.
    if (rest.empty() || !(std::isdigit(static_cast<unsigned char>(rest.front())) || rest.front() == '.')) return 0;
    Number value = 0;
    auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    if (result.ec != std::errc()) return 0;
    return negative ? -value : value;
}

}  // namespace

double textDoubleValue(const std::optional<std::string>& text) { return leadingNumber<double>(text); }

float textFloatValue(const std::optional<std::string>& text) { return leadingNumber<float>(text); }

}  // namespace viewerstate

}  // namespace orvix
