#pragma once
// Builds tile batches the way the server does, from JPEG streams that libjpeg-turbo makes in the test: the
// tables and frame header of one tile stream become the shared Motion-JPEG header (APP0 marked "AVI1", no
// Huffman tables), and each tile keeps only its scan.
#include <turbojpeg.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/base/Data.h"

namespace tiletest {

struct RGB {
    std::uint8_t r, g, b;
};

inline base::Data encodeJPEG(int width, int height, const std::function<RGB(int, int)>& colour, int quality = 90,
                             int subsampling = TJSAMP_420) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            RGB c = colour(x, y);
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(h, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, subsampling, quality, 0) != 0)
        throw std::runtime_error(tjGetErrorStr2(h));
    base::Data data(out, size);
    tjFree(out);
    tjDestroy(h);
    return data;
}

inline base::Data solidJPEG(int width, int height, RGB colour) {
    return encodeJPEG(width, height, [colour](int, int) { return colour; });
}

struct Segment {
    std::uint8_t marker;
    std::size_t offset;  // of the FF
    std::size_t length;  // whole segment, marker included
};

// The segments from the start of the stream up to (not including) the start of scan.
inline std::vector<Segment> segmentsBeforeScan(const base::Data& jpeg, std::size_t* scanOffset) {
    std::vector<Segment> segments;
    const std::uint8_t* p = jpeg.bytes();
    std::size_t at = 2;  // after SOI
    segments.push_back({0xD8, 0, 2});
    while (at + 4 <= jpeg.length()) {
        std::uint8_t marker = p[at + 1];
        if (marker == 0xDA) break;
        std::size_t length = 2 + (static_cast<std::size_t>(p[at + 2]) << 8 | p[at + 3]);
        segments.push_back({marker, at, length});
        at += length;
    }
    *scanOffset = at;
    return segments;
}

struct SplitJPEG {
    base::Data aviHeader;  // SOI, APP0 marked AVI1, DQT, SOF: what the batch shares
    base::Data scan;       // SOS to EOI: what one tile carries
    std::vector<base::Data> huffmanTables;  // each DHT segment the encoder wrote
};

inline SplitJPEG split(const base::Data& jpeg) {
    SplitJPEG result;
    std::size_t scanOffset = 0;
    for (const Segment& s : segmentsBeforeScan(jpeg, &scanOffset)) {
        base::Data bytes = jpeg.subdata(s.offset, s.length);
        if (s.marker == 0xC4)
            result.huffmanTables.push_back(bytes);
        else
            result.aviHeader.append(bytes);
    }
    std::memcpy(result.aviHeader.mutableBytes() + 6, "AVI1", 4);
    result.scan = jpeg.subdata(scanOffset, jpeg.length() - scanOffset);
    return result;
}

// The header with the size in its frame header (the SOF0 segment) replaced: what a server that lies about its
// tiles would send.
inline base::Data withFrameSize(base::Data header, std::uint16_t width, std::uint16_t height) {
    std::size_t scanOffset = 0;
    for (const Segment& s : segmentsBeforeScan(header, &scanOffset)) {
        if (s.marker != 0xC0) continue;
        std::uint8_t* p = header.mutableBytes() + s.offset;
        p[5] = static_cast<std::uint8_t>(height >> 8);
        p[6] = static_cast<std::uint8_t>(height);
        p[7] = static_cast<std::uint8_t>(width >> 8);
        p[8] = static_cast<std::uint8_t>(width);
        return header;
    }
    throw std::runtime_error("no frame header");
}

struct TileRecord {
    std::uint32_t x, y, width, height;
    base::Data data;
};

inline void putU32(base::Data& out, std::uint32_t v) {
    std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    out.append(b, 4);
}

inline base::Data makeBatch(std::uint32_t imageWidth, std::uint32_t imageHeight, std::uint32_t scaleToWidth,
                            std::uint32_t scaleToHeight, const base::Data& header,
                            const std::vector<TileRecord>& tiles) {
    base::Data out;
    for (std::uint32_t v : {imageWidth, imageHeight, scaleToWidth, scaleToHeight,
                            static_cast<std::uint32_t>(tiles.size()), static_cast<std::uint32_t>(header.length())})
        putU32(out, v);
    out.append(header);
    for (const auto& t : tiles) {
        for (std::uint32_t v : {t.x, t.y, t.width, t.height, static_cast<std::uint32_t>(t.data.length())})
            putU32(out, v);
        out.append(t.data);
    }
    return out;
}

// A batch of solid tiles of one size; each tile's colour is given.
inline base::Data solidTileBatch(std::uint32_t imageWidth, std::uint32_t imageHeight, int tileSize,
                                 const std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, RGB>>& tiles) {
    base::Data header;
    std::vector<TileRecord> records;
    for (const auto& [corner, colour] : tiles) {
        SplitJPEG s = split(solidJPEG(tileSize, tileSize, colour));
        header = s.aviHeader;  // the same tables for every tile of one size and quality
        records.push_back({corner.first, corner.second, static_cast<std::uint32_t>(tileSize),
                           static_cast<std::uint32_t>(tileSize), s.scan});
    }
    if (header.empty()) header = split(solidJPEG(tileSize, tileSize, {0, 0, 0})).aviHeader;
    return makeBatch(imageWidth, imageHeight, imageWidth, imageHeight, header, records);
}

}  // namespace tiletest
