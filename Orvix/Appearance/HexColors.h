#pragma once
// The UIColor (HexString) category: colours from hexadecimal text, as the brand style file writes them. Stateless; safe
// on any thread.
//
// Every "#" is removed and the rest upper-cased; by the remaining length the text is RGB, ARGB (one digit per
// channel, standing for the digit twice: "F" is 255), RRGGBB or AARRGGBB (two digits per channel); alpha is 1.0
// where the form has none. Each channel value v becomes v / 255.0.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"

namespace orvix {

// The exception raised for a text that is no colour; its reason names the text.
inline constexpr const char* InvalidColorValueException = "Invalid color value";

// Raises InvalidColorValueException ("Color value <text> is invalid.  It should be a hex value of the form #RBG,
// #ARGB, #RRGGBB, or #AARRGGBB") for any other length, and for digits that are not hexadecimal. An absent text
// reads as "(null)" and is refused the same way.
ui::Color colorWithHexString(const std::optional<std::string>& hexString);

// The component at start: one digit (doubled) or two, as a fraction of 255. The substring must lie inside the
// text and be hexadecimal (else InvalidColorValueException).
double colorComponentFrom(const std::string& string, std::size_t start, std::size_t length);

}  // namespace orvix
