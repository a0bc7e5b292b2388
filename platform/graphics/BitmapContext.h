#pragma once
// A drawing context whose target is a bitmap of its own (premultiplied ARGB32, transparent at first).
//
// The context is sized in points and draws at a scale: its bitmap has width × scale by height × scale pixels
// (rounded up) and the current transform starts scaled, so callers draw in points. makeImage() takes a copy of
// the pixels drawn so far.
#include <memory>

#include "platform/graphics/GraphicsContext.h"

namespace ui {

class Image;

class BitmapContext : public GraphicsContext {
public:
    // nullptr for a size that is empty or beyond the image limits.
    static std::shared_ptr<BitmapContext> create(Size size, double scale = 1.0);
    static std::shared_ptr<BitmapContext> createWithPixels(int pixelWidth, int pixelHeight);
    ~BitmapContext() override;

    int pixelWidth() const { return _pixelWidth; }
    int pixelHeight() const { return _pixelHeight; }
    double scale() const { return _scale; }
    // The premultiplied ARGB32 value of one pixel as drawn so far; 0 outside.
    std::uint32_t pixelAt(int x, int y) const;
    // A copy of the bitmap, carrying the context's scale.
    std::shared_ptr<Image> makeImage() const;

private:
    BitmapContext(cairo_t* cairo, cairo_surface_t* surface, int width, int height, double scale);

    cairo_surface_t* _surface;
    int _pixelWidth;
    int _pixelHeight;
    double _scale;
};

}  // namespace ui
