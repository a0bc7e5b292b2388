#pragma once
// A font of the UI layer: a fontconfig family, a size in points and a weight, laid out and drawn with Pango.
//
// fontWithName takes a font's name: the brand's faces are named by their role, "brand" (regular) and
// "brand-heavy", and map to the shipped DejaVu Sans (regular and bold); other names are used as fontconfig family
// names (fontconfig substitutes a near family when one is missing). Plain value; measuring is safe on any thread.
#include <string>
#include <string_view>

#include "platform/graphics/Geometry.h"

namespace ui {

struct Font {
    std::string family = "sans-serif";
    double pointSize = 17;
    bool bold = false;

    static Font systemFont(double size) { return {"sans-serif", size, false}; }
    static Font boldSystemFont(double size) { return {"sans-serif", size, true}; }
    static Font fontWithName(std::string_view name, double size);

    // Extent of one line of text (advance width; line height), and the ascent alone.
    Size sizeOfText(std::string_view text) const;
    double ascent() const;
    double lineHeight() const;

    bool operator==(const Font&) const = default;
};

std::string toString(const Font& font);

}  // namespace ui
