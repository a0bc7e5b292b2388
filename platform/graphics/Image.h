#pragma once
// A decoded picture: one bitmap of premultiplied ARGB32 pixels in the machine's byte order, rows from the top,
// exactly the layout of a Cairo ARGB32 image surface, so drawing, compositing and PNG writing use it in place.
//
// Immutable once made and shared by whoever shows it (layers, image views, tiles). The size in points is the
// pixel size divided by the scale. Decoding reads the header first and refuses absurd sizes before it allocates
// anything, so a short file that claims a huge picture costs nothing.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace ui {

// How a view draws the picture: as it is, or as a template (its alpha filled with the view's tint colour).
enum class ImageRenderingMode : long { Automatic = 0, AlwaysOriginal = 1, AlwaysTemplate = 2 };

class Image : public base::Object {
public:
    // Largest accepted width or height, and largest pixel count (a 256 MiB bitmap).
    static constexpr int kMaxDimension = 16384;
    static constexpr std::int64_t kMaxPixelCount = std::int64_t{1} << 26;

    // Takes ownership of the pixels. bytesPerRow is at least width * 4 and a multiple of 4. nullptr for a size
    // that is 0 or beyond the limits, or for missing pixels.
    static std::shared_ptr<Image> create(int width, int height, std::size_t bytesPerRow,
                                         std::unique_ptr<std::uint8_t[]> pixels, double scale = 1.0);
    // The same with shared pixels (a pooled buffer, see PixelBufferPool); the image never writes to them.
    static std::shared_ptr<Image> create(int width, int height, std::size_t bytesPerRow,
                                         std::shared_ptr<std::uint8_t[]> pixels, double scale = 1.0);
    // The same picture at another scale, or in another rendering mode (the pixels are shared).
    std::shared_ptr<Image> withScale(double scale) const;
    std::shared_ptr<Image> imageWithRenderingMode(ImageRenderingMode mode) const;
    ImageRenderingMode renderingMode() const { return _renderingMode; }
    // A picture of the main bundle: "<name>@2x.png" at scale 2 when the main screen's scale is 2 or more and the
    // file exists, else "<name>.png" (a name with an extension is taken as it is). nullptr when none decodes.
    static std::shared_ptr<Image> imageNamed(const std::string& name);
    // The picture's alpha filled with the colour (the template drawing).
    std::shared_ptr<Image> tintedWithColor(const Color& color) const;

    struct PixelSize {
        int width = 0;
        int height = 0;
        bool operator==(const PixelSize&) const = default;
    };

    // Decodes JPEG, PNG, TIFF or BMP bytes, told apart by their signature. nullptr when the bytes are neither or do not
    // decode; error (when given) then receives the reason.
    static std::shared_ptr<Image> imageWithData(const base::Data& data, std::string* error = nullptr);
    static std::shared_ptr<Image> imageWithData(const std::uint8_t* bytes, std::size_t length, std::string* error = nullptr);
    // The same to no more than bound.width x bound.height pixels (the aspect kept, never enlarged), without ever
    // holding the full picture: JPEG through the decoder's own scaling, PNG read row by row into the reduced
    // picture (an interlaced PNG, whose rows come in passes over the whole picture, is decoded whole first). TIFF
    // and BMP decode whole and are reduced. The picture's size in points stays the full picture's (its scale is
    // the reduction), so it lays out as the full picture would.
    static std::shared_ptr<Image> imageWithData(const std::uint8_t* bytes, std::size_t length, PixelSize bound,
                                                std::string* error = nullptr);
    // The pixel size that JPEG or PNG bytes give in their headers, read without decoding; nullopt for other bytes
    // or headers that do not read.
    static std::optional<PixelSize> pixelSizeOfData(const std::uint8_t* bytes, std::size_t length);
    // This picture drawn at width x height pixels (Cairo's good filter), its size in points kept; this picture
    // itself when that is its size, nullptr for a size below one pixel or out of memory.
    std::shared_ptr<Image> reducedTo(int width, int height) const;
    // TurboJPEG: warnings (a truncated scan, extra bytes) still give the picture; errors give nullptr.
    static std::shared_ptr<Image> imageWithJPEGData(const std::uint8_t* bytes, std::size_t length,
                                                    std::string* error = nullptr);
    // libpng's simplified reader; straight alpha is premultiplied here.
    static std::shared_ptr<Image> imageWithPNGData(const std::uint8_t* bytes, std::size_t length,
                                                   std::string* error = nullptr);
    // The decoders' reduced forms (see imageWithData with a bound).
    static std::shared_ptr<Image> imageWithJPEGData(const std::uint8_t* bytes, std::size_t length, PixelSize bound,
                                                    std::string* error);
    static std::shared_ptr<Image> imageWithPNGData(const std::uint8_t* bytes, std::size_t length, PixelSize bound,
                                                   std::string* error);
    // libtiff, every layout its RGBA reader knows (strips, tiles, palettes, 16-bit samples), first directory only.
    static std::shared_ptr<Image> imageWithTIFFData(const std::uint8_t* bytes, std::size_t length,
                                                    std::string* error = nullptr);
    // libavcodec's BMP decoder; the size in the file header is checked before anything is decoded.
    static std::shared_ptr<Image> imageWithBMPData(const std::uint8_t* bytes, std::size_t length,
                                                   std::string* error = nullptr);
    // The pixel size of a JPEG stream as its frame header gives it, read without decoding; nullopt when the
    // headers do not read. Lets a caller check a picture's size before paying for its bitmap.
    static std::optional<PixelSize> jpegPixelSize(const std::uint8_t* bytes, std::size_t length);
    static bool hasJPEGSignature(const std::uint8_t* bytes, std::size_t length);
    static bool hasPNGSignature(const std::uint8_t* bytes, std::size_t length);
    static bool hasTIFFSignature(const std::uint8_t* bytes, std::size_t length);
    static bool hasBMPSignature(const std::uint8_t* bytes, std::size_t length);

