// JPEG or PNG bytes decoded straight to a smaller size (the PNG row reader, the JPEG decoder's scaling): the
// first two bytes give the bound; whatever decodes must fit it and have readable corner pixels.
#include <cstddef>
#include <cstdint>

#include "platform/graphics/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const ui::Image::PixelSize bound{1 + data[0], 1 + data[1]};
    auto image = ui::Image::imageWithData(data + 2, size - 2, bound);
    if (image) {
        if (image->width() <= 0 || image->height() <= 0 || image->width() > bound.width ||
            image->height() > bound.height)
            __builtin_trap();
        volatile std::uint32_t corner = image->pixelAt(image->width() - 1, image->height() - 1);
        (void)corner;
    }
    return 0;
}
