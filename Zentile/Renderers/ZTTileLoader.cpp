/*
 * Parses a binary tile batch into a set of decoded tiles, in passes that go from cheap to costly.
 * checkBatch first walks the lengths, then loadTiles repairs the shared header, joins it to each
 * tile's data and lets checkTile compare the stream with its record. Decoding starts only once the
 * whole batch has passed, so a refusal leaves no partial set. The one state kept between loads is
 * the flag for the invalid header report, guarded by the loader's lock.
 */
#include "Zentile/Renderers/ZTTileLoader.h"

#include <cstring>
#include <vector>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Renderers/ZTImageHeader.h"
#include "platform/graphics/Image.h"

namespace zentile {

namespace {

// The batch head is six 32-bit fields and a record head is five, the last of them the data length
// at offset 16. Both walks over the batch rely on these sizes.
constexpr std::size_t kBatchHeadLength = 24;
constexpr std::size_t kRecordHeadLength = 20;

// Assembles the number byte by byte, so neither the alignment of p nor the host's byte order
// matters: 00 01 00 00 reads as 256. Each byte is widened before its shift, because shifting a
// promoted int by 24 could reach the sign bit. The caller must ensure four readable bytes.
std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct BatchHead {
    std::uint32_t imageWidth, imageHeight, scaleToWidth, scaleToHeight, tileCount, headerLength;
};

BatchHead readHead(const std::uint8_t* p) {
    return {readU32(p), readU32(p + 4), readU32(p + 8), readU32(p + 12), readU32(p + 16), readU32(p + 20)};
}

}  // namespace

std::shared_ptr<ZTTileLoader> ZTTileLoader::create() { return std::shared_ptr<ZTTileLoader>(new ZTTileLoader); }

std::uint64_t ZTTileLoader::width() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _width;
}

std::uint64_t ZTTileLoader::height() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _height;
}

std::optional<std::string> ZTTileLoader::checkBatch(const base::Data& bytes) {
    const std::size_t length = bytes.length();
    if (length < kBatchHeadLength)
        return "batch of " + std::to_string(length) + " bytes is shorter than its 24-byte head";
    BatchHead head = readHead(bytes.bytes());
    std::size_t at = kBatchHeadLength;
    // Lengths are compared with what is left, not added to the offset first: at never exceeds
    // length, so the subtraction cannot wrap, whereas a sum could where size_t has 32 bits.
    if (head.headerLength > length - at)
        return "header length " + std::to_string(head.headerLength) + " runs past the end (" +
               std::to_string(length - at) + " bytes left)";
    at += head.headerLength;
    // Each record needs at least its head: a count that cannot fit is a lie, found before any tile is made.
    if (head.tileCount > (length - at) / kRecordHeadLength)
        return "tile count " + std::to_string(head.tileCount) + " cannot fit in the " + std::to_string(length - at) +
               " bytes left";
    // Example: 100 bytes, no header, two tiles. The first record head ends at 44; with 30 data
    // bytes the offset becomes 74. The second head fits in the 26 bytes left and ends at 94, so
    // its data may be at most 6 bytes long. Bytes after the last record are ignored.
    for (std::uint32_t i = 0; i < head.tileCount; ++i) {
        if (length - at < kRecordHeadLength) return "tile " + std::to_string(i) + " has no room for its record";
        std::uint32_t dataLength = readU32(bytes.bytes() + at + 16);
        at += kRecordHeadLength;
        if (dataLength > length - at)
            return "tile " + std::to_string(i) + " claims " + std::to_string(dataLength) + " bytes, " +
                   std::to_string(length - at) + " are left";
        at += dataLength;
    }
    return std::nullopt;
}

