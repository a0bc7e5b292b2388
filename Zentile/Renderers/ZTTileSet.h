#pragma once
// The tiles of one parsed batch, in batch order.
#include <memory>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "Zentile/Renderers/ZTTile.h"

namespace zentile {

class ZTTileSet : public base::Object {
public:
    static std::shared_ptr<ZTTileSet> create() { return std::shared_ptr<ZTTileSet>(new ZTTileSet); }

    std::vector<std::shared_ptr<ZTTile>>& tiles() { return _tiles; }
    const std::vector<std::shared_ptr<ZTTile>>& tiles() const { return _tiles; }
    void setTiles(std::vector<std::shared_ptr<ZTTile>> tiles) { _tiles = std::move(tiles); }
    // Left empty by the loader: the renderer takes the part's parameters from its caller.
    const base::Dictionary& encodingParameters() const { return _encodingParameters; }
    void setEncodingParameters(base::Dictionary parameters) { _encodingParameters = std::move(parameters); }

private:
    ZTTileSet() = default;

    std::vector<std::shared_ptr<ZTTile>> _tiles;
    base::Dictionary _encodingParameters;
};

}  // namespace zentile
