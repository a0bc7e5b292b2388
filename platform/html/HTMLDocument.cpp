/*
 * Turns HTML into a page that can be measured, drawn and asked for links, with litehtml doing the
 * parsing and layout. A page is first tried in a helper process within limits of time and memory
 * while its shape is checked here; only then is it built in this process. The Container answers
 * litehtml's callbacks for fonts, text, pictures and painting, and holds what they gather, such as
 * the title, picture requests and a clicked link. A page must be laid out before it is drawn or
 * hit-tested. Widths far from those tried go through the helper again.
 */
#include "platform/html/HTMLDocument.h"

#include <cairo.h>
#include <glib.h>
#include <litehtml/litehtml.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>

#include <spdlog/spdlog.h>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/html/HelperProcessBudget.h"
#include "platform/html/HTMLMarkupShape.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"
#include "platform/base/TextValues.h"

namespace ui {

namespace {

// What every page starts from: the usual presentation of the elements, in the project's font at 16 points.
constexpr const char* kMasterStyleSheet = R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6,
noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, section, article, aside, nav, main, figure,
figcaption, details, summary, legend { display: block; }
head, script, style, title, meta, link, base, noscript, template, datalist, param { display: none; }
html { background-color: #ffffff; color: #000000; }
body { margin: 8px; line-height: 1.25; }
li { display: list-item; }
h1 { font-size: 2em; margin: 0.67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: 0.75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: 0.83em 0; font-weight: bold; }
h4 { margin: 1.12em 0; font-weight: bold; }
h5 { font-size: 0.83em; margin: 1.5em 0; font-weight: bold; }
h6 { font-size: 0.75em; margin: 1.67em 0; font-weight: bold; }
p, blockquote, ul, ol, dl, fieldset, form, figure, menu, dir { margin: 1em 0; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
ul, ol, menu, dir { padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; }
ol ol, ol ul, ul ol, ul ul { margin-top: 0; margin-bottom: 0; }
dd { margin-left: 40px; }
b, strong, th { font-weight: bold; }
i, em, cite, var, dfn, address { font-style: italic; }
pre, code, kbd, samp, tt { font-family: monospace; }
pre { white-space: pre; margin: 1em 0; }
small { font-size: 0.83em; }
big { font-size: 1.17em; }
sub { vertical-align: sub; font-size: 0.83em; }
sup { vertical-align: super; font-size: 0.83em; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
center { text-align: center; }
hr { border: 1px inset #808080; margin: 0.5em 0; }
a[href] { color: #0645ad; text-decoration: underline; cursor: pointer; }
img { display: inline-block; }
br { display: block; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
input, select, textarea, button { display: inline-block; }
)css";

// The style sheet is parsed once, on first use, and shared by the documents built here. The
// context is not deleted, so it outlives documents destroyed late in the program's exit.
litehtml::context& sharedContext() {
    static litehtml::context* context = [] {
        auto* made = new litehtml::context();
        made->load_master_stylesheet(kMasterStyleSheet);
        return made;
    }();
    return *context;
}

std::string trimmed(std::string_view text) { return std::string(base::trimmed(text)); }

// The page's family list in fontconfig's words: the brand's faces by their role, the generic names as they are,
// quotes removed, and the project's face last so that every page has a font.
std::string familiesOf(const char* faceName) {
    // For a face name of "Arial", serif the result is Arial,serif, followed by the project's
    // family. Null or empty gives the project's family alone.
    const std::string brand = Font::fontWithName("brand", 16).family;
    std::string families;
    std::string_view names = faceName ? faceName : "";
    while (!names.empty()) {
        const auto comma = names.find(',');
        std::string name = trimmed(names.substr(0, comma));
        // After the last name there is no comma, and the rest becomes empty, which ends the loop.
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
        name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '"' || c == '\''; }), name.end());
        // Trimmed a second time, since spaces may have stood inside the quotes.
        name = trimmed(name);
        if (name.empty()) continue;
        if (name == "brand" || name == "brand-heavy") name = Font::fontWithName(name, 16).family;
        families += name + ",";
    }
    return families + brand;
}

// Keeps the size a page asks for between 1 and 1000 pixels, so 0 becomes 1.
double clampedSize(int size) { return std::clamp(static_cast<double>(size), 1.0, 1000.0); }

// litehtml's channels run from 0 to 255 and Cairo's from 0 to 1: 51 becomes 0.2.
void setColor(cairo_t* cr, const litehtml::web_color& color) {
    cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0);
}

// Leaves a closed path on cr for the caller to clip or fill. Corners are quarter circles made from
// the horizontal radii only.
void roundedRectangle(cairo_t* cr, const litehtml::position& box, const litehtml::border_radiuses& r) {
    cairo_new_path(cr);
    const double x = box.x, y = box.y, w = box.width, h = box.height;
    if (r.top_left_x <= 0 && r.top_right_x <= 0 && r.bottom_left_x <= 0 && r.bottom_right_x <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // No radius may pass half the shorter side, or the arcs would overlap: in a box of 100 by 20 a
    // radius of 30 becomes 10. The lower bound of 0 keeps the clamp's range valid for a box of
    // negative size.
    const double limit = std::max(0.0, std::min(w, h) / 2);
    auto radius = [&](int value) { return std::clamp(static_cast<double>(value), 0.0, limit); };
    const double tl = radius(r.top_left_x), tr = radius(r.top_right_x), br = radius(r.bottom_right_x),
                 bl = radius(r.bottom_left_x);
    // The path runs clockwise on the screen from the top left. Cairo's y axis points down, so
    // -M_PI / 2 is the top of a circle and each corner adds a quarter turn.
    cairo_move_to(cr, x + tl, y);
    cairo_line_to(cr, x + w - tr, y);
    if (tr > 0) cairo_arc(cr, x + w - tr, y + tr, tr, -M_PI / 2, 0);
    cairo_line_to(cr, x + w, y + h - br);
    if (br > 0) cairo_arc(cr, x + w - br, y + h - br, br, 0, M_PI / 2);
    cairo_line_to(cr, x + bl, y + h);
    if (bl > 0) cairo_arc(cr, x + bl, y + h - bl, bl, M_PI / 2, M_PI);
    cairo_line_to(cr, x, y + tl);
    if (tl > 0) cairo_arc(cr, x + tl, y + tl, tl, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The pixel width a layout of `width` points is made at.
int pixelWidthOf(double width) {
    // 320.7 gives 320; NaN, infinity and anything below 1 give 1, so a layout has at least one
    // pixel of width.
    return std::clamp(static_cast<int>(std::floor(std::isfinite(width) ? width : 0)), 1, 100000);
}

int pixelHeightOf(double height) {
    // Unlike the width this may be 0, which tryLayout takes as "no height given".
    return std::clamp(static_cast<int>(std::isfinite(height) ? height : 0), 0, 100000);
}

// The first screen of a page is drawn in the helper at most this large.
constexpr int kTriedScreen = 4096;

}  // namespace

// The time limit given to tryPageInHelper together with kLayoutBytes, both for a new page and for
// a new width.
const double HTMLDocument::kLayoutSeconds = 1.25 * kBuildSlowdown;

// litehtml keeps a bare pointer to this object and calls it during parsing, layout, drawing and
// mouse events. The object in turn owns the litehtml document, so the two live and die together.
// One Pango layout serves all measuring and drawing of text.
class HTMLDocument::Container final : public litehtml::document_container {
public:
    // What litehtml holds as a font handle: create_font makes it, delete_font frees it along with
    // its description. Metrics are in pixels, the ascent and descent rounded up.
    struct FontFace {
        PangoFontDescription* description;
        unsigned decoration;
        int ascent, descent;
        double underlinePosition, underlineThickness, strikethroughPosition, strikethroughThickness;
        // litehtml measures every word of the page on its own, and ordinary text repeats its words: each is shaped
        // once per face (metrics are not hinted, so a width does not depend on where it is drawn).
        std::unordered_map<std::string, int> widths;
    };

    // The text context gets the same settings as TextLayout's, so page text is measured without
    // metric hinting too.
    explicit Container(std::optional<net::URL> base) : _base(std::move(base)) {
        _pango = pango_font_map_create_context(pango_cairo_font_map_get_default());
        configureTextContext(_pango);
        _layout = pango_layout_new(_pango);
    }
    ~Container() {
        // The document gives its fonts back through delete_font while it is destroyed, so it must
        // go while this object can still answer. Left to the destruction of the members, that call
        // would reach an object whose Container part has ended.
        _document.reset();
        g_object_unref(_layout);
        g_object_unref(_pango);
    }

    litehtml::document::ptr _document;
    std::string _title;
    // Both are set before media_changed and render, which read them back through
    // get_media_features and get_client_rect.
    int _viewportWidth = 0;
    int _viewportHeight = 0;

    // Must come before litehtml's draw: the painting callbacks return at once while _context is
    // null. The text context takes over the surface's settings, so the project's own are put back
    // after it and the layout is told of the change.
    void beginDrawing(GraphicsContext& context) {
        _context = &context;
        pango_cairo_update_context(context.cairo(), _pango);
        configureTextContext(_pango);
        pango_layout_context_changed(_layout);
    }
    void endDrawing() {
        _context = nullptr;
        // An exception in the middle of drawing can leave clips on the stack, and these would cut
        // the next drawing.
        _clips.clear();
    }

    // A base given with the reference is itself resolved against the page's. With the page in
    // /docs/, a base of img/ and a source of a.png lead to /docs/img/a.png. Null, empty or blank
    // references give nothing.
    std::optional<net::URL> resolve(const char* src, const char* baseurl) const {
        const std::string reference = trimmed(src ? src : "");
        if (reference.empty()) return std::nullopt;
        std::optional<net::URL> base = _base;
        if (baseurl && *baseurl) {
            // A base that cannot be parsed is ignored and the page's own stays in force.
            if (auto given = _base ? net::URL::parse(baseurl, *_base) : net::URL::parse(baseurl)) base = given;
        }
        return base ? net::URL::parse(reference, *base) : net::URL::parse(reference);
    }

    // Looks a picture up by its absolute address, the key under which setImage stores it. Null
    // means that the address does not resolve or the picture has not arrived.
    std::shared_ptr<Image> imageFor(const char* src, const char* baseurl) const {
        const auto url = resolve(src, baseurl);
        if (!url) return nullptr;
        const auto found = _images.find(url->absoluteString());
        return found == _images.end() ? nullptr : found->second;
    }

    // Hands over the waiting requests and empties the list. _requested still remembers the
    // addresses, so the same one is not handed out twice.
    std::vector<net::URL> takeImageRequests() { return std::exchange(_pending, {}); }
    void setImage(const net::URL& url, std::shared_ptr<Image> image) {
        // Only pictures the page asked for are kept, and a null one is dropped. Storing does not
        // lay the page out again; the size counts from the next layout.
        if (_requested.count(url.absoluteString()) && image) _images[url.absoluteString()] = std::move(image);
    }
    // The pictures' sizes alone, as the helper is given them: they are laid out at that size and not drawn.
    void setPictureSize(const std::string& url, int width, int height) { _pictureSizes[url] = {width, height}; }
    // Rounded the same way as in get_image_size, so the helper's trial lays out boxes of the same
    // size as this process does.
    std::vector<PageTrial::Picture> pictureSizes() const {
        std::vector<PageTrial::Picture> sizes;
        for (const auto& [url, image] : _images) {
            const Size size = image->size();
            sizes.push_back(
                {url, static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height))});
        }
        return sizes;
    }

    // Reading clears the link, so one click is reported once.
    std::optional<std::string> takeClickedLink() { return std::exchange(_clicked, std::nullopt); }

    // ---- the document's calls

    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override {
        // The handle returned is a FontFace that litehtml gives back to text_width, draw_text and,
        // at the end, delete_font. Size and weight come from the page and are clamped before Pango
        // sees them.
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, familiesOf(faceName).c_str());
        pango_font_description_set_absolute_size(description, clampedSize(size) * PANGO_SCALE);
        pango_font_description_set_weight(description, static_cast<PangoWeight>(std::clamp(weight, 100, 1000)));
        pango_font_description_set_style(description, italic == litehtml::fontStyleItalic ? PANGO_STYLE_ITALIC
                                                                                          : PANGO_STYLE_NORMAL);
        PangoFontMetrics* metrics = pango_context_get_metrics(_pango, description, nullptr);
        // Rounding up gives glyphs whole pixels to fit in: an ascent of 14.2 and a descent of 3.9
        // become 15 and 4, a line height of 19.
        auto* face = new FontFace{description,
                                  decoration,
                                  static_cast<int>(std::ceil(pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE))),
                                  static_cast<int>(std::ceil(pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE))),
                                  pango_font_metrics_get_underline_position(metrics) / double(PANGO_SCALE),
                                  pango_font_metrics_get_underline_thickness(metrics) / double(PANGO_SCALE),
                                  pango_font_metrics_get_strikethrough_position(metrics) / double(PANGO_SCALE),
                                  pango_font_metrics_get_strikethrough_thickness(metrics) / double(PANGO_SCALE),
                                  {}};
        pango_font_metrics_unref(metrics);
        if (fm) {
            fm->ascent = face->ascent;
            fm->descent = face->descent;
            fm->height = face->ascent + face->descent;
            // An estimate, half the ascent and at least 1, in place of the face's real x-height.
            fm->x_height = std::max(1, face->ascent / 2);
            // With a decoration the spaces must be drawn too, or the underline would break between
            // words.
            fm->draw_spaces = decoration != litehtml::font_decoration_none;
        }
        return reinterpret_cast<litehtml::uint_ptr>(face);
    }

