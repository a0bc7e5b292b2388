/*
 * Lays out and draws one paragraph with Pango on a Cairo surface. The constructor repairs the
 * text, then makes a context and a layout that live as long as the object. The setters store their
 * value and call apply, which works out Pango's width, wrapping, ellipsis and height afresh from
 * the stored fields, so the order of the setters does not matter. Measuring reads the finished
 * layout; draw first fits the context to the target surface, then shows the same layout.
 */
#include "platform/graphics/TextLayout.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <atomic>
#include <cmath>
#include <memory>

#include "platform/graphics/GraphicsContext.h"

namespace ui {

namespace {

// A plain running count that orders no other memory, so relaxed atomic operations are enough.
std::atomic<std::uint64_t> laidOutBytes{0};

// Copies the good stretches and puts one U+FFFD in place of each bad byte: "a", 0xFF, "b" becomes
// "a", U+FFFD, "b". With a length given, g_utf8_validate also stops at a NUL byte, so that is
// replaced too.
std::string validUTF8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* bad = nullptr;
        if (g_utf8_validate(p, end - p, &bad)) {
            out.append(p, end);
            break;
        }
        out.append(p, bad);
        out.append("\xEF\xBF\xBD");  // U+FFFD
        // Stepping past exactly one byte guarantees progress; a cut-off sequence of two bytes
        // therefore yields two replacements.
        p = bad + 1;
    }
    return out;
}

// The caller owns the result and must free it. An absolute size is in device units and leaves the
// resolution out of account: 16 points become 16 * 1024 Pango units.
PangoFontDescription* describe(const Font& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, font.family.c_str());
    pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // NaN, infinity, zero and negative sizes all become 1, so Pango gets a positive size.
    double size = std::isfinite(font.pointSize) && font.pointSize > 0 ? font.pointSize : 1;
    pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
    return d;
}

}  // namespace

