/*
 * Decodes a JPEG or PNG part, fits it into the view and shows it in a single sublayer of the
 * target. renderBytes carries the whole path: decode, hold the picture in the layer, update source
 * size and scale, place the frame, show the contents, then notify viewUpdated subscribers. The
 * renderer also subscribes to its own size and activation events, so some steps of renderBytes
 * come back into its handlers, and their order matters.
 */
#include "Zentile/Renderers/ZTImageRenderer.h"

#include <cmath>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Diagnostics/ZTEventTimerProfiler.h"
#include "Zentile/Renderers/ZTImageLoader.h"
#include "Zentile/Renderers/ZTRendererProfiling.h"
#include "Zentile/Renderers/ZTViewUpdatedEventArgs.h"
#include "Zentile/Renderers/ZTResizeEventArgs.h"
#include "platform/base/Selector.h"
#include "platform/ui/Transaction.h"

namespace zentile {

namespace {

// Each selector is a function-local static, built on first use, so subscribing and unsubscribing
// name the same object.
const base::Selector& onViewSizeChangedSelector() {
    static const base::Selector s(&ZTImageRenderer::onViewSizeChanged, "onViewSizeChanged:");
    return s;
}
const base::Selector& onSourceSizeChangedSelector() {
    static const base::Selector s(&ZTImageRenderer::onSourceSizeChanged, "onSourceSizeChanged");
    return s;
}
const base::Selector& onActivatedSelector() {
    static const base::Selector s(&ZTImageRenderer::onActivated, "onActivated");
    return s;
}
const base::Selector& onDeactivatedSelector() {
    static const base::Selector s(&ZTImageRenderer::onDeactivated, "onDeactivated");
    return s;
}

}  // namespace

std::shared_ptr<ZTImageRenderer> ZTImageRenderer::rendererWithView(std::shared_ptr<ui::Layer> target) {
    // Construction and set-up are separate steps because weak_from_this yields an empty pointer
    // until a shared_ptr owns the object.
    auto renderer = std::shared_ptr<ZTImageRenderer>(new ZTImageRenderer);
    renderer->initImageRenderer(std::move(target));
    return renderer;
}

void ZTImageRenderer::initImageRenderer(std::shared_ptr<ui::Layer> target) {
    initWithView(std::move(target));
    _image = ZTImageLayer::create();
    _decodingTimer = ZTEventTimerProfiler::create();
    _renderingTimer = ZTEventTimerProfiler::create();
    auto self = weak_from_this();
    viewSizeChanged()->addSubscriber(self, onViewSizeChangedSelector());
    sourceSizeChanged()->addSubscriber(self, onSourceSizeChangedSelector());
    activated()->addSubscriber(self, onActivatedSelector());
    deactivated()->addSubscriber(self, onDeactivatedSelector());
}

ZTImageRenderer::~ZTImageRenderer() {
    if (_image) _image->removeFromSuperlayer();
    _image.reset();
    // The object can no longer hand out a shared or weak pointer to itself during destruction, so
    // the subscriptions are removed by raw pointer.
    viewSizeChanged()->removeSubscriber(this, onViewSizeChangedSelector());
    sourceSizeChanged()->removeSubscriber(this, onSourceSizeChangedSelector());
    activated()->removeSubscriber(this, onActivatedSelector());
    deactivated()->removeSubscriber(this, onDeactivatedSelector());
}

ui::Rect ZTImageRenderer::fittedFrame(double W, double H, double vw, double vh) {
    if (!(W > 0) || !(H > 0) || !std::isfinite(W) || !std::isfinite(H)) return {};
    // W and H are finite and positive here, so a NaN ratio can only come from a NaN view side, and
    // the other side then decides the scale. Example: 400 x 200 in a 100 x 101 view gives ratios
    // 0.25 and 0.505, so the scale is 0.25, the size 100 x 50, x is 0 and y is round(25.5) = 26.
    double sx = vw / W, sy = vh / H;
    double s = std::isnan(sx) ? sy : std::isnan(sy) ? sx : std::min(sx, sy);
    if (!std::isfinite(s) || s < 0) s = 0;
    double w = std::floor(W * s), h = std::floor(H * s);
    double x = std::round((vw - w) * 0.5), y = std::round((vh - h) * 0.5);
    if (!std::isfinite(x)) x = 0;
    if (!std::isfinite(y)) y = 0;
    return {x, y, w, h};
}

void ZTImageRenderer::renderBytes(const std::string& mimeType, const base::Data& bytes,
                                  const base::Dictionary& encodingParameters) {
    if (mimeType != kZTImageMimeTypeJpeg && mimeType != kZTImageMimeTypePng) {
        ZTLogWarn("Unknown mime type ({}) sent to ZTImageRenderer!", mimeType);
        return;
    }

    // Timed by begin and end alone: a picture needs no event object of its own.
    const double decodingBegin = ZTEventTimerProfiler::now();
    std::string error;
    auto picture = ZTImageLoader::imageWithData(bytes, mimeType, &error);
    // Recorded before the result is checked, so a part that fails to decode still counts as
    // decoding time.
    if (_decodingTimer) _decodingTimer->addCompletedEvent(decodingBegin, ZTEventTimerProfiler::now());
    if (!picture) {
        // An empty picture would make the source size 0 x 0: keep what is shown instead.
        ZTLogError("{} part of {} bytes dropped, it does not decode: {}", mimeType, bytes.length(), error);
        return;
    }
    _image->loadImage(picture);

    const double renderingBegin = ZTEventTimerProfiler::now();
    const double W = static_cast<double>(_image->imageWidth()), H = static_cast<double>(_image->imageHeight());
    ZTRectangle source = sourceSize();
    // The handler subscribed to sourceSizeChanged clears the layer's contents, so this step has to
    // stay ahead of render() below.
    if (W != source.width() || H != source.height()) setSourceSize(ZTRectangle(0, 0, W, H));

    if (_image->contentsScale() != target()->contentsScale()) _image->setContentsScale(target()->contentsScale());

    ZTRectangle view = viewSize();
    ui::Rect frame = fittedFrame(W, H, view.width(), view.height());
    if (_image->frame() != frame) {
        ui::Rect earlier = _image->frame();
        {
            ui::ScopedTransaction transaction(true);
            _image->setFrame(frame);
        }
        // Subscribers get the frame from before the change, and the transaction has already ended.
        // This renderer is subscribed too, but its handler only reads the view size, so no loop
        // arises.
        viewSizeChanged()->fireEvent(base::Value(ZTResizeEventArgs::eventWithRect(earlier)));
    }
    _image->render();
    if (_renderingTimer) _renderingTimer->addCompletedEvent(renderingBegin, ZTEventTimerProfiler::now());

    // The picture's arguments (a copy of its parameters) are made only for a renderer somebody listens to.
    if (viewUpdated()->count() == 0) return;
    auto self = std::static_pointer_cast<ZTViewRenderer>(shared_from_this());
    viewUpdated()->fireEvent(
        base::Value(ZTViewUpdatedEventArgs::eventArgsWithRenderer(self, mimeType, encodingParameters)));
}

void ZTImageRenderer::clear() { _image->clear(); }

ZTXmlElement::Ref ZTImageRenderer::profilerInfo() {
    std::lock_guard<std::recursive_mutex> guard(lock());
    return ZTRendererTimingInfo(_decodingTimer, _renderingTimer);
}

void ZTImageRenderer::onViewSizeChanged(const base::Value&) { resize(); }

void ZTImageRenderer::onSourceSizeChanged() { clear(); }

void ZTImageRenderer::onActivated() {
    // The sublayer is attached within one transaction. Its contents were cleared on deactivation,
    // so after a reactivation nothing shows until the next part is rendered.
    ui::ScopedTransaction transaction(true);
    resize();
    target()->addSublayer(_image);
}

void ZTImageRenderer::onDeactivated() {
    std::lock_guard<std::recursive_mutex> guard(lock());
    _image->removeFromSuperlayer();
    // Only the shown contents go; the layer still holds the decoded picture until another one is
    // loaded.
    _image->clear();
}

void ZTImageRenderer::resize() { (void)viewSize(); }

}  // namespace zentile