    void delete_font(litehtml::uint_ptr font) override {
        auto* face = reinterpret_cast<FontFace*>(font);
        if (!face) return;
        pango_font_description_free(face->description);
        delete face;
    }

    // The single layout is overwritten by each call, so a caller has to finish measuring or
    // drawing before the next one.
    void setText(const char* text, const FontFace& face) {
        pango_layout_set_font_description(_layout, face.description);
        const char* source = text ? text : "";
        if (g_utf8_validate(source, -1, nullptr)) {
            pango_layout_set_text(_layout, source, -1);
        } else {
            // Invalid bytes are replaced in a new string; Pango copies the text, so the string is
            // freed at once.
            gchar* valid = g_utf8_make_valid(source, -1);
            pango_layout_set_text(_layout, valid, -1);
            g_free(valid);
        }
    }

    // Gives the width in whole pixels, rounded to the nearest, so 30.4 gives 30. A missing font
    // gives 0.
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override {
        auto* face = reinterpret_cast<FontFace*>(font);
        if (!face) return 0;
        // One lookup both searches and reserves the entry; the 0 stands in only until the measured
        // width is written below.
        auto [known, added] = face->widths.try_emplace(text ? text : "", 0);
        if (!added) return known->second;
        setText(text, *face);
        PangoRectangle logical;
        pango_layout_get_extents(_layout, nullptr, &logical);
        known->second = static_cast<int>(std::lround(logical.width / double(PANGO_SCALE)));
        return known->second;
    }

