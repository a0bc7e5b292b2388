/*
 * Makes a tile from its position, sizes and JPEG stream, decoding the picture during construction.
 * tileWithData allocates the object and initWithData fills it, while create only throws, so a tile
 * never exists without having been given data.
 */
#include "Zentile/Renderers/ZTTile.h"

#include <cstdio>

#include "platform/base/Exception.h"
#include "Zentile/Renderers/ZTImageLoader.h"

namespace zentile {

std::shared_ptr<ZTTile> ZTTile::create() {
    throw base::Exception(base::NSInternalInconsistencyException, "-[ZTTile init] not supported. Use initWithData");
}

std::shared_ptr<ZTTile> ZTTile::tileWithData(const base::Data& data, std::uint64_t tileX, std::uint64_t tileY,
                                             std::uint64_t tileWidth, std::uint64_t tileHeight,
                                             std::uint64_t imageWidth, std::uint64_t imageHeight,
                                             std::uint64_t scaleToWidth, std::uint64_t scaleToHeight) {
    auto tile = std::shared_ptr<ZTTile>(new ZTTile);
    tile->initWithData(data, tileX, tileY, tileWidth, tileHeight, imageWidth, imageHeight, scaleToWidth,
                       scaleToHeight);
    return tile;
}

void ZTTile::initWithData(const base::Data& data, std::uint64_t tileX, std::uint64_t tileY, std::uint64_t tileWidth,
                          std::uint64_t tileHeight, std::uint64_t imageWidth, std::uint64_t imageHeight,
                          std::uint64_t scaleToWidth, std::uint64_t scaleToHeight) {
    _tileX = tileX;
    _tileY = tileY;
    _tileWidth = tileWidth;
    _tileHeight = tileHeight;
    _imageWidth = imageWidth;
    _imageHeight = imageHeight;
    _scaleToWidth = scaleToWidth;
    _scaleToHeight = scaleToHeight;
    // No error string is requested, so the reason for a failed decode is not kept here; the tile
    // survives with a null picture, which description() marks as "(no picture)".
    _image = ZTImageLoader::imageWithData(data, kZTImageMimeTypeJpeg);
}

std::string ZTTile::description() const {
    // snprintf cuts off text that does not fit and still terminates it, so very large values
    // shorten the description instead of overrunning the buffer. The casts match %llu, since
    // std::uint64_t is a different type on some platforms.
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "<ZTTile: %p> %llu_%llu %llu x %llu of %llu x %llu%s",
                  static_cast<const void*>(this), static_cast<unsigned long long>(_tileX),
                  static_cast<unsigned long long>(_tileY), static_cast<unsigned long long>(_tileWidth),
                  static_cast<unsigned long long>(_tileHeight), static_cast<unsigned long long>(_imageWidth),
                  static_cast<unsigned long long>(_imageHeight), _image ? "" : " (no picture)");
    return buffer;
}

}  // namespace zentile
