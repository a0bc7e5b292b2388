#pragma once
// The synthetic slice the picture and cine benchmarks stream: a body that moves a little from one index to the
// next, so that every picture is its own JPEG.
#include <turbojpeg.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/base/Data.h"

namespace bench {

inline constexpr int kSide = 512;

// Grey unless colour, at quality 90.
inline base::Data pictureJpeg(int index, bool colour) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kSide) * kSide * 3);
    std::uint32_t noise = 777u + static_cast<std::uint32_t>(index);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            noise = noise * 1664525u + 1013904223u;
            double dx = (x - 256) / (200.0 + index), dy = (y - 256) / 230.0;
            double body = dx * dx + dy * dy < 1 ? 130 + 50 * std::sin((x + 3 * index) / 19.0) * std::cos(y / 13.0) : 8;
            int v = static_cast<int>(body) + static_cast<int>(noise >> 29);
            auto g = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kSide + x) * 3];
            p[0] = g;
            p[1] = colour ? static_cast<std::uint8_t>(g * 0.8) : g;
            p[2] = colour ? static_cast<std::uint8_t>(255 - g / 2) : g;
        }
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(h, rgb.data(), kSide, 0, kSide, TJPF_RGB, &out, &size, colour ? TJSAMP_420 : TJSAMP_GRAY, 90, 0);
    base::Data data(out, size);
    tjFree(out);
    tjDestroy(h);
    return data;
}

}  // namespace bench