    void draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr font, litehtml::web_color color,
                   const litehtml::position& pos) override {
        // Painting callbacks do nothing outside beginDrawing and endDrawing, when there is no
        // context to paint on.
        auto* face = reinterpret_cast<FontFace*>(font);
        if (!_context || !face) return;
        cairo_t* cr = _context->cairo();
        cairo_save(cr);
        applyClips(cr);
        setText(text, *face);
        // The baseline is found from the bottom of the box with the same rounded descent that
        // create_font reported, so drawing matches the layout. With a bottom of 100, a descent of
        // 4 and a layout baseline of 14.2, the baseline lies at 96 and the text's top at 81.8.
        const double baseline = pos.bottom() - face->descent;
        const double top = baseline - pango_layout_get_baseline(_layout) / double(PANGO_SCALE);
        setColor(cr, color);
        cairo_move_to(cr, pos.x, top);
        pango_cairo_show_layout(cr, _layout);
        auto line = [&](double y, double thickness) {
            cairo_new_path(cr);
            // Very thin lines are widened to one pixel so that they stay visible.
            cairo_set_line_width(cr, std::max(1.0, thickness));
            cairo_move_to(cr, pos.x, y);
            cairo_line_to(cr, pos.x + pos.width, y);
            cairo_stroke(cr);
        };
        // Pango measures the underline's position upwards from the baseline to the line's top
        // edge, and Cairo strokes around the middle. With the baseline at 96, a position of -1.5
        // and a thickness of 1, the stroke runs at 98.
        if (face->decoration & litehtml::font_decoration_underline)
            line(baseline - face->underlinePosition + face->underlineThickness / 2, face->underlineThickness);
        if (face->decoration & litehtml::font_decoration_linethrough)
            line(baseline - face->strikethroughPosition, face->strikethroughThickness);
        // The half pixel puts a stroke one pixel wide exactly on the first row of the box.
        if (face->decoration & litehtml::font_decoration_overline) line(pos.y + 0.5, face->underlineThickness);
        cairo_restore(cr);
    }

    // CSS counts 96 pixels and 72 points to the inch: 12 points give 16 pixels, 10 points give 13.
    int pt_to_px(int pt) const override { return static_cast<int>(std::lround(pt * 96.0 / 72.0)); }
    int get_default_font_size() const override { return 16; }
    // familiesOf turns this name into the project's real family.
    const litehtml::tchar_t* get_default_font_name() const override { return "brand"; }

    // A marker picture is used once it has arrived; until then the marker falls back to the shape
    // of its type.
    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) override {
        if (!_context) return;
        cairo_t* cr = _context->cairo();
        cairo_save(cr);
        applyClips(cr);
        const auto& p = marker.pos;
        if (!marker.image.empty()) {
            if (auto image = imageFor(marker.image.c_str(), marker.baseurl)) {
                _context->drawImage(*image, {double(p.x), double(p.y), double(p.width), double(p.height)});
                cairo_restore(cr);
                return;
            }
        }
        setColor(cr, marker.color);
        cairo_new_path(cr);
        switch (marker.marker_type) {
            case litehtml::list_style_type_circle:
                cairo_set_line_width(cr, 1);
                // The radius is half a pixel short so that the one-pixel stroke stays inside the
                // box: a width of 8 gives 3.5. The lower bound keeps tiny markers from a radius of
                // zero or less.
                cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, std::max(0.5, p.width / 2.0 - 0.5), 0, 2 * M_PI);
                cairo_stroke(cr);
                break;
            case litehtml::list_style_type_disc:
                cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0, 0, 2 * M_PI);
                cairo_fill(cr);
                break;
            case litehtml::list_style_type_square:
                cairo_rectangle(cr, p.x, p.y, p.width, p.height);
                cairo_fill(cr);
                break;
            default:
                // Numbered markers are drawn as text by the document.
                break;
        }
        cairo_restore(cr);
    }

    // Nothing is fetched here. The address is queued for takeImageRequests, and the picture comes
    // back through setImage. Only HTTP addresses are queued.
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) override {
        const auto url = resolve(src, baseurl);
        if (!url || !url->isHTTP()) return;
        // The count is tested before the insertion, so a full set does not grow. An address
        // already in the set is not queued again.
        if (_requested.size() >= kMaximumImages || !_requested.insert(url->absoluteString()).second) return;
        _pending.push_back(*url);
    }

    // A picture that is present comes first, then a size given by setPictureSize, as in the
    // helper. Without either the size is 0 by 0.
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override {
        if (auto image = imageFor(src, baseurl)) {
            const Size size = image->size();
            sz.width = static_cast<int>(std::lround(size.width));
            sz.height = static_cast<int>(std::lround(size.height));
        } else if (const auto url = resolve(src, baseurl); url && _pictureSizes.count(url->absoluteString())) {
            const auto& [width, height] = _pictureSizes.at(url->absoluteString());
            sz.width = width;
            sz.height = height;
        } else {
            sz.width = sz.height = 0;
        }
    }

    // Paints the colour first and the picture over it, both inside the clip box with its rounded
    // corners.
    void draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) override {
        if (!_context) return;
        cairo_t* cr = _context->cairo();
        cairo_save(cr);
        applyClips(cr);
        roundedRectangle(cr, bg.clip_box, bg.border_radius);
        cairo_clip(cr);
        if (bg.color.alpha > 0) {
            setColor(cr, bg.color);
            cairo_paint(cr);
        }
        auto image = bg.image.empty() ? nullptr : imageFor(bg.image.c_str(), bg.baseurl.c_str());
        // Zero sizes are left out because the scale below divides by the picture's size and its
        // matrix has to be invertible.
        if (image && bg.image_size.width > 0 && bg.image_size.height > 0 && image->width() > 0 && image->height() > 0) {
            cairo_surface_t* surface = image->newCairoSurface();
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
            cairo_matrix_t matrix;
            cairo_matrix_init_translate(&matrix, bg.position_x, bg.position_y);
            cairo_matrix_scale(&matrix, double(bg.image_size.width) / image->width(),
                               double(bg.image_size.height) / image->height());
            // A pattern's matrix leads from the page to the picture, the reverse of the placement
            // built above. A picture 200 pixels wide shown 100 wide at x = 10 has scale 0.5, so
            // page x = 60 reads picture x = 100.
            cairo_matrix_invert(&matrix);
            cairo_pattern_set_matrix(pattern, &matrix);
            const bool repeats = bg.repeat != litehtml::background_repeat_no_repeat;
            // Without repetition, everything outside the picture stays transparent.
            cairo_pattern_set_extend(pattern, repeats ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_NONE);
            cairo_set_source(cr, pattern);
            // One row or column repeats along its axis only.
            cairo_new_path(cr);
            const auto& box = bg.clip_box;
            switch (bg.repeat) {
                case litehtml::background_repeat_repeat_x:
                    cairo_rectangle(cr, box.x, bg.position_y, box.width, bg.image_size.height);
                    break;
                case litehtml::background_repeat_repeat_y:
                    cairo_rectangle(cr, bg.position_x, box.y, bg.image_size.width, box.height);
                    break;
                case litehtml::background_repeat_no_repeat:
                    cairo_rectangle(cr, bg.position_x, bg.position_y, bg.image_size.width, bg.image_size.height);
                    break;
                // Repetition both ways fills the whole box; the tiles are still counted from the
                // background's position, not from the box's corner.
                default: cairo_rectangle(cr, box.x, box.y, box.width, box.height); break;
            }
            cairo_fill(cr);
            // The pattern holds its own reference to the surface, and cr holds one to the pattern,
            // so both references made here are released.
            cairo_pattern_destroy(pattern);
            cairo_surface_destroy(surface);
        }
        cairo_restore(cr);
    }

    // Each side is a straight stroke, so rounded corners are not followed. Dotted and dashed
    // styles get a dash pattern; the other visible styles are drawn solid.
    void draw_borders(litehtml::uint_ptr, const litehtml::borders& borders, const litehtml::position& box, bool) override {
        if (!_context) return;
        cairo_t* cr = _context->cairo();
        cairo_save(cr);
        applyClips(cr);
        auto side = [&](const litehtml::border& border, double x0, double y0, double x1, double y1) {
            if (border.width <= 0 || border.style == litehtml::border_style_none ||
                border.style == litehtml::border_style_hidden || border.color.alpha == 0)
                return;
            // Limits the stroke of a border whose width the page sets very large.
            const double width = std::min(border.width, 1000);
            setColor(cr, border.color);
            cairo_set_line_width(cr, width);
            if (border.style == litehtml::border_style_dotted) {
                const double dash[] = {width, width};
                cairo_set_dash(cr, dash, 2, 0);
            } else if (border.style == litehtml::border_style_dashed) {
                // Dashes and gaps are three times the width: a border 2 wide has 6 on and 6 off.
                const double dash[] = {3 * width, 3 * width};
                cairo_set_dash(cr, dash, 2, 0);
            } else {
                // The sides share one Cairo state, so a solid side must clear the dashes that an
                // earlier side may have set.
                cairo_set_dash(cr, nullptr, 0, 0);
            }
            cairo_new_path(cr);
            cairo_move_to(cr, x0, y0);
            cairo_line_to(cr, x1, y1);
            cairo_stroke(cr);
        };
        const double left = box.left(), top = box.top(), right = box.right(), bottom = box.bottom();
        // Cairo strokes to both sides of a line, so the line runs through the middle of the
        // border: a top border 4 wide in a box starting at 20 runs at 22 and covers 20 to 24.
        side(borders.top, left, top + borders.top.width / 2.0, right, top + borders.top.width / 2.0);
        side(borders.bottom, left, bottom - borders.bottom.width / 2.0, right, bottom - borders.bottom.width / 2.0);
        side(borders.left, left + borders.left.width / 2.0, top, left + borders.left.width / 2.0, bottom);
        side(borders.right, right - borders.right.width / 2.0, top, right - borders.right.width / 2.0, bottom);
        cairo_restore(cr);
    }

    void set_caption(const litehtml::tchar_t* caption) override { _title = caption ? caption : ""; }

    // Later references resolve against the new base. The document's own _baseURL keeps the address
    // it was created with, which is the one sent to the helper along with the markup.
    void set_base_url(const litehtml::tchar_t* baseURL) override {
        // A <base> element moves what links resolve against, only to another web address.
        if (auto url = resolve(baseURL, nullptr); url && url->isHTTP()) _base = url;
    }

    // Link elements need no action from the container, and the sheets they name are not fetched.
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}

    // Only records the target; linkAt picks it up after its simulated click. A resolved address is
    // kept in absolute form.
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) override {
        if (auto resolved = resolve(url, nullptr)) {
            _clicked = resolved->absoluteString();
        } else if (url && trimmed(url) == "about:blank") {
            _clicked = "about:blank";
        } else if (url && *url) {
            // Kept as written; the page decides what to do with an address it cannot resolve.
            _clicked = trimmed(url);
        }
    }

    void set_cursor(const litehtml::tchar_t*) override {}

    // Empty or invalid text is left as it is, since GLib's case functions need valid UTF-8. The
    // result may have another length: a German sharp s becomes two letters in upper case.
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
        if (text.empty() || !g_utf8_validate(text.c_str(), -1, nullptr)) return;
        gchar* changed = nullptr;
        switch (tt) {
            case litehtml::text_transform_uppercase: changed = g_utf8_strup(text.c_str(), -1); break;
            case litehtml::text_transform_lowercase: changed = g_utf8_strdown(text.c_str(), -1); break;
            // Only the first character changes: "street" becomes "Street" and the rest is copied
            // as it stands.
            case litehtml::text_transform_capitalize: {
                const gunichar first = g_utf8_get_char(text.c_str());
                char buffer[8] = {};
                const int length = g_unichar_to_utf8(g_unichar_totitle(first), buffer);
                // g_unichar_to_utf8 writes no terminating NUL, so the string is built from the
                // length it returns.
                text = std::string(buffer, static_cast<std::size_t>(length)) + g_utf8_next_char(text.c_str());
                return;
            }
            default: return;
        }
        if (changed) {
            text = changed;
            g_free(changed);
        }
    }

    // Style sheets of other addresses are not fetched.
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}

    // Clips are kept as a stack and applied afresh by each painting callback, since those save and
    // restore the Cairo state. The corner radii are not used; clipping is rectangular.
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override {
        _clips.push_back(pos);
    }
    void del_clip() override {
        // An unmatched call leaves the empty stack alone.
        if (!_clips.empty()) _clips.pop_back();
    }

    void get_client_rect(litehtml::position& client) const override {
        client = litehtml::position(0, 0, _viewportWidth, _viewportHeight);
    }

    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        // Null tells litehtml to make its own element for the tag.
        return nullptr;
    }

    // Media queries see a colour screen of 96 dots per inch. The device's size equals the
    // viewport's, so device-width and width give the same answer.
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = _viewportWidth;
        media.height = media.device_height = _viewportHeight;
        media.color = 8;
        media.color_index = 0;
        media.monochrome = 0;
        media.resolution = 96;
    }

    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture.clear();
    }

