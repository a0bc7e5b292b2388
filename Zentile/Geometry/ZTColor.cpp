/*
 * Builds colours from channels, from a table of named colours or from hexadecimal text, and turns
 * them back into text or packed 32-bit integers. Names go through convertKnownColorStringToEnum()
 * to a table index, and fromKnownColor() unpacks that entry's ARGB value into four 8-bit channels.
 * Hexadecimal text is cut into two-character pairs, each scanned into one channel. Bad input is
 * answered differently by route: an out-of-range index raises, an unknown name gives nullopt, and
 * hexadecimal text gives nullopt, red or a partly filled colour depending on what is wrong with
 * it.
 */
#include "Zentile/Geometry/ZTColor.h"

#include <cstdio>
#include <string_view>

#include "Zentile/Utility/ZTUnicode.h"
#include "platform/base/Exception.h"

namespace zentile {

namespace {

// One named colour: the name without the "ZTKnownColor" prefix, and its value with alpha in the
// top byte, then red, green and blue.
struct KnownColorEntry {
    const char* name;
    std::uint32_t argb;
};

// Indexed by ZTKnownColor; alphabetical by name, Transparent included.
constexpr KnownColorEntry kKnownColors[] = {
    {"AliceBlue", 0xFFF0F8FFu},
    {"AntiqueWhite", 0xFFFAEBD7u},
    {"Aqua", 0xFF00FFFFu},
    {"Aquamarine", 0xFF7FFFD4u},
    {"Azure", 0xFFF0FFFFu},
    {"Beige", 0xFFF5F5DCu},
    {"Bisque", 0xFFFFE4C4u},
    {"Black", 0xFF000000u},
    {"BlanchedAlmond", 0xFFFFEBCDu},
    {"Blue", 0xFF0000FFu},
    {"BlueViolet", 0xFF8A2BE2u},
    {"Brown", 0xFFA52A2Au},
    {"BurlyWood", 0xFFDEB887u},
    {"CadetBlue", 0xFF5F9EA0u},
    {"Chartreuse", 0xFF7FFF00u},
    {"Chocolate", 0xFFD2691Eu},
    {"Coral", 0xFFFF7F50u},
    {"CornflowerBlue", 0xFF6495EDu},
    {"Cornsilk", 0xFFFFF8DCu},
    {"Crimson", 0xFFDC143Cu},
    {"Cyan", 0xFF00FFFFu},
    {"DarkBlue", 0xFF00008Bu},
    {"DarkCyan", 0xFF008B8Bu},
    {"DarkGoldenrod", 0xFFB8860Bu},
    {"DarkGray", 0xFFA9A9A9u},
    {"DarkGreen", 0xFF006400u},
    {"DarkKhaki", 0xFFBDB76Bu},
    {"DarkMagenta", 0xFF8B008Bu},
    {"DarkOliveGreen", 0xFF556B2Fu},
    {"DarkOrange", 0xFFFF8C00u},
    {"DarkOrchid", 0xFF9932CCu},
    {"DarkRed", 0xFF8B0000u},
    {"DarkSalmon", 0xFFE9967Au},
    {"DarkSeaGreen", 0xFF8FBC8Bu},
    {"DarkSlateBlue", 0xFF483D8Bu},
    {"DarkSlateGray", 0xFF2F4F4Fu},
    {"DarkTurquoise", 0xFF00CED1u},
    {"DarkViolet", 0xFF9400D3u},
    {"DeepPink", 0xFFFF1493u},
    {"DeepSkyBlue", 0xFF00BFFFu},
    {"DimGray", 0xFF696969u},
    {"DodgerBlue", 0xFF1E90FFu},
    {"Firebrick", 0xFFB22222u},
    {"FloralWhite", 0xFFFFFAF0u},
    {"ForestGreen", 0xFF228B22u},
    {"Fuchsia", 0xFFFF00FFu},
    {"Gainsboro", 0xFFDCDCDCu},
    {"GhostWhite", 0xFFF8F8FFu},
    {"Gold", 0xFFFFD700u},
    {"Goldenrod", 0xFFDAA520u},
    {"Gray", 0xFF808080u},
    {"Green", 0xFF008000u},
    {"GreenYellow", 0xFFADFF2Fu},
    {"Honeydew", 0xFFF0FFF0u},
    {"HotPink", 0xFFFF69B4u},
    {"IndianRed", 0xFFCD5C5Cu},
    {"Indigo", 0xFF4B0082u},
    {"Ivory", 0xFFFFFFF0u},
    {"Khaki", 0xFFF0E68Cu},
    {"Lavender", 0xFFE6E6FAu},
    {"LavenderBlush", 0xFFFFF0F5u},
    {"LawnGreen", 0xFF7CFC00u},
    {"LemonChiffon", 0xFFFFFACDu},
    {"LightBlue", 0xFFADD8E6u},
    {"LightCoral", 0xFFF08080u},
    {"LightCyan", 0xFFE0FFFFu},
    {"LightGoldenrodYellow", 0xFFFAFAD2u},
    {"LightGray", 0xFFD3D3D3u},
    {"LightGreen", 0xFF90EE90u},
    {"LightPink", 0xFFFFB6C1u},
    {"LightSalmon", 0xFFFFA07Au},
    {"LightSeaGreen", 0xFF20B2AAu},
    {"LightSkyBlue", 0xFF87CEFAu},
    {"LightSlateGray", 0xFF778899u},
    {"LightSteelBlue", 0xFFB0C4DEu},
    {"LightYellow", 0xFFFFFFE0u},
    {"Lime", 0xFF00FF00u},
    {"LimeGreen", 0xFF32CD32u},
    {"Linen", 0xFFFAF0E6u},
    {"Magenta", 0xFFFF00FFu},
    {"Maroon", 0xFF800000u},
    {"MediumAquamarine", 0xFF66CDAAu},
    {"MediumBlue", 0xFF0000CDu},
    {"MediumOrchid", 0xFFBA55D3u},
    {"MediumPurple", 0xFF9370DBu},
    {"MediumSeaGreen", 0xFF3CB371u},
    {"MediumSlateBlue", 0xFF7B68EEu},
    {"MediumSpringGreen", 0xFF00FA9Au},
    {"MediumTurquoise", 0xFF48D1CCu},
    {"MediumVioletRed", 0xFFC71585u},
    {"MidnightBlue", 0xFF191970u},
    {"MintCream", 0xFFF5FFFAu},
    {"MistyRose", 0xFFFFE4E1u},
    {"Moccasin", 0xFFFFE4B5u},
    {"NavajoWhite", 0xFFFFDEADu},
    {"Navy", 0xFF000080u},
    {"OldLace", 0xFFFDF5E6u},
    {"Olive", 0xFF808000u},
    {"OliveDrab", 0xFF6B8E23u},
    {"Orange", 0xFFFFA500u},
    {"OrangeRed", 0xFFFF4500u},
    {"Orchid", 0xFFDA70D6u},
    {"PaleGoldenrod", 0xFFEEE8AAu},
    {"PaleGreen", 0xFF98FB98u},
    {"PaleTurquoise", 0xFFAFEEEEu},
    {"PaleVioletRed", 0xFFDB7093u},
    {"PapayaWhip", 0xFFFFEFD5u},
    {"PeachPuff", 0xFFFFDAB9u},
    {"Peru", 0xFFCD853Fu},
    {"Pink", 0xFFFFC0CBu},
    {"Plum", 0xFFDDA0DDu},
    {"PowderBlue", 0xFFB0E0E6u},
    {"Purple", 0xFF800080u},
    {"Red", 0xFFFF0000u},
    {"RosyBrown", 0xFFBC8F8Fu},
    {"RoyalBlue", 0xFF4169E1u},
    {"SaddleBrown", 0xFF8B4513u},
    {"Salmon", 0xFFFA8072u},
    {"SandyBrown", 0xFFF4A460u},
    {"SeaGreen", 0xFF2E8B57u},
    {"SeaShell", 0xFFFFF5EEu},
    {"Sienna", 0xFFA0522Du},
    {"Silver", 0xFFC0C0C0u},
    {"SkyBlue", 0xFF87CEEBu},
    {"SlateBlue", 0xFF6A5ACDu},
    {"SlateGray", 0xFF708090u},
    {"Snow", 0xFFFFFAFAu},
    {"SpringGreen", 0xFF00FF7Fu},
    {"SteelBlue", 0xFF4682B4u},
    {"Tan", 0xFFD2B48Cu},
    {"Teal", 0xFF008080u},
    {"Thistle", 0xFFD8BFD8u},
    {"Tomato", 0xFFFF6347u},
    {"Transparent", 0x00FFFFFFu},
    {"Turquoise", 0xFF40E0D0u},
    {"Violet", 0xFFEE82EEu},
    {"Wheat", 0xFFF5DEB3u},
    {"White", 0xFFFFFFFFu},
    {"WhiteSmoke", 0xFFF5F5F5u},
    {"Yellow", 0xFFFFFF00u},
    {"YellowGreen", 0xFF9ACD32u},
};
// Catches an enumerator added without a table row, or the reverse. It checks only the count: two
// rows in the wrong order still compile and would give both names the wrong index.
static_assert(sizeof kKnownColors / sizeof kKnownColors[0] == ZTKnownColorLastColor + 1);

// Lookup names must carry this prefix, while the table rows omit it.
constexpr std::string_view kNamePrefix = "ZTKnownColor";

// Returns the digit's value from 0 to 15, or -1 for any other character, which scanPair() uses as
// its stop signal.
int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The accepted set is the ASCII white space plus the Unicode spaces and line separators listed
// here. The 0x2000 range ends at 0x200A, so the zero-width space 0x200B is not skipped and makes a
// pair starting with it count as having no digit.
bool isScannerSkipped(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Reads one pair of characters the way the platform's hexadecimal scanner does: leading white space skipped,
// digits of either case until the first other character. A pair without a digit leaves the channel alone.
void scanPair(std::u16string_view pair, std::uint8_t& channel) {
    // Examples: "1G" gives 1, because scanning stops at G; " F" gives 15; "G1" starts with a
    // non-digit and changes nothing.
    std::size_t i = 0;
    while (i < pair.size() && isScannerSkipped(pair[i])) ++i;
    if (i == pair.size() || hexDigit(pair[i]) < 0) return;
    unsigned value = 0;
    for (; i < pair.size() && hexDigit(pair[i]) >= 0; ++i) value = value * 16 + static_cast<unsigned>(hexDigit(pair[i]));
    // Callers pass pairs of two characters, so the value is at most 0xFF and the narrowing loses
    // nothing.
    channel = static_cast<std::uint8_t>(value);
}

}  // namespace

ZTColor ZTColor::colorWithArgb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    ZTColor c;
    c._a = a, c._r = r, c._g = g, c._b = b;
    return c;
}

ZTColor ZTColor::colorWithRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return colorWithArgb(255, r, g, b); }

