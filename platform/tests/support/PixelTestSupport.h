#pragma once
// Small helpers of the UI tests: unpacking premultiplied ARGB32 pixels and making JPEG and PNG bytes with the
// libraries directly, so that the decoders are checked against an independent encoder.
#include <png.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/base/Data.h"

namespace uitest {

struct ARGB {
    int a, r, g, b;
};

inline ARGB unpack(std::uint32_t p) {
    return {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
            static_cast<int>(p & 0xFF)};
}

inline bool near(std::uint32_t pixel, ARGB want, int tolerance = 2) {
    ARGB got = unpack(pixel);
    return std::abs(got.a - want.a) <= tolerance && std::abs(got.r - want.r) <= tolerance &&
           std::abs(got.g - want.g) <= tolerance && std::abs(got.b - want.b) <= tolerance;
}

// RGB bytes of a width x height picture from a colour function.
inline std::vector<std::uint8_t> rgbPicture(int width, int height, const std::function<ARGB(int, int)>& colour) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            ARGB c = colour(x, y);
            auto* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<std::uint8_t>(c.r);
            p[1] = static_cast<std::uint8_t>(c.g);
            p[2] = static_cast<std::uint8_t>(c.b);
        }
    return rgb;
}

inline base::Data encodeJPEG(const std::vector<std::uint8_t>& rgb, int width, int height, int quality = 95,
                             int subsampling = TJSAMP_444) {
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    int rc = tjCompress2(h, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, subsampling, quality, 0);
    base::Data data;
    if (rc == 0) data = base::Data(out, size);
    tjFree(out);
    tjDestroy(h);
    return data;
}

// Straight-alpha RGBA rows to PNG.
inline base::Data encodePNG(const std::vector<std::uint8_t>& rgba, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    out.resize(size);
    return base::Data(std::move(out));
}

}  // namespace uitest