private:
    // Cairo intersects each new clip with the one before: 0 to 100 and 50 to 150 leave 50 to 100.
    // A clip cannot be widened again except by restoring, so callers must have called cairo_save
    // first.
    void applyClips(cairo_t* cr) const {
        for (const auto& clip : _clips) {
            cairo_new_path(cr);
            cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
            cairo_clip(cr);
        }
        cairo_new_path(cr);
    }

    std::optional<net::URL> _base;
    PangoContext* _pango;
    PangoLayout* _layout;
    GraphicsContext* _context = nullptr;
    std::vector<litehtml::position> _clips;
    // Pictures by absolute address, as are _pictureSizes and _requested; the three only match
    // because they use the same form of the address.
    std::map<std::string, std::shared_ptr<Image>> _images;
    std::map<std::string, std::pair<int, int>> _pictureSizes;
    // Every address queued so far, including those already handed out; its size is what
    // kMaximumImages limits.
    std::set<std::string> _requested;
    std::vector<net::URL> _pending;
    std::optional<std::string> _clicked;
};

HTMLDocument::HTMLDocument() = default;

// Defined here, where Container is a complete type, as the owning pointer's deleter requires.
HTMLDocument::~HTMLDocument() = default;

namespace {

// Why a page's shape is past the bounds the layout is held to; nothing when it is within them. `markup` is the page
// with its NUL bytes replaced, as the parser reads it; the parts of it past the bounds that are laid out otherwise
// (spans, tables nested too deeply) are rewritten in it.
std::optional<std::string> refusalOfShape(std::string_view html, std::string& markup) {
    // The checks go from cheap to costly: length, then a scan of the text, then a bounded parse.
    // The first bound passed decides the message.
    if (html.size() > HTMLDocument::kMaximumBytes) return "The page is too large to lay out.";
    constexpr const char* tooDeep = "The page nests its elements too deeply to lay out.";
    // The first look bounds the parser's own work only; the tree it builds is held to the layout's bounds.
    const markup::MarkupShape shape = markup::shapeOf(html, HTMLDocument::kMaximumScannedDepth);
    if (shape.depth > HTMLDocument::kMaximumScannedDepth) return tooDeep;
    constexpr const char* damaged = "The page's markup is too damaged to lay out.";
    if (shape.strayEndTags >= markup::kMaximumParseErrors) return damaged;
    constexpr const char* tooManyBoxes = "The page holds too many elements and words to lay out.";
    // Far past the bound already, the page is not parsed at all: the parser's tree alone would take hundreds of
    // megabytes.
    if (shape.boxes > markup::kMaximumScannedBoxes) return tooManyBoxes;
    // May rewrite the markup, so the caller must build the page from this string afterwards and
    // not from the original.
    switch (markup::parseWithinBounds(markup, HTMLDocument::kMaximumDepth)) {
        case markup::ParseCheck::Fine: return std::nullopt;
        case markup::ParseCheck::TooDeep: return tooDeep;
        case markup::ParseCheck::TooManyErrors: return damaged;
        case markup::ParseCheck::StyleTooDeep: return "The page's style sheet nests too deeply to lay out.";
        case markup::ParseCheck::StylesTooLarge: return "The page's style sheets are too large to lay out.";
        case markup::ParseCheck::TablesTooLarge: return "The page's tables are too large to lay out.";
        case markup::ParseCheck::TablesTooDeep: return "The page's tables nest too deeply to lay out.";
        case markup::ParseCheck::TooManyBoxes: return tooManyBoxes;
    }
    return std::nullopt;
}

// The parser reads a C string: a NUL byte would end the page early, so it is replaced.
std::string parsedMarkup(std::string_view html) {
    // Each NUL becomes one space, so the length and the positions of everything else stay the
    // same.
    std::string markup(html);
    std::replace(markup.begin(), markup.end(), '\0', ' ');
    return markup;
}

}  // namespace

