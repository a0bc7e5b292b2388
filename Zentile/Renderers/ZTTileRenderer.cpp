/*
 * Shows batches of image tiles as one layer per tile inside a content layer that is fitted to the
 * target. Data runs from renderBytes through the tile loader to renderViewWithTileSet, which
 * stores the source size, lays out the content layer and then fills a layer for each tile. The
 * base's events drive the rest: a new view size lays the picture out again, a new source size
 * clears the tile layers, and activation attaches or detaches the content layer. The tile layers
 * and their source rectangles live in two maps with the same keys, both written under the
 * renderer's recursive lock.
 */
#include "Zentile/Renderers/ZTTileRenderer.h"

#include <cmath>
#include <cstdio>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Diagnostics/ZTTimedEventProfiler.h"
#include "Zentile/Renderers/ZTImageRenderer.h"
#include "Zentile/Renderers/ZTRendererProfiling.h"
#include "Zentile/Renderers/ZTViewUpdatedEventArgs.h"
#include "Zentile/Renderers/ZTResizeEventArgs.h"
#include "platform/base/Selector.h"
#include "platform/ui/Transaction.h"

namespace zentile {

namespace {

// Each selector is a single static object, so the destructor unsubscribes with the very selector
// that initTileRenderer subscribed with.
const base::Selector& onViewSizeChangedSelector() {
    static const base::Selector s(&ZTTileRenderer::onViewSizeChanged, "onViewSizeChanged:");
    return s;
}
const base::Selector& onSourceSizeChangedSelector() {
    static const base::Selector s(&ZTTileRenderer::onSourceSizeChanged, "onSourceSizeChanged");
    return s;
}
const base::Selector& onActivatedSelector() {
    static const base::Selector s(&ZTTileRenderer::onActivated, "onActivated");
    return s;
}
const base::Selector& onDeactivatedSelector() {
    static const base::Selector s(&ZTTileRenderer::onDeactivated, "onDeactivated");
    return s;
}

ui::Rect scaled(const ui::Rect& r, double s) { return {r.x() * s, r.y() * s, r.width() * s, r.height() * s}; }

}  // namespace

// The shared_ptr must own the object before initTileRenderer runs, because shared_from_this and
// weak_from_this in the setup need an existing owner.
std::shared_ptr<ZTTileRenderer> ZTTileRenderer::rendererWithView(std::shared_ptr<ui::Layer> target) {
    auto renderer = std::shared_ptr<ZTTileRenderer>(new ZTTileRenderer);
    renderer->initTileRenderer(std::move(target));
    return renderer;
}

// initWithView has to come first, since it creates the publishers subscribed to below. The resize
// events it fires come before these subscriptions, so they do not reach this class while _content
// is still null.
void ZTTileRenderer::initTileRenderer(std::shared_ptr<ui::Layer> target) {
    initWithView(std::move(target));
    _content = ui::Layer::create();
    _content->setActions({{"onOrderIn", nullptr},
                          {"onOrderOut", nullptr},
                          {"sublayers", nullptr},
                          {"contents", nullptr},
                          {"bounds", nullptr}});
    // The content layer is the image's rectangle: an edge tile that reaches past the image is clipped to it.
    _content->setMasksToBounds(true);
    _decodingTimer = ZTEventTimerProfiler::create();
    _renderingTimer = ZTEventTimerProfiler::create();
    _tileLoader = ZTTileLoader::create();
    auto self = weak_from_this();
    viewSizeChanged()->addSubscriber(self, onViewSizeChangedSelector());
    sourceSizeChanged()->addSubscriber(self, onSourceSizeChangedSelector());
    activated()->addSubscriber(self, onActivatedSelector());
    deactivated()->addSubscriber(self, onDeactivatedSelector());
}

// Unsubscribes by raw pointer because weak_from_this is already expired in a destructor. The
// publishers are still there, as the base part is destroyed after this body.
ZTTileRenderer::~ZTTileRenderer() {
    if (_content) _content->removeFromSuperlayer();
    _content.reset();
    viewSizeChanged()->removeSubscriber(this, onViewSizeChangedSelector());
    sourceSizeChanged()->removeSubscriber(this, onSourceSizeChangedSelector());
    activated()->removeSubscriber(this, onActivatedSelector());
    deactivated()->removeSubscriber(this, onDeactivatedSelector());
}

// The tile at x 256, y 512 gets "256_512". Two 20-digit numbers, the underscore and the terminator
// need 42 characters, so the buffer never truncates a key.
std::string ZTTileRenderer::tileKey(std::uint64_t x, std::uint64_t y) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%lu_%lu", static_cast<unsigned long>(x), static_cast<unsigned long>(y));
    return buffer;
}

