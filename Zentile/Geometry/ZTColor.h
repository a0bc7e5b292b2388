#pragma once
// A colour of four 8-bit channels (alpha, red, green, blue): participants' default colours, markup and cursors.
//
// A value type. Its text form is "#RRGGBB" when opaque and "#AARRGGBB" otherwise (capital digits), and
// fromHexString reads either back, so colorString followed by fromHexString gives the same four channels.
// "Absent" is std::nullopt.
#include <cstdint>
#include <optional>
#include <string>

#include "Zentile/Geometry/ZTKnownColor.h"
#include "platform/graphics/Color.h"

namespace zentile {

class ZTColor {
public:
    // All four channels 0, as the platform's plain creation makes it.
    ZTColor() = default;

    static ZTColor colorWithArgb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    static ZTColor colorWithRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    // Raises "ArgumentException" for an index outside 0..140.
    static ZTColor fromKnownColor(int knownColor);
    // The index stored under a name key ("ZTKnownColorAliceBlue", "ZTKnownColorFirstColor", ...), exact and
    // case-sensitive; ZTKnownColorInvalid for any other text.
    static int convertKnownColorStringToEnum(const std::optional<std::string>& name);
    // Only name keys: "ZTKnownColorRed" gives red; "Red" and "#FF0000" give absent.
    static std::optional<ZTColor> fromKnownName(const std::optional<std::string>& name);
    // Absent for an absent or empty text or one without "#" first; red for a "#" text of a length other than 7 or
    // 9; otherwise each pair of digits is read leniently on its own (see the implementation).
    static std::optional<ZTColor> fromHexString(const std::optional<std::string>& text);
    static bool isValidColor(const std::optional<ZTColor>&) { return true; }
    // By ARGB value; an absent colour counts as 0.
    static bool isColorsEqual(const std::optional<ZTColor>& color, const std::optional<ZTColor>& compareColor);
    static bool isColorsNotEqual(const std::optional<ZTColor>& color, const std::optional<ZTColor>& compareColor) {
        return !isColorsEqual(color, compareColor);
    }

    std::string colorString() const;
    std::uint32_t convertToArgb() const;
    std::uint32_t convertToAbgr() const;
    // The platform colour: each channel divided by 255.
    ui::Color uiColor() const { return ui::Color::rgba(_r / 255.0, _g / 255.0, _b / 255.0, _a / 255.0); }

    std::uint8_t a() const { return _a; }
    void setA(std::uint8_t a) { _a = a; }
    std::uint8_t r() const { return _r; }
    void setR(std::uint8_t r) { _r = r; }
    std::uint8_t g() const { return _g; }
    void setG(std::uint8_t g) { _g = g; }
    std::uint8_t b() const { return _b; }
    void setB(std::uint8_t b) { _b = b; }

    bool operator==(const ZTColor& other) const = default;
    std::string description() const { return colorString(); }

private:
    std::uint8_t _a = 0;
    std::uint8_t _r = 0;
    std::uint8_t _g = 0;
    std::uint8_t _b = 0;
};

}  // namespace zentile
