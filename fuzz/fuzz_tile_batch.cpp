// A tile batch from arbitrary bytes: the length checks, the header fix-up and the tile decoding, then the whole
// path through a tile renderer (fit, tile layers) on a view-sized target.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Zentile/Renderers/ZTImageHeader.h"
#include "Zentile/Renderers/ZTTileLoader.h"
#include "Zentile/Renderers/ZTTileRenderer.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Layer.h"

using namespace zentile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    base::Data bytes(data, size);
    auto loader = ZTTileLoader::create();
    auto set = loader->loadTiles(bytes);
    if (set && ZTTileLoader::checkBatch(bytes)) __builtin_trap();  // a refused batch never gives tiles
    base::Data fixed = ZTImageHeader::aviToJfif(bytes);
    if (size > 9 && fixed.length() != size + 420) __builtin_trap();

    static auto target = [] {
        auto layer = ui::Layer::create();
        layer->setFrame({0, 0, 320, 480});
        return layer;
    }();
    auto renderer = ZTTileRenderer::rendererWithView(target);
    renderer->onActivated();
    renderer->renderBytes("image/x-tile", bytes, {{"EncodingQuality", "50"}});
    for (ui::Point p : {ui::Point{0, 0}, ui::Point{160, 240}}) {
        ui::Point s = renderer->localToSource(p);
        ui::Point n = renderer->localToNormalized(p);
        if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(n.x) || !std::isfinite(n.y)) __builtin_trap();
    }
    renderer->onDeactivated();
    base::RunLoop::main().runOnce();  // the layout pass the layers asked for
    return 0;
}
