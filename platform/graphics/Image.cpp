/*
 * Builds pictures from encoded bytes or raw pixels and derives new ones from them. A named
 * resource is read from the bundle, handed to the decoder its leading bytes select, and given its
 * scale. Raw pixels enter through create, which checks size and stride; scale and mode variants
 * skip it and share the buffer of a picture already made. Tinting, reducing and PNG writing wrap
 * that buffer in a temporary Cairo surface, which must be destroyed while the pixels are still
 * held. The free functions hold the size and pixel arithmetic that decoders share.
 */
#include "platform/graphics/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/base/Bundle.h"
#include "platform/base/Files.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Screen.h"

namespace ui {

// With a bound of 1000 x 1000, 8000 x 4000 (32,000,000 pixels) is shown as 1000 x 500; 500,000 * 8
// is below the full count, so the answer is true. With 4000 x 4000 it is shown as 4000 x 2000 and
// the answer is false.
bool needsWholePictureFarBeyondShown(std::int64_t width, std::int64_t height, Image::PixelSize bound) {
    if (width <= 0 || height <= 0 || width * height <= kMaximumWholePicturePixels) return false;
    // Clamped because fittedPixelSize takes ints; a wider value would change in the cast.
    const Image::PixelSize shown = fittedPixelSize(static_cast<int>(std::min<std::int64_t>(width, INT32_MAX)),
                                                   static_cast<int>(std::min<std::int64_t>(height, INT32_MAX)), bound);
    return std::int64_t{shown.width} * shown.height * 8 < width * height;
}

// The side limits alone would let 16384 x 16384 through, four times the pixel limit; 8192 x 8192
// just passes. Testing the sides first also keeps the product far from overflow.
bool isAcceptableImageSize(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= Image::kMaxDimension && height <= Image::kMaxDimension &&
           width * height <= Image::kMaxPixelCount;
}

// Plain new would throw; here a shortage comes back as a null pointer that the caller has to test.
std::unique_ptr<std::uint8_t[]> allocatePixels(std::size_t bytes) {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]);
}

void premultiplyPixels(std::uint8_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, pixels += 4) {
        std::uint32_t p;
        std::memcpy(&p, pixels, 4);
        std::uint32_t a = p >> 24;
        // Opaque pixels are already in premultiplied form, so they are left unwritten.
        if (a == 255) continue;
        if (a == 0) {
            // Colour under zero alpha is dropped, since a premultiplied channel may not exceed its
            // alpha.
            p = 0;
        } else {
            // Divides c * a by 255 with rounding, without a division. For c = 200 and a = 128, t
            // is 25728, and (25728 + 100) >> 8 gives 100. A channel of 255 gives exactly a.
            auto mul = [a](std::uint32_t c) {
                std::uint32_t t = c * a + 128;
                return (t + (t >> 8)) >> 8;
            };
            p = a << 24 | mul((p >> 16) & 0xFF) << 16 | mul((p >> 8) & 0xFF) << 8 | mul(p & 0xFF);
        }
        std::memcpy(pixels, &p, 4);
    }
}

Image::Image(int width, int height, std::size_t bytesPerRow, std::shared_ptr<std::uint8_t[]> pixels, double scale)
    : _width(width), _height(height), _bytesPerRow(bytesPerRow), _pixels(std::move(pixels)), _scale(scale) {}

std::shared_ptr<Image> Image::create(int width, int height, std::size_t bytesPerRow,
                                     std::unique_ptr<std::uint8_t[]> pixels, double scale) {
    return create(width, height, bytesPerRow, std::shared_ptr<std::uint8_t[]>(std::move(pixels)), scale);
}

std::shared_ptr<Image> Image::create(int width, int height, std::size_t bytesPerRow,
                                     std::shared_ptr<std::uint8_t[]> pixels, double scale) {
    // The buffer's length is not known here: the caller must supply at least height * bytesPerRow
    // bytes.
    if (!pixels || !isAcceptableImageSize(width, height)) return nullptr;
    // Rows may be padded: for a width of 10, 40 and 44 pass, while 36 is too short and 42 is not a
    // whole number of pixels.
    if (bytesPerRow < static_cast<std::size_t>(width) * 4 || bytesPerRow % 4 != 0) return nullptr;
    // Written as a negation so that NaN is replaced too; size() divides by the scale.
    if (!(scale > 0)) scale = 1.0;
    return std::shared_ptr<Image>(new Image(width, height, bytesPerRow, std::move(pixels), scale));
}

std::shared_ptr<Image> Image::withScale(double scale) const {
    if (!(scale > 0)) scale = 1.0;
    auto image = std::shared_ptr<Image>(new Image(_width, _height, _bytesPerRow, _pixels, scale));
    // The constructor starts at Automatic, so the mode has to be carried over by hand.
    image->_renderingMode = _renderingMode;
    return image;
}