// The range check must come first, because the number is used directly as the table index.
ZTColor ZTColor::fromKnownColor(int knownColor) {
    if (knownColor < ZTKnownColorFirstColor || knownColor > ZTKnownColorLastColor)
        throw base::Exception("ArgumentException",
                              "fromKnowColor: Invalid known color specified: " + std::to_string(knownColor));
    std::uint32_t argb = kKnownColors[knownColor].argb;
    // Each cast keeps the low 8 bits after the shift. CornflowerBlue, 0xFF6495ED, gives alpha 255,
    // red 100, green 149 and blue 237. Transparent, 0x00FFFFFF, gives alpha 0 with the other three
    // channels at 255.
    return colorWithArgb(static_cast<std::uint8_t>(argb >> 24), static_cast<std::uint8_t>(argb >> 16),
                         static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb));
}

// Matching is exact and case-sensitive: "ZTKnownColorRed" is found, while "Red" and
// "ZTKnownColorred" give ZTKnownColorInvalid. A missing name gives the same result, so callers
// need only one test.
int ZTColor::convertKnownColorStringToEnum(const std::optional<std::string>& name) {
    if (!name) return ZTKnownColorInvalid;
    std::string_view key = *name;
    if (key.substr(0, kNamePrefix.size()) != kNamePrefix) return ZTKnownColorInvalid;
    // The prefix test guarantees that the key is at least this long, so substr() cannot throw. A
    // key that is just the prefix leaves an empty rest, which matches no row.
    std::string_view rest = key.substr(kNamePrefix.size());
    // These three are enumerator names without a table row of their own. "LastColor" yields the
    // same index as "YellowGreen", the last row.
    if (rest == "FirstColor") return ZTKnownColorFirstColor;
    if (rest == "LastColor") return ZTKnownColorLastColor;
    if (rest == "Invalid") return ZTKnownColorInvalid;
    for (int i = ZTKnownColorFirstColor; i <= ZTKnownColorLastColor; ++i)
        if (rest == kKnownColors[i].name) return i;
    return ZTKnownColorInvalid;
}

