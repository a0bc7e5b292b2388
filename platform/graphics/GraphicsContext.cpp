/*
 * Wraps a cairo_t in a drawing interface with separate stroke and fill colours. Graphics state
 * lives in two places: Cairo keeps the transform, clip and line settings, while the _state stack
 * keeps the colours, alpha and interpolation, so saving and restoring must move both together.
 * Path calls build up Cairo's current path, and painting or clipping consumes it. Colours reach
 * Cairo only at the moment of painting, through setSource().
 */
#include "platform/graphics/GraphicsContext.h"

#include <cmath>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"

namespace ui {

// Takes a reference of its own, which the destructor drops; the caller remains responsible for
// releasing its own.
GraphicsContext::GraphicsContext(cairo_t* cairo) : _cairo(cairo_reference(cairo)) {
    // The platform's default: round nothing, butt caps, miter joins, width 1.
    cairo_set_line_width(_cairo, 1.0);
}

GraphicsContext::~GraphicsContext() { cairo_destroy(_cairo); }

std::shared_ptr<GraphicsContext> GraphicsContext::create(cairo_t* cairo) {
    return std::shared_ptr<GraphicsContext>(new GraphicsContext(cairo));
}

void GraphicsContext::saveGState() {
    cairo_save(_cairo);
    _state.push_back(_state.back());
}

void GraphicsContext::restoreGState() {
    // The bottom entry must stay, because the setters and painting calls use _state.back() without
    // a check. Cairo would also enter an error state on a restore without a save.
    if (_state.size() <= 1) return;  // unbalanced restore: ignored, as the platform does
    cairo_restore(_cairo);
    _state.pop_back();
}

void GraphicsContext::translateCTM(double tx, double ty) { cairo_translate(_cairo, tx, ty); }
void GraphicsContext::scaleCTM(double sx, double sy) {
    if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy)) return;  // Cairo would enter an error state
    cairo_scale(_cairo, sx, sy);
}
void GraphicsContext::rotateCTM(double radians) { cairo_rotate(_cairo, radians); }

// A transform without an inverse is ignored, since Cairo would enter an error state. Otherwise t
// acts on coordinates before the existing transform does, as with the translate, scale and rotate
// calls.
void GraphicsContext::concatCTM(const AffineTransform& t) {
    if (!t.inverted()) return;
    cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_transform(_cairo, &m);
}

AffineTransform GraphicsContext::CTM() const {
    cairo_matrix_t m;
    cairo_get_matrix(_cairo, &m);
    // Cairo's xx, yx, xy, yy correspond to a, b, c, d in that order; swapping the middle two would
    // reverse rotations.
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void GraphicsContext::setStrokeColor(const Color& color) { _state.back().strokeColor = color; }
void GraphicsContext::setFillColor(const Color& color) { _state.back().fillColor = color; }
void GraphicsContext::setAlpha(double alpha) { _state.back().alpha = std::isnan(alpha) ? 0 : alpha; }
void GraphicsContext::setLineWidth(double width) {
    // A negative, infinite or NaN width leaves the previous one in force; 0 is accepted.
    if (width >= 0 && std::isfinite(width)) cairo_set_line_width(_cairo, width);
}
double GraphicsContext::lineWidth() const { return cairo_get_line_width(_cairo); }

void GraphicsContext::setLineCap(LineCap cap) {
    cairo_set_line_cap(_cairo, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                               : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                        : CAIRO_LINE_CAP_BUTT);
}

void GraphicsContext::setLineJoin(LineJoin join) {
    cairo_set_line_join(_cairo, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                          : CAIRO_LINE_JOIN_MITER);
}

void GraphicsContext::setLineDash(double phase, const std::vector<double>& lengths) {
    // An empty list turns dashing off and gives solid lines again.
    cairo_set_dash(_cairo, lengths.data(), static_cast<int>(lengths.size()), phase);
}

void GraphicsContext::setInterpolationQuality(InterpolationQuality quality) { _state.back().interpolation = quality; }

// The context's alpha multiplies the colour's own: 0.5 and 0.5 paint at 0.25. As this happens at
// painting time, setAlpha() and the colour setters may be called in either order.
void GraphicsContext::setSource(const Color& c) {
    cairo_set_source_rgba(_cairo, c.red, c.green, c.blue, c.alpha * _state.back().alpha);
}

void GraphicsContext::beginPath() { cairo_new_path(_cairo); }
void GraphicsContext::moveToPoint(Point p) { cairo_move_to(_cairo, p.x, p.y); }
// Without a current point, p only starts a subpath and no line leads to it.
void GraphicsContext::addLineToPoint(Point p) {
    if (cairo_has_current_point(_cairo))
        cairo_line_to(_cairo, p.x, p.y);
    else
        cairo_move_to(_cairo, p.x, p.y);
}
// The first point is a move, so the lines form a new subpath rather than joining an earlier one.
// An empty list leaves the path alone.
void GraphicsContext::addLines(const std::vector<Point>& points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0)
            moveToPoint(points[i]);
        else
            addLineToPoint(points[i]);
    }
}
void GraphicsContext::addRect(const Rect& r) { cairo_rectangle(_cairo, r.x(), r.y(), r.width(), r.height()); }

