/*
 * Declares the record that carries one tile from the batch parser to whoever draws it. The
 * geometry stays editable through plain setters, while the picture is decoded once from the stream
 * given to tileWithData and has no setter.
 */
#pragma once
// One decoded tile of a tile batch: where it sits in the source image, the batch's sizes, and its picture
// (nullptr when its JPEG stream did not decode).
#include <cstdint>
#include <memory>

#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/graphics/Image.h"

namespace zentile {

// Holds no lock, so code that shares a tile between threads must synchronise the setters with the
// readers itself.
class ZTTile : public base::Object {
public:
    // Raises NSInternalInconsistencyException: a tile is made from its data.
    static std::shared_ptr<ZTTile> create();
    // Decodes data (a complete JPEG stream) at once.
    static std::shared_ptr<ZTTile> tileWithData(const base::Data& data, std::uint64_t tileX, std::uint64_t tileY,
                                                std::uint64_t tileWidth, std::uint64_t tileHeight,
                                                std::uint64_t imageWidth, std::uint64_t imageHeight,
                                                std::uint64_t scaleToWidth, std::uint64_t scaleToHeight);

    std::uint64_t tileX() const { return _tileX; }
    // Stores the value unchecked. ZTTileLoader refuses a tile whose corner is outside the image
    // before making it, but that check is not repeated here.
    void setTileX(std::uint64_t v) { _tileX = v; }
    std::uint64_t tileY() const { return _tileY; }
    void setTileY(std::uint64_t v) { _tileY = v; }
    std::uint64_t tileWidth() const { return _tileWidth; }
    // Changes the recorded width only; the decoded picture keeps its own pixel size. The loader
    // compares the two before it makes a tile, so a later change can make them differ.
    void setTileWidth(std::uint64_t v) { _tileWidth = v; }
    std::uint64_t tileHeight() const { return _tileHeight; }
    void setTileHeight(std::uint64_t v) { _tileHeight = v; }
    std::uint64_t imageWidth() const { return _imageWidth; }
    void setImageWidth(std::uint64_t v) { _imageWidth = v; }
    std::uint64_t imageHeight() const { return _imageHeight; }
    void setImageHeight(std::uint64_t v) { _imageHeight = v; }
    // Comes from the head of the batch, not from the tile's record, so tiles loaded from one batch
    // start with equal image and scale-to sizes.
    std::uint64_t scaleToWidth() const { return _scaleToWidth; }
    void setScaleToWidth(std::uint64_t v) { _scaleToWidth = v; }
    std::uint64_t scaleToHeight() const { return _scaleToHeight; }
    void setScaleToHeight(std::uint64_t v) { _scaleToHeight = v; }
    // Check for null before drawing: a tile whose stream failed to decode stays in its set.
    const std::shared_ptr<ui::Image>& image() const { return _image; }

    std::string description() const override;

private:
    ZTTile() = default;
    void initWithData(const base::Data& data, std::uint64_t tileX, std::uint64_t tileY, std::uint64_t tileWidth,
                      std::uint64_t tileHeight, std::uint64_t imageWidth, std::uint64_t imageHeight,
                      std::uint64_t scaleToWidth, std::uint64_t scaleToHeight);

    std::uint64_t _tileX = 0;
    std::uint64_t _tileY = 0;
    std::uint64_t _tileWidth = 0;
    std::uint64_t _tileHeight = 0;
    std::uint64_t _imageWidth = 0;
    std::uint64_t _imageHeight = 0;
    std::uint64_t _scaleToWidth = 0;
    std::uint64_t _scaleToHeight = 0;
    std::shared_ptr<ui::Image> _image;
};

}  // namespace zentile
