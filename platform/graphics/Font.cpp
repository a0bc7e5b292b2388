/*
 * Resolves font names to families and measures text by building a TextLayout for each question,
 * with nothing cached.
 */
#include "platform/graphics/Font.h"

#include <cstdio>

#include "platform/graphics/TextLayout.h"

namespace ui {

namespace {

struct Mapping {
    std::string_view name;
    const char* family;
    bool bold;
};

// The brand's faces by role, on the families the project ships (fonts-dejavu-core).
constexpr Mapping kMappings[] = {
    {"brand", "DejaVu Sans", false},
    {"brand-heavy", "DejaVu Sans", true},
};

}  // namespace

// Role names must match exactly; any other name passes through as the family, in regular weight.
Font Font::fontWithName(std::string_view name, double size) {
    for (const auto& m : kMappings)
        if (m.name == name) return {m.family, size, m.bold};
    return {std::string(name), size, false};
}

// The height comes from lineHeight(), which measures "X", so it does not depend on the text, even
// when that is empty.
Size Font::sizeOfText(std::string_view text) const {
    TextLayout layout(text, *this);
    Size s = layout.size();
    return {s.width, lineHeight()};
}

double Font::ascent() const { return TextLayout("X", *this).baseline(); }

double Font::lineHeight() const { return TextLayout("X", *this).size().height; }

std::string toString(const Font& font) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%s %s%g", font.family.c_str(), font.bold ? "bold " : "", font.pointSize);
    return buffer;
}

}  // namespace ui