// Returns null with the reason in error when the page is refused. On success the page is built but
// not laid out, and layout must follow. The viewport sets the size at which the helper tries it.
std::unique_ptr<HTMLDocument> HTMLDocument::create(std::string_view html, std::optional<net::URL> baseURL,
                                                   std::string* error, Size viewport) {
    // The caller may pass no error string, and then the reason is dropped.
    auto fail = [&](std::string why) -> std::unique_ptr<HTMLDocument> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    // Tested before the page is copied, so an oversized one costs no memory here.
    if (html.size() > kMaximumBytes) return fail("The page is too large to lay out.");
    const int width = pixelWidthOf(viewport.width), height = pixelHeightOf(viewport.height);
    std::string markup = parsedMarkup(html);
    PageTrial trial;
    // The trial has its own copy, because the shape check may rewrite markup while the helper
    // works on the page.
    trial.markup = markup;
    if (baseURL) trial.baseURL = baseURL->absoluteString();
    trial.width = width;
    trial.height = height;
    // Built, laid out and drawn first in the helper: a page past the budget is refused before it costs anything here.
    // Its shape is checked here meanwhile (the helper checks it too, before its layout).
    std::optional<std::string> refused;
    // The callback fills refused and markup, which are read only after this call has returned.
    const auto tried = tryPageInHelper(trial, {kLayoutSeconds, kLayoutBytes},
                                       [&] { refused = refusalOfShape(html, markup); });
    // A refusal by shape comes before the helper's verdict, since it names the exact reason.
    if (refused) return fail(*refused);
    // Too slow and too large count as one refusal. An Unjudged verdict passes both this test and
    // the next, so the page is still built, and _cost records that no judgement was made.
    if (tried.verdict == HelperOutcome::TooSlow || tried.verdict == HelperOutcome::TooLarge) {
        spdlog::info("An HTML page is refused: its layout took more than {:.2f} s or {} MiB (at least {:.2f} s, {} MiB)",
                     kLayoutSeconds, kLayoutBytes >> 20, tried.seconds, tried.bytes >> 20);
        return fail(kOverBudget);
    }
    if (tried.verdict == HelperOutcome::Failed) {
        spdlog::info("An HTML page could not be read in the helper: {}", tried.why);
        return fail("The page could not be read.");
    }
    auto document = build(markup, std::move(baseURL), error);
    if (!document) return nullptr;
    document->_untried = false;
    // The text as it was before the shape check rewrote it; later trials send it to the helper,
    // which does the check and the rewriting again for itself.
    document->_markup = std::move(trial.markup);
    document->_cost = {tried.seconds, tried.bytes, tried.verdict != HelperOutcome::Unjudged};
    // Both ends of the tried range start at the one width the helper has seen; layout widens it.
    document->_triedNarrowest = document->_triedWidest = width;
    return document;
}

