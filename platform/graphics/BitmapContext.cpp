/*
 * Draws into an ARGB32 Cairo image surface that the context owns, and reads its pixels back.
 * create() turns points into whole pixels and relies on createWithPixels() for the surface, then
 * scales the transform so that callers keep drawing in points. Both ways of reading flush the
 * surface first, so that pending drawing has reached memory.
 */
#include "platform/graphics/BitmapContext.h"

#include <cmath>
#include <cstring>

#include "platform/graphics/Image.h"

namespace ui {

BitmapContext::BitmapContext(cairo_t* cairo, cairo_surface_t* surface, int width, int height, double scale)
    : GraphicsContext(cairo), _surface(surface), _pixelWidth(width), _pixelHeight(height), _scale(scale) {}

// The base class still holds the cairo_t here; that has its own reference to the surface, so this
// order is sound.
BitmapContext::~BitmapContext() { cairo_surface_destroy(_surface); }

std::shared_ptr<BitmapContext> BitmapContext::create(Size size, double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
    double w = std::ceil(size.width * scale), h = std::ceil(size.height * scale);
    // Written so that NaN fails too, and tested before the casts to int. A width of 10.2 at scale
    // 2 is 20.4, hence 21 pixels.
    if (!(w >= 1 && h >= 1 && w <= Image::kMaxDimension && h <= Image::kMaxDimension)) return nullptr;
    auto context = createWithPixels(static_cast<int>(w), static_cast<int>(h));
    if (!context) return nullptr;
    context->_scale = scale;
    context->scaleCTM(scale, scale);
    return context;
}

std::shared_ptr<BitmapContext> BitmapContext::createWithPixels(int width, int height) {
    if (!isAcceptableImageSize(width, height)) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        // Cairo reports failure through an error surface, not a null pointer, so it is released
        // like a good one.
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cairo = cairo_create(surface);
    // The new context takes over the surface reference; its destructor gives it up.
    auto context = std::shared_ptr<BitmapContext>(new BitmapContext(cairo, surface, width, height, 1.0));
    cairo_destroy(cairo);  // the base context holds its own reference
    return context;
}

std::uint32_t BitmapContext::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= _pixelWidth || y >= _pixelHeight) return 0;
    cairo_surface_flush(_surface);
    const unsigned char* data = cairo_image_surface_get_data(_surface);
    int stride = cairo_image_surface_get_stride(_surface);
    std::uint32_t value;
    std::memcpy(&value, data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4, sizeof value);
    return value;
}

std::shared_ptr<Image> BitmapContext::makeImage() const {
    cairo_surface_flush(_surface);
    const unsigned char* data = cairo_image_surface_get_data(_surface);
    std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(_surface));
    auto pixels = allocatePixels(stride * static_cast<std::size_t>(_pixelHeight));
    if (!pixels) return nullptr;
    // Copies whole rows with their padding, so the image must be given the same stride.
    std::memcpy(pixels.get(), data, stride * static_cast<std::size_t>(_pixelHeight));
    return Image::create(_pixelWidth, _pixelHeight, stride, std::move(pixels), _scale);
}

}  // namespace ui
