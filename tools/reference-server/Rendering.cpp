/*
 * Draws one slice of a volume as a grey picture and packs it as JPEG, PNG or a set of JPEG tiles.
 * renderView turns a position in a joined stack into a plain slice of the volume, then samples
 * that slice for the picture's pixels. encodePicture takes the resulting buffer, one byte a pixel
 * with no padding between rows, and picks the encoder by MIME type; for tiles, encodeTiles cuts
 * the buffer up and runs encodeJpeg on the pieces. Nothing is kept between calls, and failures
 * reported by the encoding libraries come out as std::runtime_error.
 */
#include "Rendering.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace refserver {

bool isSupportedMimeType(const std::string& mimeType) {
    // The same types that encodePicture tells apart. A type added here alone would be answered
    // with a JPEG.
    return mimeType == "image/jpeg" || mimeType == "image/png" || mimeType == "image/x-tile";
}

// Walks the segments, adding up their depths, until the slice falls inside one. With depths 10, 5
// and 20, slice 12 is in segment 1 with `within` 2. A slice past the end goes to the last
// segment's last slice, a negative one to the first slice. An empty list also answers 0, which is
// then no valid index.
size_t segmentAt(const std::vector<StackSegment>& segments, int slice, int* within) {
    int start = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (slice < start + segments[i].depth || i + 1 == segments.size()) {
            if (within != nullptr) *within = std::clamp(slice - start, 0, std::max(0, segments[i].depth - 1));
            return i;
        }
        start += segments[i].depth;
    }
    if (within != nullptr) *within = 0;
    return 0;
}

ViewState resolvedState(const ViewState& state) {
    if (!state.segments || state.segments->empty()) return state;
    int within = 0;
    const StackSegment& segment = (*state.segments)[segmentAt(*state.segments, state.slice, &within)];
    ViewState resolved = state;
    // With the segments gone, renderView's call on itself goes on to draw.
    resolved.segments.reset();
    resolved.variant = segment.variant;
    // From here the slice counts in the volume, no longer in the joined stack: a segment at offset
    // 30 with depth 5 and `within` 2 gives slice 32, in the range 30 to 34.
    resolved.slice = segment.offset + within;
    resolved.firstSlice = segment.offset;
    resolved.lastSlice = segment.offset + segment.depth - 1;
    resolved.slabSlices = segment.slabSlices;
    return resolved;
}

// Works backwards: for each pixel of the picture it computes the point of the slice that lands
// there, blends the four voxels around it and maps the value through the window to 0 to 255.
// Pixels with no such point keep the initial 0.
std::vector<uint8_t> renderView(const Volume& volume, const ViewState& state, int width, int height) {
    if (state.segments) return renderView(volume, resolvedState(state), width, height);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0);
    if (state.variant == ViewState::kNothingShown) {
        return pixels;
    }
    // A series' variant turns the phantom by quarter turns and mirrors it, so that a picture tells the series.
    const int quarterTurns = state.variant >= 0 ? state.variant % 4 : 0;
    // Variant 6 gives 6 % 4 = 2 quarter turns and 6 / 4 = 1, odd, so mirrored. There are eight
    // combinations, and variant 8 looks like 0 again.
    const bool mirrored = state.variant >= 0 && (state.variant / 4) % 2 == 1;
    // Voxel centres lie at whole numbers, so the middle of 256 columns is 127.5, between 127 and
    // 128.
    const double centreX = volume.width() / 2.0 - 0.5;
    const double centreY = volume.height() / 2.0 - 0.5;
    // Moves the sampling point, not the picture, about the slice's centre. One turn takes the
    // offset (1, 0) to (0, -1); the mirror comes after the turns.
    auto turned = [&](double& x, double& y) {
        double dx = x - centreX;
        double dy = y - centreY;
        for (int i = 0; i < quarterTurns; ++i) {
            double t = dx;
            dx = dy;
            dy = -t;
        }
        if (mirrored) dx = -dx;
        x = centreX + dx;
        y = centreY + dy;
    };
    const int vw = volume.width();
    const int vh = volume.height();
    const int z = std::clamp(state.slice, 0, volume.depth() - 1);
    // The smaller ratio fits the whole slice into the picture at zoom 1: 256 x 256 in 512 x 1024
    // gives min(2, 4) = 2. The lower limit on the zoom keeps a zero or negative one from spoiling
    // the divisions by scale.
    const double scale = std::min(static_cast<double>(width) / vw, static_cast<double>(height) / vh) *
                         std::max(state.zoom, 1e-3);
    // The window's lower edge becomes black. Centre 40 and width 400 give -160, so a value of 40
    // comes to 200 / 400 * 255 = 127.5, stored as 127.
    const double low = state.windowCenter - state.windowWidth / 2;
    // At least 1, so a window of width 0 does not divide by zero.
    const double range = std::max(state.windowWidth, 1.0);
    for (int v = 0; v < height; ++v) {
        // The halves map pixel centre to voxel centre. For 512 rows showing 256 at scale 2, row 0
        // falls on -0.25, outside, and row 1 on 0.25. The pan is in picture pixels, and a positive
        // one moves the image down.
        const double rowY = (v + 0.5 - height / 2.0 - state.panY) / scale + vh / 2.0 - 0.5;
        // Skips a whole row early. This holds only without a variant, since a quarter turn makes y
        // depend on the column.
        if (state.variant < 0 && (rowY < 0 || rowY + 1 >= vh)) {
            continue;
        }
        uint8_t* row = &pixels[static_cast<size_t>(v) * width];
        for (int u = 0; u < width; ++u) {
            double x = (u + 0.5 - width / 2.0 - state.panX) / scale + vw / 2.0 - 0.5;
            double y = rowY;
            if (state.variant >= 0) {
                turned(x, y);
            }
            // Outside the slice (or no number at all, after a wild pan or zoom): left black, before any conversion
            // to an integer could overflow.
            if (!(x >= 0 && x < vw - 1 && y >= 0 && y < vh - 1)) {
                continue;
            }
            // The neighbours x0 + 1 and y0 + 1 exist because the test above keeps x below vw - 1
            // and y below vh - 1.
            int x0 = static_cast<int>(std::floor(x));
            int y0 = static_cast<int>(std::floor(y));
            double fx = x - x0;
            double fy = y - y0;
            double hu = (volume.at(x0, y0, z) * (1 - fx) + volume.at(x0 + 1, y0, z) * fx) * (1 - fy) +
                        (volume.at(x0, y0 + 1, z) * (1 - fx) + volume.at(x0 + 1, y0 + 1, z) * fx) * fy;
            double grey = (hu - low) / range * 255.0;
            // Clamped before the cast, as values outside the window would not fit a byte.
            row[u] = static_cast<uint8_t>(std::clamp(grey, 0.0, 255.0));
        }
    }
    return pixels;
}