std::shared_ptr<ZTTileSet> ZTTileLoader::loadTiles(const base::Data& bytes) {
    if (auto refusal = checkBatch(bytes)) {
        ZTLogError("Tile batch refused: {}", *refusal);
        return nullptr;
    }
    auto set = ZTTileSet::create();
    const std::uint8_t* p = bytes.bytes();
    BatchHead head = readHead(p);
    std::size_t at = kBatchHeadLength;

    base::Data header = bytes.subdata(at, head.headerLength);
    at += head.headerLength;
    base::Data fixedHeader;
    bool report = false;
    // A header of 9 bytes or fewer, including an empty one, skips this check and so neither raises
    // the alert nor logs the warning.
    if (header.length() > 9 && !ZTImageHeader::isMotionJpegHeader(header)) {
        std::lock_guard<std::mutex> guard(_lock);
        // The flag is read and set under one lock, so of several concurrent loads only one
        // reports. The lock is released before the alert is raised.
        report = !_invalidHeaderReported;
        _invalidHeaderReported = true;
    }
    if (report) {
        fixedHeader = ZTImageHeader::aviToJfif(header);  // raises the alert
    } else {
        if (header.length() > 9 && !ZTImageHeader::isMotionJpegHeader(header))
            ZTLogWarn("Invalid tile batch header (reported once per view)");
        fixedHeader = ZTImageHeader::fixUpWithoutCheck(header);
    }

    // Every tile is checked before any is decoded: the frame header of a tile stream, not its record, sets the
    // size of the bitmap, so a record of 16 x 16 over a header of 8192 x 8192 would cost 256 MiB to decode.
    struct Pending {
        std::uint32_t x, y, width, height;
        base::Data stream;
    };
    std::vector<Pending> pending;
    pending.reserve(head.tileCount);
    // These reads have no bounds checks of their own: checkBatch has already walked the same
    // offsets. Both loops must advance in the same way if the layout changes.
    for (std::uint32_t i = 0; i < head.tileCount; ++i) {
        const std::uint8_t* record = p + at;
        Pending tile{readU32(record), readU32(record + 4), readU32(record + 8), readU32(record + 12), {}};
        std::uint32_t dataLength = readU32(record + 16);
        at += kRecordHeadLength;
        tile.stream.resize(fixedHeader.length() + dataLength);
        // Empty pieces are skipped because memcpy requires valid pointers even for a length of
        // zero.
        if (!fixedHeader.empty()) std::memcpy(tile.stream.mutableBytes(), fixedHeader.bytes(), fixedHeader.length());
        if (dataLength) std::memcpy(tile.stream.mutableBytes() + fixedHeader.length(), p + at, dataLength);
        at += dataLength;
        if (auto refusal = checkTile(i, tile.x, tile.y, tile.width, tile.height, head.imageWidth, head.imageHeight,
                                     tile.stream)) {
            ZTLogError("Tile batch refused: {}", *refusal);
            return nullptr;
        }
        pending.push_back(std::move(tile));
    }

    set->tiles().reserve(pending.size());
    for (const Pending& tile : pending)
        set->tiles().push_back(ZTTile::tileWithData(tile.stream, tile.x, tile.y, tile.width, tile.height,
                                                    head.imageWidth, head.imageHeight, head.scaleToWidth,
                                                    head.scaleToHeight));
    return set;
}

// Example: in an image 100 wide, a tile at x = 96 with width 16 passes although it reaches past
// the edge, while one at x = 100 is refused. An image side of 0 refuses every tile.
std::optional<std::string> ZTTileLoader::checkTile(std::uint32_t index, std::uint32_t x, std::uint32_t y,
                                                   std::uint32_t width, std::uint32_t height, std::uint32_t imageWidth,
                                                   std::uint32_t imageHeight, const base::Data& stream) {
    const std::string which = "tile " + std::to_string(index) + " at " + std::to_string(x) + "_" + std::to_string(y);
    // A tile that reaches past the right or bottom edge is clipped to the image where it is shown; one that starts
    // beyond it shows nothing of the image at all.
    if (x >= imageWidth || y >= imageHeight)
        return which + " lies outside the image of " + std::to_string(imageWidth) + " x " +
               std::to_string(imageHeight);
    // A stream whose headers do not read is left to the decoder: that tile shows nothing, the others show.
    auto decoded = ui::Image::jpegPixelSize(stream.bytes(), stream.length());
    if (decoded && (static_cast<std::uint32_t>(decoded->width) != width ||
                    static_cast<std::uint32_t>(decoded->height) != height))
        return which + " decodes to " + std::to_string(decoded->width) + " x " + std::to_string(decoded->height) +
               " pixels, its record says " + std::to_string(width) + " x " + std::to_string(height);
    return std::nullopt;
}

}  // namespace zentile
