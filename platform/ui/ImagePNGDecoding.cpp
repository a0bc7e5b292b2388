// PNG decoding with libpng's simplified reader (the classic API's longjmp would skip C++ destructors).
#include <png.h>

#include <bit>
#include <cstring>
#include <string>

#include "ui/Image.h"

namespace ui {

namespace {

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

// The pixels come in two stages: the begin call reads only the header, so an unacceptable size is
// refused before the pixel buffer is allocated, and the finish call decodes into that buffer.
std::shared_ptr<Image> Image::imageWithPNGData(const std::uint8_t* bytes, std::size_t length, std::string* error) {
    if (!bytes || length == 0) {
        setError(error, "no PNG data");
        return nullptr;
    }
    png_image image;
    // libpng requires the structure zeroed and its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, length)) {
        setError(error, std::string("PNG header: ") + image.message);
        png_image_free(&image);
        return nullptr;
    }
    if (!isAcceptableImageSize(image.width, image.height)) {
        setError(error, "PNG size " + std::to_string(image.width) + " x " + std::to_string(image.height) + " refused");
        png_image_free(&image);
        return nullptr;
    }
    // Setting the format after the header read asks libpng to convert whatever the file holds to
    // four 8-bit channels, laid out as a native 0xAARRGGBB word.
    image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    auto pixels = allocatePixels(stride * static_cast<std::size_t>(height));
    if (!pixels) {
        setError(error, "out of memory for a PNG picture");
        png_image_free(&image);
        return nullptr;
    }
    // The row stride counts components, which equal bytes here: a width of 100 gives 400.
    if (!png_image_finish_read(&image, nullptr, pixels.get(), static_cast<png_int_32>(stride), nullptr)) {
        setError(error, std::string("PNG data: ") + image.message);
        png_image_free(&image);
        return nullptr;
    }
    png_image_free(&image);
    // libpng delivers these formats with straight alpha, so the colours are multiplied before the
    // picture is created.
    premultiplyPixels(pixels.get(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    return create(width, height, stride, std::move(pixels));
}

}  // namespace ui
