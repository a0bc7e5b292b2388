#pragma once
// The renderer of "image/x-tile" parts: each part is a tile batch (see ZTTileLoader); each tile is shown by an
// image layer of its own inside one content layer, keyed by its top-left corner ("%lu_%lu"), and a later tile at
// the same corner replaces that layer (the new layer is in place before the old one goes, so a corner never
// shows empty between two of its tiles).
//
// The content layer is the source picture fitted into the target with its aspect ratio kept and centred on whole
// points, and it clips what it holds: an edge tile that reaches past the image shows only its part inside. It is
// placed again whenever the fitted frame differs, and also whenever the target's bounds change, so the picture
// stays centred and fitted between batches. A batch that is refused, holds no tiles or gives an image size of 0
// changes nothing.
#include <map>
#include <memory>
#include <string>

#include "Zentile/Diagnostics/ZTEventTimerProfiler.h"
#include "Zentile/Renderers/ZTImageLayer.h"
#include "Zentile/Renderers/ZTTileLoader.h"
#include "Zentile/Renderers/ZTTileSet.h"
#include "Zentile/Renderers/ZTViewRenderer.h"

namespace zentile {

class ZTTileRenderer : public ZTViewRenderer {
public:
    static std::shared_ptr<ZTTileRenderer> rendererWithView(std::shared_ptr<ui::Layer> target);
    ~ZTTileRenderer() override;

    void renderBytes(const std::string& mimeType, const base::Data& bytes,
                     const base::Dictionary& encodingParameters) override;
    void clear() override;
    ZTXmlElement::Ref profilerInfo() override;

    void onViewSizeChanged(const base::Value& argument);
    void onSourceSizeChanged();
    void onActivated();
    void onDeactivated();
    // Fits the content layer (and its tiles) to the current view size.
    void resize();
    void renderViewWithTileSet(const std::shared_ptr<ZTTileSet>& tileSet, const std::string& mimeType,
                               const base::Dictionary& encodingParameters);
    std::shared_ptr<ZTImageLayer> layerForTile(const ZTTile& tile, double scale);

    const std::shared_ptr<ZTEventTimerProfiler>& decodingTimer() const { return _decodingTimer; }
    void setDecodingTimer(std::shared_ptr<ZTEventTimerProfiler> timer) { _decodingTimer = std::move(timer); }
    const std::shared_ptr<ZTEventTimerProfiler>& renderingTimer() const { return _renderingTimer; }
    void setRenderingTimer(std::shared_ptr<ZTEventTimerProfiler> timer) { _renderingTimer = std::move(timer); }
    std::uint64_t encodingQuality() const { return _encodingQuality; }

    const std::shared_ptr<ui::Layer>& contentLayer() const { return _content; }
    // The layer of a corner, or nullptr.
    std::shared_ptr<ZTImageLayer> tileLayerForKey(const std::string& key) const;
    std::size_t tileLayerCount() const;
    static std::string tileKey(std::uint64_t x, std::uint64_t y);

private:
    ZTTileRenderer() = default;
    void initTileRenderer(std::shared_ptr<ui::Layer> target);
    // Places the content layer for the current source and view size; true when its frame changed.
    bool layoutContent(double sourceWidth, double sourceHeight);

    std::shared_ptr<ZTTileLoader> _tileLoader;
    std::shared_ptr<ui::Layer> _content;
    std::map<std::string, std::shared_ptr<ZTImageLayer>> _tiles;
    std::shared_ptr<ZTEventTimerProfiler> _decodingTimer;
    std::shared_ptr<ZTEventTimerProfiler> _renderingTimer;
    std::uint64_t _encodingQuality = 0;

    // Where each corner's tile sits in the source image, to place it again at a new scale.
    std::map<std::string, ui::Rect> _tileSourceRects;
    // The scale the tiles are placed at, and whether a batch has been shown (only then is there a picture to place).
    double _scale = 0;
    bool _hasContent = false;
};

}  // namespace zentile
