// BMP pictures: the width and height of the file's info header are judged here, before the media module's decoder
// (libavcodec) sees the bytes.
#include <string>

#include "platform/graphics/Image.h"
#include "platform/graphics/MediaModule.h"

namespace ui {

namespace {

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

std::int32_t littleEndian32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::shared_ptr<Image> Image::imageWithBMPData(const std::uint8_t* bytes, std::size_t length, std::string* error) {
    // File header (14 bytes), then at least the 12-byte core header; the info headers hold 32-bit sizes.
    if (!hasBMPSignature(bytes, length) || length < 26) {
        setError(error, "BMP header: too short");
        return nullptr;
    }
    const std::int32_t headerSize = littleEndian32(bytes + 14);
    std::int64_t width = 0, height = 0;
    if (headerSize == 12) {
        width = bytes[18] | bytes[19] << 8;
        height = bytes[20] | bytes[21] << 8;
    } else {
        width = littleEndian32(bytes + 18);
        height = littleEndian32(bytes + 22);
        if (height < 0) height = -height;  // rows from the top
    }
    if (!isAcceptableImageSize(width, height)) {
        setError(error, "BMP size " + std::to_string(width) + " x " + std::to_string(height) + " refused");
        return nullptr;
    }
    std::string failure;
    const media::Codecs* codecs = media::codecs(&failure);
    if (!codecs) {
        setError(error, "BMP decoder unavailable: " + failure);
        return nullptr;
    }
    media::Picture picture;
    if (!codecs->decodeBMP(bytes, length, static_cast<int>(width), static_cast<int>(height), picture, failure)) {
        setError(error, failure);
        return nullptr;
    }
    return create(picture.width, picture.height, picture.bytesPerRow, std::move(picture.pixels));
}

}  // namespace ui
