#pragma once
// The base of every renderer of a server-rendered view: what the view calls on a renderer, the watch on the
// target layer's size, and the four transforms between the view's three coordinate spaces:
//   local      points of the target layer (the view's coordinates, origin top left),
//   source     pixels of the picture the server sent,
//   normalised the shown picture's rectangle mapped to 0..1 both ways.
// The picture is fitted into the target with its aspect ratio kept and centred; the transforms are that fit.
//
// A size that is 0, negative or not finite (a view not laid out yet, a picture that did not decode) makes the
// transforms absent: local-source conversions then return their argument and local-normalised ones (0, 0), so no
// conversion ever yields a value that is not finite.
//
// Locking: one recursive lock per renderer, held by the sizes, conversions, transforms, profilerInfo and the
// size watch, and by subclasses in their own operations. The base fires its events after it has released the lock
// (a handler may use the renderer, or a lock of its own, without ordering that lock against the renderer's), on
// the caller's thread, once the change is complete: transformsChanged, then viewSizeChanged or sourceSizeChanged.
// In the system every renderer call comes from the main thread, so one renderer's events keep the order of its
// changes. A subclass that holds the lock while it changes the source size fires under it. The target is observed
// from creation to destruction.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Geometry/ZTMatrix.h"
#include "Zentile/Geometry/ZTRectangle.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Layer.h"

namespace zentile {

class ZTViewRenderer : public base::Object {
public:
    // Raises NSInternalInconsistencyException: a renderer is made with its target.
    static std::shared_ptr<ZTViewRenderer> create();
    ~ZTViewRenderer() override;

    // Draws one part. The base raises "-[ZTViewRenderer renderBytes:bytes:encodingParameters:] You must override ...".
    virtual void renderBytes(const std::string& mimeType, const base::Data& bytes,
                             const base::Dictionary& encodingParameters);
    // Empties the picture. The base raises like renderBytes.
    virtual void clear();
    // The base: an empty "ViewRenderer" element.
    virtual ZTXmlElement::Ref profilerInfo();

    // The stored source size, or (before one is set) the view size.
    ZTRectangle sourceSize() const;
    // Nothing happens for a size equal to the stored one; otherwise stores it (absent is allowed), recomputes the
    // transforms and fires sourceSizeChanged.
    void setSourceSize(const std::optional<ZTRectangle>& sourceSize);
    // (0, 0, target frame width, target frame height).
    ZTRectangle viewSize() const;

    ui::Point localToSource(ui::Point point) const;
    ui::Point sourceToLocal(ui::Point point) const;
    ui::Point localToNormalized(ui::Point point) const;
    ui::Point normalizedToLocal(ui::Point point) const;

    void activate();
    void deactivate();
    // Recomputes the transforms and fires viewSizeChanged with nothing.
    void onResize();
    void updateTransforms();

    const std::shared_ptr<ZTEventPublisher>& activated() const { return _activated; }
    void setActivated(std::shared_ptr<ZTEventPublisher> p) { _activated = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& deactivated() const { return _deactivated; }
    void setDeactivated(std::shared_ptr<ZTEventPublisher> p) { _deactivated = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& viewSizeChanged() const { return _viewSizeChanged; }
    void setViewSizeChanged(std::shared_ptr<ZTEventPublisher> p) { _viewSizeChanged = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& sourceSizeChanged() const { return _sourceSizeChanged; }
    void setSourceSizeChanged(std::shared_ptr<ZTEventPublisher> p) { _sourceSizeChanged = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& viewUpdated() const { return _viewUpdated; }
    void setViewUpdated(std::shared_ptr<ZTEventPublisher> p) { _viewUpdated = std::move(p); }
    const std::shared_ptr<ZTEventPublisher>& transformsChanged() const { return _transformsChanged; }
    void setTransformsChanged(std::shared_ptr<ZTEventPublisher> p) { _transformsChanged = std::move(p); }

    std::optional<ZTMatrix> localToSourceTransform() const;
    void setLocalToSourceTransform(std::optional<ZTMatrix> m);
    std::optional<ZTMatrix> sourceToLocalTransform() const;
    void setSourceToLocalTransform(std::optional<ZTMatrix> m);
    std::optional<ZTMatrix> localToNormalizedTransform() const;
    void setLocalToNormalizedTransform(std::optional<ZTMatrix> m);
    std::optional<ZTMatrix> normalizedToLocalTransform() const;
    void setNormalizedToLocalTransform(std::optional<ZTMatrix> m);

    const std::shared_ptr<ui::Layer>& target() const { return _target; }

protected:
    ZTViewRenderer() = default;
    void initWithView(std::shared_ptr<ui::Layer> target);
    std::recursive_mutex& lock() const { return _lock; }
    // "-[Class operation] You must override operation in a subclass"
    [[noreturn]] void raiseMustOverride(const char* operation) const;

private:
    void observeValueForKeyPath(const std::string& keyPath, base::Object& object);
    // Under the lock; fires nothing.
    void computeTransforms();

    std::shared_ptr<ZTEventPublisher> _activated;
    std::shared_ptr<ZTEventPublisher> _deactivated;
    std::shared_ptr<ZTEventPublisher> _viewSizeChanged;
    std::shared_ptr<ZTEventPublisher> _sourceSizeChanged;
    std::shared_ptr<ZTEventPublisher> _viewUpdated;
    std::optional<ZTRectangle> _sourceSize;
    std::optional<ZTMatrix> _localToSourceTransform;
    std::optional<ZTMatrix> _sourceToLocalTransform;
    std::optional<ZTMatrix> _localToNormalizedTransform;
    std::optional<ZTMatrix> _normalizedToLocalTransform;
    std::shared_ptr<ui::Layer> _target;
    std::shared_ptr<ZTEventPublisher> _transformsChanged;
    mutable std::recursive_mutex _lock;
};

}  // namespace zentile