// Checks the shape but asks no helper. tryHere uses it, and since _untried stays set, a layout of
// such a page does not start a trial of its own.
std::unique_ptr<HTMLDocument> HTMLDocument::createUntried(std::string_view html, std::optional<net::URL> baseURL,
                                                          std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<HTMLDocument> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    std::string markup = parsedMarkup(html);
    if (auto refused = refusalOfShape(html, markup)) return fail(*refused);
    return build(markup, std::move(baseURL), error);
}

// Shared by create and createUntried, which have checked the markup beforehand. The page starts as
// untried, and create clears that mark.
std::unique_ptr<HTMLDocument> HTMLDocument::build(const std::string& markup, std::optional<net::URL> baseURL,
                                                  std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<HTMLDocument> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    std::unique_ptr<HTMLDocument> document(new HTMLDocument());
    document->_untried = true;
    // Copied before the next line moves the address into the container.
    document->_baseURL = baseURL;
    document->_container = std::make_unique<Container>(std::move(baseURL));
    try {
        // The container must exist already, as litehtml calls it for fonts and other things while
        // it builds the document.
        document->_container->_document =
            litehtml::document::createFromUTF8(markup.c_str(), document->_container.get(), &sharedContext());
    } catch (const std::exception& e) {
        return fail(std::string("The page could not be read: ") + e.what());
    }
    if (!document->_container->_document) return fail("The page could not be read.");
    return document;
}

