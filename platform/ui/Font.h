#pragma once
// A font of the UI layer: a family name and a size in points, measured and drawn with Cairo's text API.
#include <string>
#include <string_view>

#include "ui/Geometry.h"

namespace ui {

struct Font {
    std::string family = "sans-serif";
    double pointSize = 17;
    bool bold = false;

    static Font systemFont(double size) { return {"sans-serif", size, false}; }
    static Font boldSystemFont(double size) { return {"sans-serif", size, true}; }

    // Extent of one line of text (advance width; ascent plus descent), and the ascent alone.
    Size sizeOfText(std::string_view text) const;
    double ascent() const;
    double lineHeight() const;

    bool operator==(const Font&) const = default;
};

}  // namespace ui