// Filtering out the invalid index here turns an unknown name into nullopt instead of the exception
// that fromKnownColor() would raise.
std::optional<ZTColor> ZTColor::fromKnownName(const std::optional<std::string>& name) {
    int index = convertKnownColorStringToEnum(name);
    if (index == ZTKnownColorInvalid) return std::nullopt;
    return fromKnownColor(index);
}

// Accepts "#RRGGBB" and "#AARRGGBB", with alpha first in the longer form: "#80FF0000" is red with
// alpha 128. Missing or empty text, or text without the leading '#', gives nullopt. Text that has
// the '#' but another length, such as "#FFF", gives opaque red, so a returned colour does not
// prove that the text was well formed.
std::optional<ZTColor> ZTColor::fromHexString(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    // Positions count 16-bit units, as the platform's text does.
    std::u16string s = ztunicode::toUtf16(*text);
    if (s[0] != u'#') return std::nullopt;
    std::u16string_view v = s;
    // Opaque black is the starting value, and a pair without a digit keeps it. "#GG8000" therefore
    // gives red 0, green 128, blue 0, and an unreadable alpha pair stays at 255.
    ZTColor color = colorWithArgb(255, 0, 0, 0);
    if (s.size() == 7) {
        scanPair(v.substr(1, 2), color._r);
        scanPair(v.substr(3, 2), color._g);
        scanPair(v.substr(5, 2), color._b);
    } else if (s.size() == 9) {
        scanPair(v.substr(1, 2), color._a);
        scanPair(v.substr(3, 2), color._r);
        scanPair(v.substr(5, 2), color._g);
        scanPair(v.substr(7, 2), color._b);
    } else {
        return fromKnownColor(ZTKnownColorRed);
    }
    return color;
}