// Carries out a whole trial in the current process: build, picture sizes, layout and first screen.
// The outcome starts as Failed and becomes Finished only at the end, so an early return reports
// failure with its reason. Time and memory are not measured here.
HelperOutcome HTMLDocument::tryHere(const PageTrial& page) {
    HelperOutcome outcome;
    outcome.verdict = HelperOutcome::Failed;
    std::optional<net::URL> base;
    if (page.baseURL) base = net::URL::parse(*page.baseURL);
    std::unique_ptr<HTMLDocument> document;
    try {
        document = createUntried(page.markup, base, &outcome.why);
        if (!document) return outcome;
        // The sizes must be known before the layout, which asks for them through get_image_size.
        for (const auto& picture : page.pictures)
            document->_container->setPictureSize(picture.url, picture.width, picture.height);
        if (!document->tryLayout(page.width, page.height)) {
            outcome.why = "its first screen could not be drawn";
            return outcome;
        }
    } catch (const std::exception& e) {
        // Covers running out of memory as well, which the standard library reports as an
        // exception.
        outcome.why = e.what();
        return outcome;
    }
    outcome.verdict = HelperOutcome::Finished;
    return outcome;
}

// Describes the page as it stands now, including the sizes of pictures that have arrived since it
// was created, as these change the layout.
PageTrial HTMLDocument::trialAt(int width, int height) const {
    PageTrial trial;
    trial.markup = _markup;
    if (_baseURL) trial.baseURL = _baseURL->absoluteString();
    trial.width = width;
    trial.height = height;
    trial.pictures = _container->pictureSizes();
    return trial;
}

// Follows the same steps as layout, without its helper trial and its handling of exceptions, which
// go to tryHere. False means that no bitmap could be made.
bool HTMLDocument::tryLayout(int width, int height) {
    auto& container = *_container;
    container._viewportWidth = width;
    container._viewportHeight = height;
    // Style rules that depend on the viewport are chosen anew before the layout uses them.
    container._document->media_changed();
    container._document->render(width);
    // draw returns at once while _width is negative, so it is set before the first screen is
    // drawn.
    _width = width;
    // The first screen, drawn as it will be shown.
    const int screenHeight = std::clamp(height > 0 ? height : width, 1, kTriedScreen);
    auto bitmap = BitmapContext::create({static_cast<double>(std::min(width, kTriedScreen)),
                                         static_cast<double>(screenHeight)});
    if (!bitmap) return false;
    draw(*bitmap, {0, 0, static_cast<double>(std::min(width, kTriedScreen)), static_cast<double>(screenHeight)});
    return true;
}