std::string encodeJpeg(const std::vector<uint8_t>& pixels, int width, int height, int quality) {
    tjhandle handle = tjInitCompress();
    if (handle == nullptr) {
        throw std::runtime_error("no JPEG compressor");
    }
    // Starting from null lets TurboJPEG allocate the buffer, which is why it goes back through
    // tjFree.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The pitch 0 stands for rows without padding.
    int failed = tjCompress2(handle, pixels.data(), width, 0, height, TJPF_GRAY, &buffer, &size, TJSAMP_GRAY,
                             std::clamp(quality, 1, 100), 0);
    std::string out;
    if (failed == 0) {
        out.assign(reinterpret_cast<const char*>(buffer), size);
    }
    // Copied before tjDestroy, because the text belongs to the handle. The throw waits until
    // buffer and handle are released.
    std::string message = failed != 0 ? tjGetErrorStr2(handle) : "";
    tjFree(buffer);
    tjDestroy(handle);
    if (failed != 0) {
        throw std::runtime_error("JPEG encoding failed: " + message);
    }
    return out;
}

std::string encodePng(const std::vector<uint8_t>& pixels, int width, int height) {
    png_image image;
    // libpng's simplified API expects the structure zeroed before its version and format are set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    // Without a buffer this call only finds the size needed; the second call writes the PNG into a
    // string of that size.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) {
        throw std::runtime_error(std::string("PNG encoding failed: ") + image.message);
    }
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) {
        throw std::runtime_error(std::string("PNG encoding failed: ") + image.message);
    }
    out.resize(size);
    png_image_free(&image);
    return out;
}