std::shared_ptr<Image> Image::imageWithRenderingMode(ImageRenderingMode mode) const {
    auto image = std::shared_ptr<Image>(new Image(_width, _height, _bytesPerRow, _pixels, _scale));
    image->_renderingMode = mode;
    return image;
}

std::shared_ptr<Image> Image::imageNamed(const std::string& name) {
    auto bundle = base::Bundle::mainBundle();
    // The type only helps to find the file; the decoder is chosen from the content. A missing,
    // unreadable or undecodable file gives nullptr, which lets the caller try another name.
    auto load = [&](const std::string& file, const std::string& type, double scale) -> std::shared_ptr<Image> {
        auto path = bundle->pathForResource(file, type);
        if (!path) return nullptr;
        auto data = base::readFile(*path);
        if (!data) return nullptr;
        auto image = imageWithData(*data);
        return image ? image->withScale(scale) : nullptr;
    };
    auto dot = name.rfind('.');
    // "photo.jpg" is looked up as "photo" of type "jpg" at scale 1, with no attempt at an @2x
    // file. A dot in first place does not count as an extension.
    if (dot != std::string::npos && dot > 0) return load(name.substr(0, dot), name.substr(dot + 1), 1.0);
    if (Screen::mainScreen()->scale() >= 2)
        if (auto image = load(name + "@2x", "png", 2.0)) return image;
    return load(name, "png", 1.0);
}

std::shared_ptr<Image> Image::tintedWithColor(const Color& color) const {
    auto context = BitmapContext::createWithPixels(_width, _height);
    if (!context) return nullptr;
    cairo_t* cr = context->cairo();
    cairo_surface_t* mask = newCairoSurface();
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    // Only the mask's alpha matters: the colour is painted through it and the picture's own
    // colours are ignored.
    cairo_mask_surface(cr, mask, 0, 0);
    cairo_surface_destroy(mask);
    auto tinted = context->makeImage();
    // The scale is put back so the size in points matches, and AlwaysOriginal marks the result as
    // not to be tinted again as a template.
    return tinted ? tinted->withScale(_scale)->imageWithRenderingMode(ImageRenderingMode::AlwaysOriginal) : nullptr;
}

bool Image::hasJPEGSignature(const std::uint8_t* bytes, std::size_t length) {
    return bytes && length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

bool Image::hasTIFFSignature(const std::uint8_t* bytes, std::size_t length) {
    // The first two letters name the byte order, and 42 must then be stored in that order.
    return bytes && length >= 4 &&
           ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) ||
            (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42));
}

bool Image::hasBMPSignature(const std::uint8_t* bytes, std::size_t length) {
    return bytes && length >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

bool Image::hasPNGSignature(const std::uint8_t* bytes, std::size_t length) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return bytes && length >= 8 && std::memcmp(bytes, signature, 8) == 0;
}

std::shared_ptr<Image> Image::imageWithData(const base::Data& data, std::string* error) {
    return imageWithData(data.bytes(), data.length(), error);
}

// The four signatures differ in their first byte, so at most one matches. Null or empty input
// fails every test and ends at the message below.
std::shared_ptr<Image> Image::imageWithData(const std::uint8_t* bytes, std::size_t length, std::string* error) {
    if (hasPNGSignature(bytes, length)) return imageWithPNGData(bytes, length, error);
    if (hasJPEGSignature(bytes, length)) return imageWithJPEGData(bytes, length, error);
    if (hasTIFFSignature(bytes, length)) return imageWithTIFFData(bytes, length, error);
    if (hasBMPSignature(bytes, length)) return imageWithBMPData(bytes, length, error);
    if (error) *error = "not a JPEG, PNG, TIFF or BMP image";
    return nullptr;
}

Image::PixelSize fittedPixelSize(int width, int height, Image::PixelSize bound) {
    if (width <= 0 || height <= 0) return {0, 0};
    // The tighter side decides, and 1.0 prevents enlarging: 4000 x 3000 within 1000 x 1000 gives
    // 0.25, so 1000 x 750. Rounding down keeps within the bound; a very thin side, or a bound of
    // 0, still yields one pixel.
    const double factor = std::min({1.0, static_cast<double>(bound.width) / width, static_cast<double>(bound.height) / height});
    return {std::max(1, static_cast<int>(std::floor(width * factor))), std::max(1, static_cast<int>(std::floor(height * factor)))};
}

// Both sides of full must be nonzero. 1000 x 333 reduced to 100 x 33 gives max(0.1, 0.099) = 0.1,
// which lays out as 1000 x 330 points.
double reductionOf(Image::PixelSize full, Image::PixelSize reduced) {
    // The side reduced more exactly (the longer one) gives the scale, so the size in points stays within a
    // pixel of the full picture's on both sides.
    return std::max(static_cast<double>(reduced.width) / full.width, static_cast<double>(reduced.height) / full.height);
}

