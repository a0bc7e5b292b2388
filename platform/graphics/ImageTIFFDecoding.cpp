// TIFF pictures, decoded by the media module (libtiff), which judges the size in the first directory before it
// allocates the raster.
#include <string>

#include "platform/graphics/Image.h"
#include "platform/graphics/MediaModule.h"

namespace ui {

std::shared_ptr<Image> Image::imageWithTIFFData(const std::uint8_t* bytes, std::size_t length, std::string* error) {
    std::string failure;
    media::Picture picture;
    const media::Codecs* codecs = nullptr;
    if (!bytes || length == 0) {
        failure = "no TIFF data";
    } else if (!(codecs = media::codecs(&failure))) {
        failure = "TIFF decoder unavailable: " + failure;
    } else if (codecs->decodeTIFF(bytes, length, picture, failure)) {
        return create(picture.width, picture.height, picture.bytesPerRow, std::move(picture.pixels));
    }
    if (error) *error = failure;
    return nullptr;
}

}  // namespace ui
