#pragma once
// A 2-D drawing context over Cairo, in the platform's drawing vocabulary: a current transform (CTM), a path,
// stroke and fill colours, line width, caps and joins, a global alpha, clipping, and pictures drawn into
// rectangles. Coordinates are points with the origin at the top left; a picture drawn into a rectangle keeps its
// orientation (row 0 at the rectangle's top).
//
// saveGState/restoreGState save and restore everything above, the colours and alpha included. A context is used
// by one thread at a time.
#include <cairo.h>

#include <memory>
#include <string_view>
#include <vector>

#include "platform/base/Object.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

namespace ui {

class Image;

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class InterpolationQuality { Default, None, Low, Medium, High };

class GraphicsContext : public base::Object {
public:
    // Draws through an existing Cairo context, which the new context references.
    static std::shared_ptr<GraphicsContext> create(cairo_t* cairo);
    ~GraphicsContext() override;

    cairo_t* cairo() const { return _cairo; }

    void saveGState();
    void restoreGState();

    void translateCTM(double tx, double ty);
    void scaleCTM(double sx, double sy);
    void rotateCTM(double radians);
    void concatCTM(const AffineTransform& transform);
    // User space to device pixels.
    AffineTransform CTM() const;

    void setStrokeColor(const Color& color);
    void setFillColor(const Color& color);
    Color strokeColor() const { return _state.back().strokeColor; }
    Color fillColor() const { return _state.back().fillColor; }
    // Multiplies everything drawn afterwards (colours and pictures).
    void setAlpha(double alpha);
    double alpha() const { return _state.back().alpha; }
    void setLineWidth(double width);
    double lineWidth() const;
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setLineDash(double phase, const std::vector<double>& lengths);
    void setInterpolationQuality(InterpolationQuality quality);

    // Path building; strokePath and fillPath consume the path.
    void beginPath();
    void moveToPoint(Point p);
    void addLineToPoint(Point p);
    void addLines(const std::vector<Point>& points);
    void addRect(const Rect& rect);
    void addEllipseInRect(const Rect& rect);
    // Angles in radians from the positive x axis; clockwise as seen on the screen (y grows downwards).
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void closePath();
    bool isPathEmpty() const;
    void strokePath();
    void fillPath();

    void fillRect(const Rect& rect);
    void strokeRect(const Rect& rect);
    void fillEllipseInRect(const Rect& rect);
    void strokeEllipseInRect(const Rect& rect);
    // Makes the rectangle fully transparent.
    void clearRect(const Rect& rect);
    void clipToRect(const Rect& rect);

    // The whole picture scaled into the rectangle.
    void drawImage(const Image& image, const Rect& rect);
    // One line of text in the fill colour; origin is the top left of the line box.
    void drawText(std::string_view text, Point origin, const Font& font);

protected:
    explicit GraphicsContext(cairo_t* cairo);

private:
    struct State {
        Color fillColor = Color::black();
        Color strokeColor = Color::black();
        double alpha = 1;
        InterpolationQuality interpolation = InterpolationQuality::Default;
    };
    void setSource(const Color& color);

    cairo_t* _cairo;
    std::vector<State> _state{State{}};
};

}  // namespace ui
