/*
 * Measures text for the UI layer through Cairo's text API. Each measurement opens its own scratch
 * context, selects the font on it, reads the extents and frees everything on return, so no state
 * carries over between calls.
 */
#include "ui/Font.h"

#include <cairo.h>

#include <string>

namespace ui {

namespace {

// Measuring needs a context but no pixels: a tiny scratch surface for each measurement.
struct Scratch {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    // Must stay declared after the surface: members are initialised in declaration order, and this
    // one draws on it.
    cairo_t* cairo = cairo_create(surface);
    Scratch() = default;
    // A copy would destroy the same two Cairo objects a second time.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
    }
};

void selectFont(cairo_t* cairo, const Font& font) {
    cairo_select_font_face(cairo, font.family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                           font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cairo, font.pointSize);
}

}  // namespace

Size Font::sizeOfText(std::string_view text) const {
    Scratch scratch;
    cairo_t* cairo = scratch.cairo;
    selectFont(cairo, *this);
    cairo_text_extents_t extents;
    // Cairo wants a terminated string, which a view does not promise; text after an embedded null
    // is not measured.
    std::string copy(text);
    cairo_text_extents(cairo, copy.c_str(), &extents);
    // The advance counts trailing spaces, which the ink width would leave out.
    return {extents.x_advance, lineHeight()};
}

double Font::ascent() const {
    Scratch scratch;
    cairo_t* cairo = scratch.cairo;
    selectFont(cairo, *this);
    cairo_font_extents_t extents;
    cairo_font_extents(cairo, &extents);
    return extents.ascent;
}

double Font::lineHeight() const {
    Scratch scratch;
    cairo_t* cairo = scratch.cairo;
    selectFont(cairo, *this);
    cairo_font_extents_t extents;
    cairo_font_extents(cairo, &extents);
    return extents.ascent + extents.descent;
}

}  // namespace ui
