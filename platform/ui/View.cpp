#include "ui/View.h"

#include <algorithm>
#include <cstdio>

#include "base/Exception.h"
#include "ui/GraphicsContext.h"
#include "ui/Window.h"

namespace ui {

View::View() = default;

View::~View() = default;

std::shared_ptr<View> View::create(const Rect& frame) {
    auto view = std::shared_ptr<View>(new View);
    view->initWithFrame(frame);
    return view;
}

void View::initWithFrame(const Rect& frame) {
    _layer = Layer::create();
    _layer->setDelegate(std::weak_ptr<LayerDelegate>(std::static_pointer_cast<LayerDelegate>(self())));
    _layer->setFrame(frame);
}

// ---- geometry

void View::setFrame(const Rect& frame) { _layer->setFrame(frame); }
void View::setBounds(const Rect& bounds) { _layer->setBounds(bounds); }
void View::setCenter(Point center) { _layer->setPosition(center); }
void View::setTransform(const AffineTransform& transform) { _layer->setAffineTransform(transform); }

// ---- tree

std::shared_ptr<Window> View::window() const {
    std::shared_ptr<const View> root = std::static_pointer_cast<const View>(shared_from_this());
    while (auto up = root->superview()) root = up;
    return root->isWindow() ? std::static_pointer_cast<Window>(std::const_pointer_cast<View>(root)) : nullptr;
}

bool View::isDescendantOfView(const View* view) const {
    for (const View* v = this; v; v = v->_superview.lock().get())
        if (v == view) return true;
    return false;
}

void View::notifyWillMoveToWindow(const std::shared_ptr<View>& view, const std::shared_ptr<Window>& window) {
    view->willMoveToWindow(window);
    auto children = view->_subviews;
    for (auto& child : children) notifyWillMoveToWindow(child, window);
}

void View::notifyDidMoveToWindow(const std::shared_ptr<View>& view) {
    view->didMoveToWindow();
    auto children = view->_subviews;
    for (auto& child : children) notifyDidMoveToWindow(child);
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, _subviews.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
    if (!view) return;
    if (isDescendantOfView(view.get()))
        throw base::Exception(base::NSInvalidArgumentException, "Can't add self or a superview as subview");
    if (view->superview().get() == this) {
        moveSubview(view, index);
        return;
    }
    auto keep = view;
    auto newSuperview = self();
    auto oldWindow = view->window();
    auto newWindow = window();
    view->willMoveToSuperview(newSuperview);
    if (oldWindow != newWindow) notifyWillMoveToWindow(view, newWindow);
    if (auto old = view->superview()) {
        old->willRemoveSubview(view);
        std::erase(old->_subviews, view);
        view->_superview.reset();
    }
    index = std::min(index, _subviews.size());
    if (index < _subviews.size())
        _layer->insertSublayerBelow(view->_layer, _subviews[index]->_layer.get());
    else
        _layer->addSublayer(view->_layer);
    _subviews.insert(_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->_superview = newSuperview;
    if (oldWindow != newWindow) notifyDidMoveToWindow(view);
    view->didMoveToSuperview();
    didAddSubview(view);
}

void View::moveSubview(const std::shared_ptr<View>& view, std::size_t index) {
    auto it = std::find(_subviews.begin(), _subviews.end(), view);
    if (it == _subviews.end()) return;
    std::size_t current = static_cast<std::size_t>(it - _subviews.begin());
    _subviews.erase(it);
    if (index > current) --index;
    index = std::min(index, _subviews.size());
    if (index < _subviews.size())
        _layer->insertSublayerBelow(view->_layer, _subviews[index]->_layer.get());
    else
        _layer->addSublayer(view->_layer);
    _subviews.insert(_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    if (view && view->superview().get() == this) moveSubview(view, _subviews.size());
}

void View::removeFromSuperview() {
    auto super = superview();
    if (!super) return;
    auto keep = self();
    auto oldWindow = window();
    willMoveToSuperview(nullptr);
    if (oldWindow) notifyWillMoveToWindow(keep, nullptr);
    super->willRemoveSubview(keep);
    std::erase(super->_subviews, keep);
    _layer->removeFromSuperlayer();
    _superview.reset();
    if (oldWindow) notifyDidMoveToWindow(keep);
    didMoveToSuperview();
}

void View::willMoveToSuperview(const std::shared_ptr<View>&) {}
void View::didMoveToSuperview() {}
void View::willMoveToWindow(const std::shared_ptr<Window>&) {}
void View::didMoveToWindow() {}
void View::didAddSubview(const std::shared_ptr<View>&) {}
void View::willRemoveSubview(const std::shared_ptr<View>&) {}

// ---- appearance, layout, drawing

void View::setContentMode(ContentMode mode) {
    _contentMode = mode;
    ContentsGravity gravity = ContentsGravity::Resize;
    switch (mode) {
        case ContentMode::ScaleToFill: gravity = ContentsGravity::Resize; break;
        case ContentMode::ScaleAspectFit: gravity = ContentsGravity::ResizeAspect; break;
        case ContentMode::ScaleAspectFill: gravity = ContentsGravity::ResizeAspectFill; break;
        case ContentMode::Center: gravity = ContentsGravity::Center; break;
        case ContentMode::TopLeft: gravity = ContentsGravity::TopLeft; break;
    }
    _layer->setContentsGravity(gravity);
}

void View::layoutSubviews() {}

Size View::sizeThatFits(Size) const { return bounds().size; }

void View::sizeToFit() {
    Rect f = frame();
    setFrame({f.origin, sizeThatFits(f.size)});
}

void View::setNeedsDisplay() {
    if (implementsDrawRect()) _layer->setNeedsDisplay();
}

void View::drawRect(const Rect&, GraphicsContext&) {}

void View::drawLayer(Layer& layer, GraphicsContext& context) {
    if (&layer == _layer.get()) drawRect(bounds(), context);
}

void View::layoutSublayersOfLayer(Layer& layer) {
    if (&layer == _layer.get()) layoutSubviews();
}

std::optional<std::shared_ptr<Action>> View::actionForLayer(Layer& layer, const std::string&) {
    if (&layer == _layer.get()) return std::shared_ptr<Action>();  // a view's own changes never animate
    return std::nullopt;
}

// ---- touches and coordinates

bool View::pointInside(Point point, const Event*) const { return bounds().contains(point); }

std::shared_ptr<View> View::hitTest(Point point, const Event* event) {
    if (isHidden() || !_userInteractionEnabled || alpha() < 0.01) return nullptr;
    if (!pointInside(point, event)) return nullptr;
    auto children = _subviews;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Point local = (*it)->_layer->convertPointFromSuperlayer(point);
        if (auto hit = (*it)->hitTest(local, event)) return hit;
    }
    return self();
}

std::shared_ptr<Responder> View::nextResponder() const { return superview(); }

Point View::convertPointToView(Point point, const View* view) const {
    return _layer->convertPoint(point, view ? view->_layer.get() : nullptr);
}

Point View::convertPointFromView(Point point, const View* view) const {
    return _layer->convertPointFromLayer(point, view ? view->_layer.get() : nullptr);
}

Rect View::convertRectToView(const Rect& rect, const View* view) const {
    return _layer->convertRect(rect, view ? view->_layer.get() : nullptr);
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const {
    if (!view) {
        // From the root's coordinates: through the corners.
        Point a = convertPointFromView({rect.minX(), rect.minY()}, nullptr);
        Point b = convertPointFromView({rect.maxX(), rect.maxY()}, nullptr);
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
    }
    return view->convertRectToView(rect, this);
}

std::string View::description() const {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "<%s: %p; frame = %s>", className().c_str(), static_cast<const void*>(this),
                  toString(frame()).c_str());
    return buffer;
}

}  // namespace ui
