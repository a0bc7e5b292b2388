/*
 * Keeps the fit between a picture and its target layer, and tells subscribers when that fit or the
 * renderer's state changes. A change of the target's observed keys reaches onResize, and a new
 * source size reaches setSourceSize; both recompute the transforms under the lock, release it and
 * then fire transformsChanged followed by their own event. The point conversions read the stored
 * matrices and never compute them. Drawing is left to subclasses, which call initWithView before
 * using any publisher and react to activation by subscribing to its events.
 */
#include "Zentile/Renderers/ZTViewRenderer.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Exception.h"

namespace zentile {

namespace {

// A size the fit can divide by.
bool isUsableLength(double v) { return v > 0 && std::isfinite(v); }

}  // namespace

std::shared_ptr<ZTViewRenderer> ZTViewRenderer::create() {
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[ZTViewRenderer init] not supported. Use initWithView:view");
}

// The object must already be owned by a shared_ptr, as shared_from_this is used for the
// observation. The publishers are created before onResize because it fires two of them. That first
// call computes the initial transforms, and it comes before a subclass can have subscribed.
void ZTViewRenderer::initWithView(std::shared_ptr<ui::Layer> target) {
    _viewUpdated = ZTEventPublisher::eventPublisher();
    _viewSizeChanged = ZTEventPublisher::eventPublisher();
    _sourceSizeChanged = ZTEventPublisher::eventPublisher();
    _transformsChanged = ZTEventPublisher::eventPublisher();
    _activated = ZTEventPublisher::eventPublisher();
    _deactivated = ZTEventPublisher::eventPublisher();
    _target = std::move(target);
    if (_target) {
        // The observation holds the renderer weakly; the callback runs only while it lives.
        for (const char* key : {"bounds", "contentFrame"})
            _target->addObserver(shared_from_this(), key, [this](base::Object& object, const std::string& keyPath) {
                observeValueForKeyPath(keyPath, object);
            });
    }
    onResize();
}

ZTViewRenderer::~ZTViewRenderer() {
    if (_target) {
        _target->removeObserver(this, "contentFrame");
        _target->removeObserver(this, "bounds");
    }
}

// The lock covers only the check of the object and key. onResize runs after its release, so that
// its events are not fired under this lock.
void ZTViewRenderer::observeValueForKeyPath(const std::string& keyPath, base::Object& object) {
    bool ours = false;
    {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        ours = &object == _target.get() && (keyPath == "bounds" || keyPath == "contentFrame");
    }
    if (ours) onResize();
}

// For clear on a class named X the text reads "-[X] You must override clear in a subclass".
void ZTViewRenderer::raiseMustOverride(const char* operation) const {
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[" + className() + "] You must override " + operation + " in a subclass");
}

void ZTViewRenderer::renderBytes(const std::string&, const base::Data&, const base::Dictionary&) {
    raiseMustOverride("renderBytes:bytes:encodingParameters:");
}

void ZTViewRenderer::clear() { raiseMustOverride("clear"); }

ZTXmlElement::Ref ZTViewRenderer::profilerInfo() {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return ZTXmlElement::elementWithName("ViewRenderer");
}

// Takes only the width and height of the target's frame, so the target's position in its parent
// does not affect the fit. Without a target the result is a default rectangle.
ZTRectangle ZTViewRenderer::viewSize() const {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (!_target) return {};
    ui::Rect frame = _target->frame();
    return {0, 0, frame.width(), frame.height()};
}

ZTRectangle ZTViewRenderer::sourceSize() const {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (_sourceSize) return *_sourceSize;
    return viewSize();
}

// The early return needs two present sizes that are equal. Passing an absent size therefore
// recomputes and fires even if none was stored, and sourceSize falls back to the view size again.
void ZTViewRenderer::setSourceSize(const std::optional<ZTRectangle>& sourceSize) {
    {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        if (sourceSize && _sourceSize && *sourceSize == *_sourceSize) return;
        _sourceSize = sourceSize;
        computeTransforms();
    }
    _transformsChanged->fireEvent();
    _sourceSizeChanged->fireEvent();
}

// Unlike onResize, this announces only the transforms and does not report a new view size.
void ZTViewRenderer::updateTransforms() {
    {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        computeTransforms();
    }
    _transformsChanged->fireEvent();
}

// Callers hold the lock; the nested locking in viewSize and sourceSize works because the mutex is
// recursive. All four transforms are dropped first, so an unusable size leaves none of them behind
// from an earlier fit.
void ZTViewRenderer::computeTransforms() {
    {
        ZTRectangle v = viewSize();
        ZTRectangle s = sourceSize();
        _localToSourceTransform.reset();
        _sourceToLocalTransform.reset();
        _localToNormalizedTransform.reset();
        _normalizedToLocalTransform.reset();
        const double vw = v.width(), vh = v.height(), sw = s.width(), sh = s.height();
        if (isUsableLength(vw) && isUsableLength(vh) && isUsableLength(sw) && isUsableLength(sh)) {
            // With equal sizes the local and source spaces coincide. That pair stays absent, and
            // its conversions return the point unchanged, which is the correct identity. Only the
            // normalised pair needs matrices here.
            if (vw == sw && vh == sh) {
                ZTMatrix normalizedToLocal;
                normalizedToLocal.scale(vw, vh);
                // invert works in place, so a clone is inverted and the forward matrix is kept.
                ZTMatrix localToNormalized = normalizedToLocal.clone();
                localToNormalized.invert();
                _normalizedToLocalTransform = normalizedToLocal;
                _localToNormalizedTransform = localToNormalized;
            } else {
                // A 1600 x 800 source in a 400 x 400 view gives scale min(0.25, 0.5) = 0.25, a
                // shown size of 400 x 200 and offsets tx 0, ty 100. The source point (800, 400)
                // then lands on the local point (200, 200).
                const double scale = std::min(vw / sw, vh / sh);
                const double dw = sw * scale, dh = sh * scale;
                const double tx = (vw - dw) * 0.5, ty = (vh - dh) * 0.5;
                // Extreme ratios can still overflow or vanish; such a fit is no fit.
                if (isUsableLength(scale) && isUsableLength(dw) && isUsableLength(dh) && std::isfinite(tx) &&
                    std::isfinite(ty)) {
                    ZTMatrix sourceToLocal;
                    sourceToLocal.scale(scale, scale);
                    sourceToLocal.translate(tx, ty);
                    ZTMatrix localToSource = sourceToLocal.clone();
                    localToSource.invert();
                    ZTMatrix normalizedToLocal;
                    // Scales by the shown size and not by the view, so 0..1 spans the picture
                    // without the margins around it.
                    normalizedToLocal.scale(dw, dh);
                    normalizedToLocal.translate(tx, ty);
                    ZTMatrix localToNormalized = normalizedToLocal.clone();
                    localToNormalized.invert();
                    _sourceToLocalTransform = sourceToLocal;
                    _localToSourceTransform = localToSource;
                    _normalizedToLocalTransform = normalizedToLocal;
                    _localToNormalizedTransform = localToNormalized;
                }
            }
        }
    }
}

void ZTViewRenderer::onResize() {
    {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        computeTransforms();
    }
    _transformsChanged->fireEvent();
    _viewSizeChanged->fireEvent();
}

// These only fire; attaching or removing layers is up to the subscribers, such as the handlers of
// the tile renderer.
void ZTViewRenderer::activate() { _activated->fireEvent(); }
void ZTViewRenderer::deactivate() { _deactivated->fireEvent(); }

ui::Point ZTViewRenderer::localToSource(ui::Point point) const {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _localToSourceTransform ? _localToSourceTransform->transformPoint(point) : point;
}

ui::Point ZTViewRenderer::sourceToLocal(ui::Point point) const {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _sourceToLocalTransform ? _sourceToLocalTransform->transformPoint(point) : point;
}

// The result is not clamped to 0..1. With a 400 x 200 picture placed 100 points down, the local
// point (0, 0) becomes (0, -0.5).
ui::Point ZTViewRenderer::localToNormalized(ui::Point point) const {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _localToNormalizedTransform ? _localToNormalizedTransform->transformPoint(point) : ui::Point{0, 0};
}

ui::Point ZTViewRenderer::normalizedToLocal(ui::Point point) const {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _normalizedToLocalTransform ? _normalizedToLocalTransform->transformPoint(point) : ui::Point{0, 0};
}

// A setter replaces one matrix without adjusting its inverse or firing transformsChanged, and the
// next computeTransforms overwrites it. Getters return a copy, so the caller can use it without
// the lock.
#define ZT_TRANSFORM_ACCESSORS(Getter, Setter, field)                  \
    std::optional<ZTMatrix> ZTViewRenderer::Getter() const {           \
        std::lock_guard<std::recursive_mutex> guard(_lock);            \
        return field;                                                  \
    }                                                                  \
    void ZTViewRenderer::Setter(std::optional<ZTMatrix> m) {           \
        std::lock_guard<std::recursive_mutex> guard(_lock);            \
        field = std::move(m);                                          \
    }
ZT_TRANSFORM_ACCESSORS(localToSourceTransform, setLocalToSourceTransform, _localToSourceTransform)
ZT_TRANSFORM_ACCESSORS(sourceToLocalTransform, setSourceToLocalTransform, _sourceToLocalTransform)
ZT_TRANSFORM_ACCESSORS(localToNormalizedTransform, setLocalToNormalizedTransform, _localToNormalizedTransform)
ZT_TRANSFORM_ACCESSORS(normalizedToLocalTransform, setNormalizedToLocalTransform, _normalizedToLocalTransform)
#undef ZT_TRANSFORM_ACCESSORS

}  // namespace zentile
