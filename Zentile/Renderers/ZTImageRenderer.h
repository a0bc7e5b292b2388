#pragma once
// The renderer of whole pictures ("image/jpeg" and "image/png" parts): decodes each part, shows it in one image
// layer inside the target, fitted with its aspect ratio kept and centred on whole points, and reports it with
// viewUpdated. The image layer is a sublayer of the target exactly while the renderer is active.
//
// A part that does not decode is logged and dropped: the picture shown before stays, with its source size and
// transforms, and no viewUpdated fires.
#include <memory>
#include <string>

#include "Zentile/Diagnostics/ZTEventTimerProfiler.h"
#include "Zentile/Renderers/ZTImageLayer.h"
#include "Zentile/Renderers/ZTViewRenderer.h"

namespace zentile {

class ZTImageRenderer : public ZTViewRenderer {
public:
    static std::shared_ptr<ZTImageRenderer> rendererWithView(std::shared_ptr<ui::Layer> target);
    ~ZTImageRenderer() override;

    void renderBytes(const std::string& mimeType, const base::Data& bytes,
                     const base::Dictionary& encodingParameters) override;
    void clear() override;
    ZTXmlElement::Ref profilerInfo() override;

    void onViewSizeChanged(const base::Value& argument);
    void onSourceSizeChanged();
    void onActivated();
    void onDeactivated();
    // Reads the view size; the picture is placed only when a part is rendered.
    void resize();

    const std::shared_ptr<ZTEventTimerProfiler>& decodingTimer() const { return _decodingTimer; }
    void setDecodingTimer(std::shared_ptr<ZTEventTimerProfiler> timer) { _decodingTimer = std::move(timer); }
    const std::shared_ptr<ZTEventTimerProfiler>& renderingTimer() const { return _renderingTimer; }
    void setRenderingTimer(std::shared_ptr<ZTEventTimerProfiler> timer) { _renderingTimer = std::move(timer); }
    // The one layer that shows the picture.
    const std::shared_ptr<ZTImageLayer>& imageLayer() const { return _image; }

    // The frame of a W x H picture fitted into a vw x vh view: whole points, centred (halves rounded away from
    // zero); finite for any input, empty for an empty picture.
    static ui::Rect fittedFrame(double imageWidth, double imageHeight, double viewWidth, double viewHeight);

private:
    ZTImageRenderer() = default;
    void initImageRenderer(std::shared_ptr<ui::Layer> target);

    std::shared_ptr<ZTImageLayer> _image;
    std::shared_ptr<ZTEventTimerProfiler> _decodingTimer;
    std::shared_ptr<ZTEventTimerProfiler> _renderingTimer;
};

}  // namespace zentile