    int width() const { return _width; }    // pixels
    int height() const { return _height; }  // pixels
    double scale() const { return _scale; }
    Size size() const { return {_width / _scale, _height / _scale}; }  // points
    std::size_t bytesPerRow() const { return _bytesPerRow; }
    const std::uint8_t* bytes() const { return _pixels.get(); }
    // The premultiplied ARGB32 value of one pixel; 0 outside the picture.
    std::uint32_t pixelAt(int x, int y) const;

    // A Cairo surface over the pixels (no copy), for use as a source only. The caller destroys it; the image
    // must outlive it.
    cairo_surface_t* newCairoSurface() const;

    // PNG by Cairo's writer. Empty data, or false, when writing fails. writePNG replaces the file atomically
    // (base::writeFileAtomically), creating missing directories.
    base::Data pngData() const;
    bool writePNG(const std::string& path) const;

    std::string description() const override;

private:
    Image(int width, int height, std::size_t bytesPerRow, std::shared_ptr<std::uint8_t[]> pixels, double scale);

    int _width;
    int _height;
    std::size_t _bytesPerRow;
    std::shared_ptr<std::uint8_t[]> _pixels;
    double _scale;
    ImageRenderingMode _renderingMode = ImageRenderingMode::Automatic;
};

// Whether a decoder may allocate a picture of this size (checked before decoding).
bool isAcceptableImageSize(std::int64_t width, std::int64_t height);
// Whether a picture of this size, shown within bound, is one whose decoder would need buffers of the whole picture
// (a progressive JPEG's coefficients, an interlaced PNG's passes) far larger than what is shown: more than
// kMaximumWholePicturePixels, shown at under an eighth of its pixels. Such a picture is refused when decoded small.
inline constexpr std::int64_t kMaximumWholePicturePixels = 16 * 1024 * 1024;
bool needsWholePictureFarBeyondShown(std::int64_t width, std::int64_t height, Image::PixelSize bound);
// Straight alpha to premultiplied, in place, over count native 0xAARRGGBB words.
void premultiplyPixels(std::uint8_t* pixels, std::size_t count);
// A new uninitialised pixel buffer, or nullptr when memory is short.
std::unique_ptr<std::uint8_t[]> allocatePixels(std::size_t bytes);
// The largest size within bound with the aspect of width x height, never larger than it (at least one pixel).
Image::PixelSize fittedPixelSize(int width, int height, Image::PixelSize bound);
// The scale of a picture reduced from full to reduced pixels, for its size in points to stay the full one's.
double reductionOf(Image::PixelSize full, Image::PixelSize reduced);

}  // namespace ui