void configureTextContext(PangoContext* context) {
    pango_cairo_context_set_resolution(context, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    // The Pango context keeps its own copy of the options, so this one is freed here.
    cairo_font_options_destroy(options);
}

// The context is configured before the layout is made from it, and apply comes last because it
// needs the layout. The count takes the repaired text, whose length can differ from the
// argument's.
TextLayout::TextLayout(std::string_view text, const Font& font) : _text(validUTF8(text)), _font(font) {
    laidOutBytes.fetch_add(_text.size(), std::memory_order_relaxed);
    _context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    configureTextContext(_context);
    _layout = pango_layout_new(_context);
    pango_layout_set_text(_layout, _text.c_str(), static_cast<int>(_text.size()));
    PangoFontDescription* d = describe(_font);
    pango_layout_set_font_description(_layout, d);
    // The layout has copied the description, so it can go at once.
    pango_font_description_free(d);
    apply();
}

std::uint64_t TextLayout::bytesLaidOut() { return laidOutBytes.load(std::memory_order_relaxed); }

TextLayout::~TextLayout() {
    g_object_unref(_layout);
    g_object_unref(_context);
}

void TextLayout::setWidth(std::optional<double> width) {
    // A negative or non-finite width counts as no width; zero is kept as a real bound.
    if (width && !(std::isfinite(*width) && *width >= 0)) width.reset();
    _width = width;
    apply();
}

void TextLayout::setMaximumNumberOfLines(int lines) {
    _maxLines = lines > 0 ? lines : 0;
    apply();
}

void TextLayout::setLineBreakMode(LineBreakMode mode) {
    _lineBreakMode = mode;
    apply();
}

void TextLayout::setAlignment(TextAlignment alignment) {
    _alignment = alignment;
    apply();
}

// Pango takes -1 as "no width". A width of 100.5 points is passed as 102912 units (100.5 * 1024).
void TextLayout::apply() const {
    // Clipping draws the one natural line and leaves the cut to the caller's clip.
    bool bounded = _width && _lineBreakMode != LineBreakMode::Clip;
    pango_layout_set_width(_layout, bounded ? static_cast<int>(*_width * PANGO_SCALE) : -1);
    bool wraps = _lineBreakMode == LineBreakMode::WordWrap || _lineBreakMode == LineBreakMode::CharWrap;
    // WRAP_WORD_CHAR breaks between words and splits a word only when it is wider than the line.
    pango_layout_set_wrap(_layout, _lineBreakMode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
    switch (_lineBreakMode) {
        case LineBreakMode::TruncateHead: ellipsize = PANGO_ELLIPSIZE_START; break;
        case LineBreakMode::TruncateMiddle: ellipsize = PANGO_ELLIPSIZE_MIDDLE; break;
        case LineBreakMode::TruncateTail: ellipsize = PANGO_ELLIPSIZE_END; break;
        default: break;
    }
    // A wrapping label limited in lines ends its last line with an ellipsis, as the platform's labels do.
    if (wraps && _maxLines > 0 && _width) ellipsize = PANGO_ELLIPSIZE_END;
    pango_layout_set_ellipsize(_layout, bounded ? ellipsize : PANGO_ELLIPSIZE_NONE);
    // A negative height limits the number of lines of an ellipsized layout; truncating modes keep one line.
    int lines = wraps ? _maxLines : 1;
    // With word wrapping, a width and a maximum of 2 lines the height is -2 and the ellipsis goes
    // at the end. With no maximum, -1 stands together with no ellipsis and limits nothing.
    pango_layout_set_height(_layout, bounded && lines > 0 ? -lines : -1);
    pango_layout_set_alignment(_layout, _alignment == TextAlignment::Center  ? PANGO_ALIGN_CENTER
                                        : _alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                             : PANGO_ALIGN_LEFT);
}

Size TextLayout::size() const {
    PangoRectangle logical;
    pango_layout_get_extents(_layout, nullptr, &logical);
    double width = static_cast<double>(logical.width) / PANGO_SCALE;
    double height = static_cast<double>(logical.height) / PANGO_SCALE;
    // Only the lines that are shown count when the line count is limited without ellipsis (clipping modes).
    int limit = (_lineBreakMode == LineBreakMode::WordWrap || _lineBreakMode == LineBreakMode::CharWrap) ? _maxLines : 1;
    int count = pango_layout_get_line_count(_layout);
    // Pango applies a negative height to each paragraph, so text with line breaks can have more
    // lines than the limit. The height then ends at the lower edge of the last line shown: with
    // limit 2 and 5 lines, that of the second.
    if (limit > 0 && count > limit) {
        PangoLayoutIter* it = pango_layout_get_iter(_layout);
        double bottom = 0;
        for (int i = 0; i < limit; ++i) {
            int y0 = 0, y1 = 0;
            pango_layout_iter_get_line_yrange(it, &y0, &y1);
            bottom = static_cast<double>(y1) / PANGO_SCALE;
            if (!pango_layout_iter_next_line(it)) break;
        }
        pango_layout_iter_free(it);
        height = bottom;
    }
    // The small amount taken off keeps rounding noise from adding a point: 40.0000001 gives 40,
    // while 40.25 gives 41.
    return {std::ceil(width - 1e-6), std::ceil(height - 1e-6)};
}

// Lines past the maximum that size and draw leave out are counted here too.
int TextLayout::lineCount() const { return pango_layout_get_line_count(_layout); }

double TextLayout::baseline() const { return static_cast<double>(pango_layout_get_baseline(_layout)) / PANGO_SCALE; }

bool TextLayout::isTruncated() const { return pango_layout_is_ellipsized(_layout); }

// The index counts bytes of the repaired text, where a replaced byte takes three. An index past
// the end gives the position after the last character.
double TextLayout::caretOffset(std::size_t byteIndex) const {
    if (byteIndex > _text.size()) byteIndex = _text.size();
    PangoRectangle strong;
    pango_layout_get_cursor_pos(_layout, static_cast<int>(byteIndex), &strong, nullptr);
    return static_cast<double>(strong.x) / PANGO_SCALE;
}

// Lines are shown through the same context and limit as size uses. The colour's alpha is
// multiplied by the context's, so 0.5 in a context at 0.5 paints at 0.25.
void TextLayout::draw(GraphicsContext& context, Point origin, const Color& color) const {
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    // The drawing context's own font options are replaced by this layout's, so drawing matches measuring.
    pango_cairo_update_context(cr, _context);
    configureTextContext(_context);
    // The layout caches its lines and has to be told that its context changed, or it would draw
    // with the old settings.
    pango_layout_context_changed(_layout);
    double a = color.alpha * context.alpha();
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, a);
    cairo_move_to(cr, origin.x, origin.y);
    int limit = (_lineBreakMode == LineBreakMode::WordWrap || _lineBreakMode == LineBreakMode::CharWrap) ? _maxLines : 1;
    if (limit > 0 && pango_layout_get_line_count(_layout) > limit) {
        // Clipping modes: only the lines that fit the limit.
        PangoLayoutIter* it = pango_layout_get_iter(_layout);
        for (int i = 0; i < limit; ++i) {
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            int baseline = pango_layout_iter_get_baseline(it);
            // A single line is drawn from its baseline, whereas a whole layout is drawn from its
            // top left; logical.x carries the shift that the alignment gives the line.
            cairo_move_to(cr, origin.x + static_cast<double>(logical.x) / PANGO_SCALE,
                          origin.y + static_cast<double>(baseline) / PANGO_SCALE);
            pango_cairo_show_layout_line(cr, line);
            if (!pango_layout_iter_next_line(it)) break;
        }
        pango_layout_iter_free(it);
    } else {
        pango_cairo_show_layout(cr, _layout);
    }
    cairo_restore(cr);
}

}  // namespace ui