std::shared_ptr<ZTImageLayer> ZTTileRenderer::tileLayerForKey(const std::string& key) const {
    std::lock_guard<std::recursive_mutex> guard(lock());
    auto it = _tiles.find(key);
    return it == _tiles.end() ? nullptr : it->second;
}

std::size_t ZTTileRenderer::tileLayerCount() const {
    std::lock_guard<std::recursive_mutex> guard(lock());
    return _tiles.size();
}

void ZTTileRenderer::renderBytes(const std::string& mimeType, const base::Data& bytes,
                                 const base::Dictionary& encodingParameters) {
    std::lock_guard<std::recursive_mutex> guard(lock());
    auto decoding = _decodingTimer->begin();
    // A part without this parameter leaves the quality of the earlier part in place. The text "75"
    // gives 75, and a text that does not start with a number gives 0.
    if (const base::Value* quality = encodingParameters.find("EncodingQuality")) {
        // The part's parameters are texts; a number is taken as it is.
        if (auto text = quality->text())
            _encodingQuality = std::strtoull(text->c_str(), nullptr, 10);
        else
            _encodingQuality = static_cast<std::uint64_t>(quality->integerValue());
    }
    auto tileSet = _tileLoader->loadTiles(bytes);
    decoding->end();
    // A null or empty tile set is still timed here and simply returns early. The measured time
    // includes the handlers of the events fired during rendering.
    auto rendering = _renderingTimer->begin();
    renderViewWithTileSet(tileSet, mimeType, encodingParameters);
    rendering->end();
}

// The scale is the smaller of the two ratios: a 2000 x 1000 image in a 500 x 500 view gives
// min(0.25, 0.5) = 0.25. An empty frame or a ratio that is not finite gives 0. A change of scale
// alone still places the tiles again but returns false, as the result reports only the content
// frame.
bool ZTTileRenderer::layoutContent(double W, double H) {
    ZTRectangle view = viewSize();
    ui::Rect frame = ZTImageRenderer::fittedFrame(W, H, view.width(), view.height());
    double s = frame.width() > 0 ? std::min(view.width() / W, view.height() / H) : 0;
    if (!std::isfinite(s)) s = 0;
    bool moved = _content->frame() != frame;
    bool rescaled = s != _scale;
    if (!moved && !rescaled) return false;
    ui::ScopedTransaction transaction(true);
    if (moved) _content->setFrame(frame);
    if (rescaled) {
        _scale = s;
        for (auto& [key, layer] : _tiles) {
            auto rect = _tileSourceRects.find(key);
            if (rect != _tileSourceRects.end()) layer->setFrame(scaled(rect->second, s));
        }
    }
    return moved;
}