// A missing colour counts as 0, so two missing colours are equal, and a missing one equals a
// colour whose four channels are all 0. It does not equal the known colour Transparent, whose
// packed value is 0x00FFFFFF.
bool ZTColor::isColorsEqual(const std::optional<ZTColor>& color, const std::optional<ZTColor>& compareColor) {
    std::uint32_t left = color ? color->convertToArgb() : 0;
    std::uint32_t right = compareColor ? compareColor->convertToArgb() : 0;
    return left == right;
}

// Alpha is written only when the colour is not opaque: channels 100, 149, 237 give "#6495ED", or
// "#806495ED" with alpha 128. Both forms have lengths that fromHexString() accepts, with the
// channels in the same order, so the text reads back to the same colour.
std::string ZTColor::colorString() const {
    // The longest text is nine characters plus the terminator, so it fits.
    char buffer[16];
    if (_a == 255)
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", _r, _g, _b);
    else
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", _a, _r, _g, _b);
    return buffer;
}

// The channels are widened to unsigned before shifting; an 8-bit value would otherwise be promoted
// to signed int, where 255 << 24 does not fit. This is the inverse of the unpacking in
// fromKnownColor(), and isColorsEqual() compares these values.
std::uint32_t ZTColor::convertToArgb() const {
    return static_cast<std::uint32_t>(_a) << 24 | static_cast<std::uint32_t>(_r) << 16 |
           static_cast<std::uint32_t>(_g) << 8 | _b;
}

// Red and blue trade places compared with convertToArgb(), while alpha and green stay put:
// 0xFF6495ED becomes 0xFFED9564.
std::uint32_t ZTColor::convertToAbgr() const {
    return static_cast<std::uint32_t>(_a) << 24 | static_cast<std::uint32_t>(_b) << 16 |
           static_cast<std::uint32_t>(_g) << 8 | _r;
}

}  // namespace zentile