// Returns the height of the page's content in points, or 0 when it is refused or fails. The width
// is cut to whole pixels for litehtml.
double HTMLDocument::layout(double width, double viewportHeight) {
    auto& container = *_container;
    const int pixels = pixelWidthOf(width);
    // A refusal is final: later calls return 0 at any width without asking the helper again.
    if (!_refusal.empty()) return 0;
    // A width well outside those tried may cost what they did not (floats and tables against a narrow width): the
    // page is laid out there in the helper first, with the pictures it has now.
    if (!_untried && (pixels * 5 < _triedNarrowest * 4 || pixels * 4 > _triedWidest * 5)) {
        const int height = pixelHeightOf(viewportHeight);
        const auto tried = tryPageInHelper(trialAt(pixels, height), {kLayoutSeconds, kLayoutBytes});
        _cost = {tried.seconds, tried.bytes, tried.verdict != HelperOutcome::Unjudged};
        // Unjudged is let through as in create, so a trial that gave no verdict does not cost the
        // user the page.
        if (tried.verdict != HelperOutcome::Finished && tried.verdict != HelperOutcome::Unjudged) {
            spdlog::info("An HTML page is not laid out at {} points: past the budget or failed ({:.2f} s, {} MiB)",
                         pixels, tried.seconds, tried.bytes >> 20);
            _refusal = tried.verdict == HelperOutcome::Failed ? "The page could not be laid out." : kOverBudget;
            // Makes contentSize, draw and linkAt treat the page as empty, even if an earlier
            // layout had succeeded.
            _broken = true;
            return 0;
        }
        // The range grows only after a passed trial, so the margin is measured from widths the
        // helper did not refuse.
        _triedNarrowest = std::min(_triedNarrowest, pixels);
        _triedWidest = std::max(_triedWidest, pixels);
    }
    // The viewport is stored first because media_changed and render ask the container for it.
    container._viewportWidth = pixels;
    container._viewportHeight = pixelHeightOf(viewportHeight);
    _width = width;
    try {
        container._document->media_changed();
        container._document->render(pixels);
    } catch (const std::exception& e) {
        // Out of memory within the layout: the page stays empty rather than half laid out.
        spdlog::warn("An HTML page could not be laid out: {}", e.what());
        _broken = true;
    }
    return contentSize().height;
}

// Empty before the first layout and for a broken page; litehtml's figures are kept from going
// below 0.
Size HTMLDocument::contentSize() const {
    if (_width < 0 || _broken) return {};
    return {static_cast<double>(std::max(0, _container->_document->width())),
            static_cast<double>(std::max(0, _container->_document->height()))};
}

// Paints the visible part of the page with its top left at the context's origin. The caller places
// the context; the state of cr is restored at the end.
void HTMLDocument::draw(GraphicsContext& context, const Rect& visible) {
    if (_width < 0 || _broken || visible.isEmpty()) return;
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, visible.width(), visible.height());
    cairo_clip(cr);
    _container->beginDrawing(context);
    // The page is moved by whole pixels, as litehtml takes integers: a visible x of 10.6 shifts it
    // by -10.
    const int x = static_cast<int>(std::floor(visible.x()));
    const int y = static_cast<int>(std::floor(visible.y()));
    // Rounded up with one pixel to spare, so content at the right and bottom edges is not skipped
    // after the rounding; the exact cut is Cairo's clip above.
    const litehtml::position clip(0, 0, static_cast<int>(std::ceil(visible.width())) + 1,
                                  static_cast<int>(std::ceil(visible.height())) + 1);
    try {
        _container->_document->draw(reinterpret_cast<litehtml::uint_ptr>(&context), -x, -y, &clip);
    } catch (const std::exception& e) {
        // A failure is logged and what has been painted stays. Control still reaches endDrawing,
        // which drops the context pointer and any clips left over.
        spdlog::warn("An HTML page could not be drawn: {}", e.what());
    }
    _container->endDrawing();
    cairo_restore(cr);
}

// Finds a link by pressing and releasing the button at the point, so that litehtml does its own
// hit test and calls on_anchor_click. The point is in page coordinates, not relative to the
// visible part.
std::optional<std::string> HTMLDocument::linkAt(Point point) {
    if (_width < 0 || _broken || !std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    const int x = static_cast<int>(std::floor(point.x));
    const int y = static_cast<int>(std::floor(point.y));
    litehtml::position::vector redraw;
    // Drops a link left from earlier, which would otherwise be reported for a point that has none.
    _container->takeClickedLink();
    _container->_document->on_lbutton_down(x, y, x, y, redraw);
    _container->_document->on_lbutton_up(x, y, x, y, redraw);
    // Takes back the hover state that the simulated click set on the elements.
    _container->_document->on_mouse_leave(redraw);
    return _container->takeClickedLink();
}

// Refers to the container's string, so it is valid only as long as the document; it is empty while
// no title has been given.
const std::string& HTMLDocument::title() const { return _container->_title; }

// The caller fetches these and gives the pictures back through setImage, then lays the page out
// again for their sizes to count.
std::vector<net::URL> HTMLDocument::takeImageRequests() { return _container->takeImageRequests(); }

void HTMLDocument::setImage(const net::URL& url, std::shared_ptr<Image> image) {
    _container->setImage(url, std::move(image));
}

}  // namespace ui
