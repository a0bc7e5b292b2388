// Picture bytes of the formats beyond JPEG and PNG: the first byte picks the TIFF reader, the BMP reader or the
// signature dispatch; whatever decodes must have a size within the limits and readable corner pixels.
#include <cstddef>
#include <cstdint>

#include "platform/graphics/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;
    std::shared_ptr<ui::Image> image;
    switch (data[0] % 3) {
    case 0: image = ui::Image::imageWithTIFFData(bytes, length); break;
    case 1: image = ui::Image::imageWithBMPData(bytes, length); break;
    default: image = ui::Image::imageWithData(bytes, length); break;
    }
    if (image) {
        if (image->width() <= 0 || image->height() <= 0 || image->width() > ui::Image::kMaxDimension ||
            image->height() > ui::Image::kMaxDimension)
            __builtin_trap();
        volatile std::uint32_t corner = image->pixelAt(image->width() - 1, image->height() - 1);
        (void)corner;
    }
    return 0;
}
