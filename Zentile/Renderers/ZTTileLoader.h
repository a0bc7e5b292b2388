#pragma once
// Parses the body of an "image/x-tile" part (a tile batch) into a tile set.
//
// Layout, every number an unsigned 32-bit little-endian integer: image width, image height, scale-to width,
// scale-to height, tile count N, header length H (offsets 0 to 23); the shared Motion-JPEG header (H bytes);
// then N records of x, y, width, height, data length L and L bytes of JPEG data that follow the header.
//
// Every length and count is checked against the bytes present: a batch that is shorter than it claims is
// refused whole (logged, nullptr), never read past its end. So is a batch with a tile whose stream decodes to
// another size than its record gives, or whose corner lies outside the image; that is found from the streams'
// headers before any tile is decoded. A header that is not a Motion-JPEG header raises the
// assertion alert once per loader (the renderer of one view owns one) and is only logged after that; the batch
// is decoded regardless, as the server meant it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Zentile/Events/ZTEventPublisher.h"
#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "Zentile/Renderers/ZTTileSet.h"

namespace zentile {

class ZTTileLoader : public base::Object {
public:
    static std::shared_ptr<ZTTileLoader> create();

    // nullptr when the batch is refused; an empty set for a batch of no tiles.
    std::shared_ptr<ZTTileSet> loadTiles(const base::Data& bytes);

    // Offered to subscribers; nothing sets the sizes or fires it, so they stay 0 and silent.
    const std::shared_ptr<ZTEventPublisher>& resize() const { return _resize; }
    std::uint64_t width() const;
    std::uint64_t height() const;

    // The reason the batch would be refused, or nothing when its lengths hold (no decoding).
    static std::optional<std::string> checkBatch(const base::Data& bytes);

private:
    ZTTileLoader() = default;
    // The reason one tile would be refused (its corner outside the image, or a stream whose frame header gives
    // another size than its record), or nothing.
    static std::optional<std::string> checkTile(std::uint32_t index, std::uint32_t x, std::uint32_t y,
                                                std::uint32_t width, std::uint32_t height, std::uint32_t imageWidth,
                                                std::uint32_t imageHeight, const base::Data& stream);

    std::shared_ptr<ZTEventPublisher> _resize = ZTEventPublisher::eventPublisher();
    mutable std::mutex _lock;
    std::uint64_t _width = 0;
    std::uint64_t _height = 0;
    bool _invalidHeaderReported = false;
};

}  // namespace zentile
