#pragma once
// The texts the server draws into its pictures (the metadata overlay, measurement values) in a small bitmap font of
// its own: 8 x 15 pixels a character, printable ASCII and Latin-1, drawn from a monospaced face once.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace refserver {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 15;

// The code points of UTF-8 text; a malformed byte counts as U+FFFD.
std::u32string decodeUtf8(std::string_view text);

// The glyph of a code point: kGlyphHeight rows, the leftmost pixel in each row's highest bit. A code point the
// font does not have is drawn as "?".
const uint8_t* glyphOf(char32_t code);

// The code points the font draws, in the order of its table.
const std::u32string& fontCharacters();

// Width in pixels of the text drawn at `scale` (each font pixel `scale` x `scale` picture pixels).
int textWidth(std::string_view utf8, int scale);

// Draws one line of text with its top left corner at (x, y), white on a darkened band a little larger than the
// text, clipped to the picture.
void drawText(std::vector<uint8_t>& pixels, int width, int height, int x, int y, std::string_view utf8, int scale);

} // namespace refserver