void ZTTileRenderer::renderViewWithTileSet(const std::shared_ptr<ZTTileSet>& tileSet, const std::string& mimeType,
                                           const base::Dictionary& encodingParameters) {
    std::lock_guard<std::recursive_mutex> guard(lock());
    if (!tileSet || tileSet->tiles().empty()) return;
    // The first tile's image size stands for the whole batch.
    const auto& first = *tileSet->tiles().front();
    const double W = static_cast<double>(first.imageWidth()), H = static_cast<double>(first.imageHeight());
    if (!(W > 0) || !(H > 0)) {
        ZTLogWarn("Tile batch with an image of {} x {} dropped: nothing to fit", first.imageWidth(), first.imageHeight());
        return;
    }
    ZTRectangle source = sourceSize();
    // Must come before the tiles are loaded: a stored change fires sourceSizeChanged, whose
    // handler here clears the existing tile layers and would clear the new images too.
    if (W != source.width() || H != source.height()) setSourceSize(ZTRectangle(0, 0, W, H));
    if (_content->contentsScale() != target()->contentsScale()) _content->setContentsScale(target()->contentsScale());

    _hasContent = true;
    // This event leads back into resize through onViewSizeChanged. That ends at once, because the
    // second layout finds the frame and the scale unchanged. Layout also has to precede the loop
    // below, which reads the _scale it sets.
    if (layoutContent(W, H)) viewSizeChanged()->fireEvent(base::Value(ZTResizeEventArgs::eventWithRect(sourceSize().rect())));

    for (const auto& tile : tileSet->tiles()) {
        auto layer = layerForTile(*tile, _scale);
        layer->loadImage(tile->image());
        layer->render();
    }
    auto self = std::static_pointer_cast<ZTViewRenderer>(shared_from_this());
    viewUpdated()->fireEvent(
        base::Value(ZTViewUpdatedEventArgs::eventArgsWithRenderer(self, mimeType, encodingParameters)));
}

// Two tiles with the same corner in one batch share a key, so the later one takes the place of the
// earlier.
std::shared_ptr<ZTImageLayer> ZTTileRenderer::layerForTile(const ZTTile& tile, double scale) {
    std::lock_guard<std::recursive_mutex> guard(lock());
    std::string key = tileKey(tile.tileX(), tile.tileY());
    std::shared_ptr<ZTImageLayer> old = tileLayerForKey(key);
    auto layer = ZTImageLayer::create();
    layer->setContentsScale(target()->contentsScale());
    // Kept in source pixels so that each new scale starts from the exact rectangle and not from an
    // already scaled frame. A 256 x 256 tile at (512, 256) with scale 0.5 is framed at (256, 128),
    // 128 x 128.
    ui::Rect source(static_cast<double>(tile.tileX()), static_cast<double>(tile.tileY()),
                    static_cast<double>(tile.tileWidth()), static_cast<double>(tile.tileHeight()));
    layer->setFrame(scaled(source, scale));
    {
        ui::ScopedTransaction transaction(true);
        _content->addSublayer(layer);
        _tiles[key] = layer;
        _tileSourceRects[key] = source;
        if (old) old->removeFromSuperlayer();
    }
    return layer;
}

// The layers stay in the map and in the content layer, so tileLayerCount does not change.
void ZTTileRenderer::clear() {
    std::lock_guard<std::recursive_mutex> guard(lock());
    for (auto& [key, layer] : _tiles) layer->clear();
}

ZTXmlElement::Ref ZTTileRenderer::profilerInfo() {
    std::lock_guard<std::recursive_mutex> guard(lock());
    return ZTRendererTimingInfo(_decodingTimer, _renderingTimer);
}

void ZTTileRenderer::onViewSizeChanged(const base::Value&) { resize(); }

void ZTTileRenderer::resize() {
    std::lock_guard<std::recursive_mutex> guard(lock());
    // Before the first batch there is nothing to place (the source size still reads as the view size).
    if (!_content || !_hasContent) return;
    ZTRectangle source = sourceSize();
    // The result is dropped on purpose of order: resize already runs as a handler of
    // viewSizeChanged, and firing that event again from here would re-enter it.
    layoutContent(source.width(), source.height());
}

void ZTTileRenderer::onSourceSizeChanged() { clear(); }

// The content layer joins the target only here, so a batch rendered before activation fills layers
// that are not yet attached.
void ZTTileRenderer::onActivated() {
    std::lock_guard<std::recursive_mutex> guard(lock());
    ui::ScopedTransaction transaction(true);
    target()->addSublayer(_content);
}

void ZTTileRenderer::onDeactivated() {
    std::lock_guard<std::recursive_mutex> guard(lock());
    // Detached before clearing, so the target no longer holds the layer while its tiles are
    // emptied.
    _content->removeFromSuperlayer();
    clear();
}

}  // namespace zentile
