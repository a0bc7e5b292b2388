// Picture bytes from arbitrary input: the first byte picks the MIME type, the rest goes to the loader and then
// through an image renderer, whose transforms must stay finite whatever the bytes decode to.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Zentile/Renderers/ZTImageLoader.h"
#include "Zentile/Renderers/ZTImageRenderer.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Layer.h"

using namespace zentile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char* type = (data[0] & 1) ? "image/png" : "image/jpeg";
    base::Data bytes(data + 1, size - 1);
    auto image = ZTImageLoader::imageWithData(bytes, type);
    if (image) {
        if (image->width() <= 0 || image->height() <= 0 || image->width() > ui::Image::kMaxDimension) __builtin_trap();
        volatile std::uint32_t corner = image->pixelAt(image->width() - 1, image->height() - 1);
        (void)corner;
    }

    static auto target = [] {
        auto layer = ui::Layer::create();
        layer->setFrame({0, 0, 320, 480});
        return layer;
    }();
    auto renderer = ZTImageRenderer::rendererWithView(target);
    renderer->onActivated();
    renderer->renderBytes(type, bytes, {});
    ui::Rect frame = renderer->imageLayer()->frame();
    if (!std::isfinite(frame.x()) || !std::isfinite(frame.y()) || !std::isfinite(frame.width())) __builtin_trap();
    ui::Point s = renderer->localToSource({160, 240});
    if (!std::isfinite(s.x) || !std::isfinite(s.y)) __builtin_trap();
    renderer->onDeactivated();
    base::RunLoop::main().runOnce();
    return 0;
}
