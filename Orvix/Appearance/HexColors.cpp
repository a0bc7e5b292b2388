/*
 * Turns hexadecimal text into a colour with channels from 0 to 1. colorWithHexString strips and
 * checks the text and picks the layout by length, then colorComponentFrom reads each channel; text
 * that fits no layout ends in refuse, which throws.
 */
#include "Orvix/Appearance/HexColors.h"

#include "platform/base/Exception.h"
#include "platform/base/TextValues.h"

namespace orvix {

namespace {

[[noreturn]] void refuse(const std::string& given) {
    throw base::Exception(InvalidColorValueException,
                          "Color value " + given +
                              " is invalid.  It should be a hex value of the form #RBG, #ARGB, #RRGGBB, or #AARRGGBB");
}

}  // namespace

double colorComponentFrom(const std::string& string, std::size_t start, std::size_t length) {
    // The start is compared with the size first, so the unsigned subtraction after it cannot wrap.
    if ((length != 1 && length != 2) || start > string.size() || string.size() - start < length) refuse(string);
    std::string digits = string.substr(start, length);
    // For example "8" becomes "88", which is 8 * 16 + 8 = 136, or about 0.533 of 255.
    if (length == 1) digits += digits;
    int value = 0;
    for (char c : digits) {
        const int digit = base::hexDigitValue(c);
        if (digit < 0) refuse(string);
        value = value * 16 + digit;
    }
    return value / 255.0;
}

ui::Color colorWithHexString(const std::optional<std::string>& hexString) {
    // Errors quote the text as given, with its "#" and letter case.
    const std::string given = hexString.value_or("(null)");
    if (!hexString) refuse(given);
    std::string colour;
    for (char c : *hexString)
        if (c != '#') colour += base::asciiUppercase(c);
    // A digit that is not hexadecimal would read as part of a wrong colour; it is refused like a wrong length.
    for (char c : colour)
        if (base::hexDigitValue(c) < 0) refuse(given);
    auto c = [&](std::size_t start, std::size_t length) { return colorComponentFrom(colour, start, length); };
    switch (colour.size()) {
        case 3: return {c(0, 1), c(1, 1), c(2, 1), 1.0};
        // Alpha comes first in the text but last in the colour: "#8F00" gives red 1, green 0, blue
        // 0 and alpha 0.533.
        case 4: return {c(1, 1), c(2, 1), c(3, 1), c(0, 1)};
        case 6: return {c(0, 2), c(2, 2), c(4, 2), 1.0};
        case 8: return {c(2, 2), c(4, 2), c(6, 2), c(0, 2)};
        // An empty text or a lone "#" has length 0 and is refused here.
        default: refuse(given);
    }
}

}  // namespace orvix