namespace {

void appendLittleEndian(std::string& out, uint32_t value) {
    // Lowest byte first whatever the machine's own order: 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

bool isFrameHeader(uint8_t marker) {
    // The three exceptions lie within the range but are no frame headers: C4 holds Huffman tables,
    // C8 is reserved and CC sets up arithmetic coding.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Splits a baseline JPEG into what tiles of one quality have in common (start of image, APP0 with its identifier
// turned into AVI1, quantisation tables) and what belongs to the tile (its frame header, which holds its size,
// the scan header and the scan). Huffman tables are dropped from both: the client brings the standard ones.
bool splitMotionJpeg(const std::string& jpeg, std::string& head, std::string& tile) {
    if (jpeg.size() < 4 || static_cast<uint8_t>(jpeg[0]) != 0xFF || static_cast<uint8_t>(jpeg[1]) != 0xD8) {
        return false;
    }
    head.assign(jpeg, 0, 2);
    tile.clear();
    bool inTile = false;
    size_t position = 2;
    while (position + 4 <= jpeg.size()) {
        if (static_cast<uint8_t>(jpeg[position]) != 0xFF) {
            return false;
        }
        uint8_t marker = static_cast<uint8_t>(jpeg[position + 1]);
        if (marker == 0xDA) { // start of scan: the rest is the tile's own data
            tile.append(jpeg, position, std::string::npos);
            // A scan with no frame header before it is refused, as the tile would lack its size.
            return inTile;
        }
        // Big-endian, and it counts its own two bytes but not the marker: 00 10 is 16, so the
        // segment takes 18 bytes.
        size_t length = (static_cast<uint8_t>(jpeg[position + 2]) << 8) | static_cast<uint8_t>(jpeg[position + 3]);
        if (position + 2 + length > jpeg.size()) {
            return false;
        }
        std::string segment = jpeg.substr(position, 2 + length);
        if (marker == 0xE0 && segment.size() >= 9) {
            // Bytes 0 to 3 are marker and length, so the identifier starts at 4. The replacement
            // has the same length, which keeps the segment's length field right.
            segment.replace(4, 4, "AVI1");
        }
        // Stays true once set, so segments after the frame header go with the tile.
        inTile = inTile || isFrameHeader(marker);
        if (marker != 0xC4) {
            (inTile ? tile : head) += segment;
        }
        position += 2 + length;
    }
    return false;
}

} // namespace

std::string encodeTiles(const std::vector<uint8_t>& pixels, int width, int height, int quality, int tileSize) {
    // The picture has its exact size; the tiles of the right column and the bottom row are as wide and as high
    // as what is left of it. The shared header holds only what every tile of one quality has in common, and each
    // tile's data starts with its own frame header, which gives its size.
    int columns = (width + tileSize - 1) / tileSize;
    // Rounded up so that a partial tile counts: 300 pixels at tile size 128 give 427 / 128 = 3,
    // the last one 300 - 256 = 44 wide.
    int rows = (height + tileSize - 1) / tileSize;
    std::string header;
    std::string records;
    std::vector<uint8_t> tile;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int x = column * tileSize;
            const int y = row * tileSize;
            const int tileWidth = std::min(tileSize, width - x);
            const int tileHeight = std::min(tileSize, height - y);
            tile.resize(static_cast<size_t>(tileWidth) * tileHeight);
            for (int line = 0; line < tileHeight; ++line) {
                // Copied row by row into a packed buffer, since encodeJpeg takes rows to follow
                // each other directly.
                std::memcpy(&tile[static_cast<size_t>(line) * tileWidth],
                            &pixels[static_cast<size_t>(y + line) * width + x], static_cast<size_t>(tileWidth));
            }
            std::string jpeg = encodeJpeg(tile, tileWidth, tileHeight, quality);
            std::string head;
            std::string data;
            if (!splitMotionJpeg(jpeg, head, data)) {
                throw std::runtime_error("unexpected JPEG layout");
            }
            if (header.empty()) {
                header = head;
            } else if (head != header) {
                // The header is sent once, from the first tile, so a tile with different tables
                // could not be decoded with it.
                throw std::runtime_error("tiles of one quality with different tables");
            }
            // Each record is five 32-bit numbers, 20 bytes, followed by the tile's data; the last
            // number is the length that leads to the next record.
            appendLittleEndian(records, static_cast<uint32_t>(x));
            appendLittleEndian(records, static_cast<uint32_t>(y));
            appendLittleEndian(records, static_cast<uint32_t>(tileWidth));
            appendLittleEndian(records, static_cast<uint32_t>(tileHeight));
            appendLittleEndian(records, static_cast<uint32_t>(data.size()));
            records += data;
        }
    }
    std::string out;
    // Put together last, when the shared header's size is known: six 32-bit numbers, 24 bytes,
    // then that header and the records from left to right, top to bottom.
    appendLittleEndian(out, static_cast<uint32_t>(width));
    appendLittleEndian(out, static_cast<uint32_t>(height));
    appendLittleEndian(out, static_cast<uint32_t>(width));
    appendLittleEndian(out, static_cast<uint32_t>(height));
    appendLittleEndian(out, static_cast<uint32_t>(columns * rows));
    appendLittleEndian(out, static_cast<uint32_t>(header.size()));
    out += header;
    out += records;
    return out;
}

std::string encodePicture(const std::vector<uint8_t>& pixels, int width, int height, const EncoderFormat& format) {
    if (format.mimeType == "image/png") {
        return encodePng(pixels, width, height);
    }
    if (format.mimeType == "image/x-tile") {
        return encodeTiles(pixels, width, height, format.quality, 128);
    }
    // Also the answer for a type not named above. The quality counts for JPEG and tiles; PNG
    // ignores it.
    return encodeJpeg(pixels, width, height, format.quality);
}

} // namespace refserver