// Builds a unit circle under a temporary transform: a 40 x 20 rectangle at the origin centres it
// at (20, 10) with scales 20 and 10. A zero side returns early because a scale of 0 would put
// Cairo in an error state.
void GraphicsContext::addEllipseInRect(const Rect& r) {
    if (r.width() == 0 || r.height() == 0) return;
    cairo_save(_cairo);
    cairo_translate(_cairo, r.midX(), r.midY());
    cairo_scale(_cairo, r.width() * 0.5, r.height() * 0.5);
    // Keeps the arc from being joined by a line to the path's previous point.
    cairo_new_sub_path(_cairo);
    cairo_arc(_cairo, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(_cairo);
    cairo_restore(_cairo);  // the path stays; only the transform used to build it goes
}

// With y pointing down, growing angles turn clockwise on screen, which is the direction of
// cairo_arc.
void GraphicsContext::addArc(Point c, double radius, double startAngle, double endAngle, bool clockwise) {
    if (clockwise)
        cairo_arc(_cairo, c.x, c.y, radius, startAngle, endAngle);
    else
        cairo_arc_negative(_cairo, c.x, c.y, radius, startAngle, endAngle);
}

void GraphicsContext::closePath() { cairo_close_path(_cairo); }

bool GraphicsContext::isPathEmpty() const {
    // Cairo hands out a copy of the whole path, which has to be destroyed here.
    cairo_path_t* path = cairo_copy_path(_cairo);
    bool empty = path->num_data == 0;
    cairo_path_destroy(path);
    return empty;
}

// cairo_stroke clears the path afterwards, so stroking and filling one shape means building it
// twice. fillPath() does the same.
void GraphicsContext::strokePath() {
    setSource(_state.back().strokeColor);
    cairo_stroke(_cairo);
}

void GraphicsContext::fillPath() {
    setSource(_state.back().fillColor);
    cairo_fill(_cairo);
}

// Starts a new path, so one the caller was still building is lost; the other rectangle and ellipse
// painting calls do this too.
void GraphicsContext::fillRect(const Rect& r) {
    cairo_new_path(_cairo);
    addRect(r);
    fillPath();
}

void GraphicsContext::strokeRect(const Rect& r) {
    cairo_new_path(_cairo);
    addRect(r);
    strokePath();
}

void GraphicsContext::fillEllipseInRect(const Rect& r) {
    cairo_new_path(_cairo);
    addEllipseInRect(r);
    fillPath();
}

void GraphicsContext::strokeEllipseInRect(const Rect& r) {
    cairo_new_path(_cairo);
    addEllipseInRect(r);
    strokePath();
}

// Erases to transparent whatever the colours and alpha are, within the current clip. The save and
// restore keep the clear operator from affecting later drawing.
void GraphicsContext::clearRect(const Rect& r) {
    cairo_save(_cairo);
    cairo_set_operator(_cairo, CAIRO_OPERATOR_CLEAR);
    cairo_new_path(_cairo);
    addRect(r);
    cairo_fill(_cairo);
    cairo_restore(_cairo);
}

// The clip is intersected with the one in force, so it can only shrink; restoreGState() brings
// back the wider one.
void GraphicsContext::clipToRect(const Rect& r) {
    cairo_new_path(_cairo);
    addRect(r);
    cairo_clip(_cairo);
}

// Scales the coordinate system so that the image can be painted at its own size from (0, 0): an
// image 200 wide in a rectangle 100 wide gets a scale of 0.5. A negative width or height is not
// empty and mirrors the picture. The surface obtained here is released at the end, and the restore
// drops the source, transform and clip.
void GraphicsContext::drawImage(const Image& image, const Rect& rect) {
    if (rect.isEmpty() || !std::isfinite(rect.width()) || !std::isfinite(rect.height())) return;
    cairo_surface_t* surface = image.newCairoSurface();
    cairo_save(_cairo);
    cairo_new_path(_cairo);
    cairo_translate(_cairo, rect.x(), rect.y());
    cairo_scale(_cairo, rect.width() / image.width(), rect.height() / image.height());
    cairo_set_source_surface(_cairo, surface, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(_cairo);
    // Padding keeps the edges opaque when the picture is scaled (no blend with transparent outside pixels).
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    switch (_state.back().interpolation) {
        case InterpolationQuality::None: cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST); break;
        case InterpolationQuality::Low: cairo_pattern_set_filter(pattern, CAIRO_FILTER_FAST); break;
        case InterpolationQuality::High: cairo_pattern_set_filter(pattern, CAIRO_FILTER_BEST); break;
        default: cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD); break;
    }
    cairo_rectangle(_cairo, 0, 0, image.width(), image.height());
    // The padded pattern has no outer edge, so without this clip the paint would smear the border
    // pixels over everything around the rectangle.
    cairo_clip(_cairo);
    cairo_paint_with_alpha(_cairo, _state.back().alpha);
    cairo_restore(_cairo);
    cairo_surface_destroy(surface);
}

// Lays the text out afresh at each call and takes its colour from the current fill colour, not the
// stroke colour.
void GraphicsContext::drawText(std::string_view text, Point origin, const Font& font) {
    TextLayout(text, font).draw(*this, origin, _state.back().fillColor);
}

}  // namespace ui