// A size returned here has not passed isAcceptableImageSize, so a decoder may still refuse it.
std::optional<Image::PixelSize> Image::pixelSizeOfData(const std::uint8_t* bytes, std::size_t length) {
    if (hasJPEGSignature(bytes, length)) return jpegPixelSize(bytes, length);
    // The IHDR chunk comes first: its width and height, big-endian, follow the signature and the chunk's head.
    if (!hasPNGSignature(bytes, length) || length < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0) return std::nullopt;
    // Widened before shifting, so a first byte of 0x80 or more gives a large positive number,
    // which the range check below rejects, not a negative one.
    auto word = [&](std::size_t at) {
        return std::int64_t{bytes[at]} << 24 | std::int64_t{bytes[at + 1]} << 16 | std::int64_t{bytes[at + 2]} << 8 |
               std::int64_t{bytes[at + 3]};
    };
    const std::int64_t width = word(16), height = word(20);
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return std::nullopt;
    return PixelSize{static_cast<int>(width), static_cast<int>(height)};
}

std::shared_ptr<Image> Image::imageWithData(const std::uint8_t* bytes, std::size_t length, PixelSize bound,
                                            std::string* error) {
    if (hasPNGSignature(bytes, length)) return imageWithPNGData(bytes, length, bound, error);
    if (hasJPEGSignature(bytes, length)) return imageWithJPEGData(bytes, length, bound, error);
    // The other formats have no reduced decoder; unknown bytes also come this way and get their
    // error text from the unbounded form.
    auto full = imageWithData(bytes, length, error);
    if (!full) return nullptr;
    const PixelSize size = fittedPixelSize(full->width(), full->height(), bound);
    return full->reducedTo(size.width, size.height);
}

std::shared_ptr<Image> Image::reducedTo(int width, int height) const {
    if (width < 1 || height < 1) return nullptr;
    // Shares this object instead of copying it, which requires that a shared_ptr already owns it;
    // the factories here see to that.
    if (width == _width && height == _height) return std::const_pointer_cast<Image>(
        std::static_pointer_cast<const Image>(shared_from_this()));
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    auto pixels = allocatePixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    if (!pixels) return nullptr;
    cairo_surface_t* target = cairo_image_surface_create_for_data(pixels.get(), CAIRO_FORMAT_ARGB32, width, height, stride);
    cairo_surface_t* source = newCairoSurface();
    cairo_t* cr = cairo_create(target);
    // SOURCE replaces the target's pixels; the default operator would blend with the uninitialised
    // buffer.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Must precede setting the source, whose placement is fixed by the transform in force at that
    // moment.
    cairo_scale(cr, static_cast<double>(width) / _width, static_cast<double>(height) / _height);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(source);
    // The target only borrows the buffer, so drawing is completed and the surface released before
    // the pixels move into the new picture.
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    // A picture 1000 pixels wide at scale 2 measures 500 points; reduced to 500 pixels it gets
    // scale 1 and still measures 500.
    auto image = create(width, height, static_cast<std::size_t>(stride), std::move(pixels),
                        _scale * reductionOf({_width, _height}, {width, height}));
    if (image) image->_renderingMode = _renderingMode;
    return image;
}

std::uint32_t Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return 0;
    std::uint32_t value;
    // Rows are stepped by bytesPerRow because of padding: with 48 bytes a row, pixel (2, 3) starts
    // at byte 3 * 48 + 8 = 152.
    std::memcpy(&value, _pixels.get() + static_cast<std::size_t>(y) * _bytesPerRow + static_cast<std::size_t>(x) * 4,
                sizeof value);
    return value;
}

cairo_surface_t* Image::newCairoSurface() const {
    // Cairo takes a mutable pointer but never writes to a surface that is only used as a source.
    return cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(_pixels.get()), CAIRO_FORMAT_ARGB32, _width,
                                               _height, static_cast<int>(_bytesPerRow));
}

namespace {
// Cairo calls this repeatedly with successive pieces of the file; closure is the Data being
// filled.
cairo_status_t appendToData(void* closure, const unsigned char* bytes, unsigned int length) {
    static_cast<base::Data*>(closure)->append(bytes, length);
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

base::Data Image::pngData() const {
    base::Data out;
    cairo_surface_t* surface = newCairoSurface();
    // Pieces may have arrived before a failure; clearing them makes empty data the one sign of
    // failure, which writePNG relies on.
    if (cairo_surface_write_to_png_stream(surface, appendToData, &out) != CAIRO_STATUS_SUCCESS) out.clear();
    cairo_surface_destroy(surface);
    return out;
}

bool Image::writePNG(const std::string& path) const {
    // Encoded in memory and renamed into place: a failure or a crash half-way leaves the old file, not half a PNG.
    base::Data png = pngData();
    // When encoding fails the write is never attempted.
    return !png.empty() && base::writeFileAtomically(path, png);
}

std::string Image::description() const {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "<Image: %p> %d x %d pixels, scale %g", static_cast<const void*>(this), _width,
                  _height, _scale);
    return buffer;
}

}  // namespace ui
