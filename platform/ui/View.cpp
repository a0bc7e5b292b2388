/*
 * Implements a tree of views, each backed by one layer that holds its geometry and appearance.
 * Property setters go through changeAnimatably(), so a running view animation can record them, and
 * a change of size passes on to the subviews by their autoresizing masks. Inserting and removing
 * keep the subview list, the layer order and the superview link in step, with the will hooks
 * called before the change and the did hooks after it. Layout and drawing come back from the layer
 * through the delegate methods, while window() and the tint are looked up by climbing the
 * superviews.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/Exception.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

View::View() = default;

View::~View() = default;

std::shared_ptr<View> View::create(const Rect& frame) {
    auto view = std::shared_ptr<View>(new View);
    view->initWithFrame(frame);
    return view;
}

// Needs a shared owner, because the layer's delegate is a weak pointer made from self(); that is
// why create() calls it after construction instead of the constructor doing it.
void View::initWithFrame(const Rect& frame) {
    _layer = Layer::create();
    _layer->setDelegate(std::weak_ptr<LayerDelegate>(std::static_pointer_cast<LayerDelegate>(self())));
    _layer->setFrame(frame);
}

// ---- geometry

void View::changeAnimatably(const std::function<void()>& change) {
    ViewAnimation* animation = ViewAnimation::current();
    if (!animation) {
        change();
        return;
    }
    // Both states must be read before the change overwrites them: what is on screen now, possibly
    // midway through an earlier animation, and the layer's own values.
    LayerPresentation shown = _layer->presentation();
    LayerPresentation before{_layer->bounds(), _layer->position(), _layer->affineTransform(), _layer->opacity(),
                             _layer->backgroundColor()};
    change();
    animation->recordChange(*_layer, shown, before);
}

void View::setFrame(const Rect& frame) {
    Size old = bounds().size;
    changeAnimatably([&] { _layer->setFrame(frame); });
    // Done outside the recorded change, so each subview records its own. A pure move keeps the
    // size and leaves the subviews alone.
    if (bounds().size != old) resizeSubviews(old);
}

void View::setBounds(const Rect& bounds) {
    Size old = this->bounds().size;
    changeAnimatably([&] { _layer->setBounds(bounds); });
    if (this->bounds().size != old) resizeSubviews(old);
}

void View::setCenter(Point center) {
    changeAnimatably([&] { _layer->setPosition(center); });
}

void View::setTransform(const AffineTransform& transform) {
    changeAnimatably([&] { _layer->setAffineTransform(transform); });
}

void View::setAlpha(double alpha) {
    changeAnimatably([&] { _layer->setOpacity(alpha); });
}

void View::setBackgroundColor(const Color& color) {
    noteAppearanceAttributeSet("backgroundColor");
    changeAnimatably([&] { _layer->setBackgroundColor(color); });
}

// ---- autoresizing

void View::resizeSubviews(Size oldSize) {
    if (!_autoresizesSubviews) return;
    // A copy, so a subview that alters the list while resizing does not break the loop.
    auto children = _subviews;
    for (auto& child : children) child->resizeWithOldSuperviewSize(oldSize);
}

namespace {

// One axis: the margin before, the length and the margin after, of which the flexible ones share the change.
void resizeAxis(double& origin, double& length, double oldTotal, double newTotal, bool flexBefore, bool flexLength,
                bool flexAfter) {
    double delta = newTotal - oldTotal;
    if (delta == 0 || !(flexBefore || flexLength || flexAfter)) return;
    // The flexible parts share the change in proportion to their lengths. With origin 20, length
    // 60 and total 100 growing to 200, a flexible length and after margin weigh 60 and 20: the
    // length gains 75 and becomes 135, and the after margin is left with 45. It is not written
    // back, since it follows from the other two.
    double before = origin, after = oldTotal - origin - length;
    double parts[3] = {flexBefore ? std::max(0.0, before) : 0, flexLength ? std::max(0.0, length) : 0,
                       flexAfter ? std::max(0.0, after) : 0};
    double sum = parts[0] + parts[1] + parts[2];
    int count = int(flexBefore) + int(flexLength) + int(flexAfter);
    auto share = [&](int i, bool flexible) {
        if (!flexible) return 0.0;
        // When the flexible parts are all zero there is no proportion to keep, so they split the
        // change evenly.
        return sum > 0 ? delta * parts[i] / sum : delta / count;
    };
    origin += share(0, flexBefore);
    length += share(1, flexLength);
}

}  // namespace

void View::resizeWithOldSuperviewSize(Size oldSize) {
    if (_autoresizingMask == AutoresizingNone) return;
    auto super = superview();
    if (!super) return;
    // The superview already has its new size here, which is why the old one has to be passed in.
    Size newSize = super->bounds().size;
    Rect f = frame();
    double x = f.x(), y = f.y(), w = f.width(), h = f.height();
    unsigned m = _autoresizingMask;
    resizeAxis(x, w, oldSize.width, newSize.width, m & AutoresizingFlexibleLeftMargin, m & AutoresizingFlexibleWidth,
               m & AutoresizingFlexibleRightMargin);
    resizeAxis(y, h, oldSize.height, newSize.height, m & AutoresizingFlexibleTopMargin, m & AutoresizingFlexibleHeight,
               m & AutoresizingFlexibleBottomMargin);
    // Shrinking can push a length below zero: 10 wide with fixed margins in a superview that loses
    // 50 would become -40, so it is held at 0.
    setFrame({x, y, std::max(0.0, w), std::max(0.0, h)});
}

// ---- tint

Color View::defaultTintColor() { return Color::rgba(0, 122 / 255.0, 1); }

// The nearest view with a tint of its own wins, starting with this one.
Color View::tintColor() const {
    for (const View* v = this; v; v = v->_superview.lock().get())
        if (v->_tintColor) return *v->_tintColor;
    return defaultTintColor();
}

void View::setTintColor(std::optional<Color> color) {
    // Noted before the equality test, so setting the same colour again still counts as an explicit
    // choice.
    noteAppearanceAttributeSet("tintColor");
    if (color == _tintColor) return;
    _tintColor = color;
    notifyTintChanged(self());
}

void View::tintColorDidChange() {}

void View::notifyTintChanged(const std::shared_ptr<View>& view) {
    view->tintColorDidChange();
    auto children = view->_subviews;
    // A subview with its own tint shields its whole subtree, whose colours have not changed.
    for (auto& child : children)
        if (!child->_tintColor) notifyTintChanged(child);
}

// ---- identifiers, appearance

std::shared_ptr<View> View::viewWithIdentifier(const std::string& identifier) {
    // Depth first, the view itself before its subviews, so the first match in that order wins when
    // an identifier is used twice.
    if (_identifier == identifier) return self();
    for (auto& child : _subviews)
        if (auto found = child->viewWithIdentifier(identifier)) return found;
    return nullptr;
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    if (_tag == tag) return self();
    for (auto& child : _subviews)
        if (auto found = child->viewWithTag(tag)) return found;
    return nullptr;
}

void View::noteAppearanceAttributeSet(const std::string& attribute) {
    // Only values set outside a pass of appearance defaults are recorded, which keeps explicit
    // choices apart from defaults.
    if (!Appearance::isSettingDefaults()) _setAttributes.insert(attribute);
}

// Answers whether the value was taken; a known name with a value that is not a colour gives false
// as well.
bool View::applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) {
    if (attribute == "backgroundColor" && std::holds_alternative<Color>(value)) {
        setBackgroundColor(std::get<Color>(value));
        return true;
    }
    if (attribute == "tintColor" && std::holds_alternative<Color>(value)) {
        setTintColor(std::get<Color>(value));
        return true;
    }
    return false;
}

bool View::isKindOfClassNamed(std::string_view name) const { return name == "View" || Responder::isKindOfClassNamed(name); }

// ---- constraints

void View::addConstraint(std::shared_ptr<LayoutConstraint> constraint) {
    if (!constraint) return;
    _constraints.push_back(std::move(constraint));
    setNeedsLayout();
}

void View::removeConstraint(const LayoutConstraint* constraint) {
    // Matched by address; an equal but separate constraint stays.
    std::erase_if(_constraints, [&](const auto& c) { return c.get() == constraint; });
    setNeedsLayout();
}

void View::setNeedsUpdateConstraints() {
    _needsUpdateConstraints = true;
    // The flag is acted on during layout, so a layout pass has to be requested with it.
    setNeedsLayout();
}

// ---- first responder

bool View::isFirstResponder() const {
    auto w = window();
    return w && w->firstResponder().get() == this;
}

// The current responder must give up its place before this view takes it. If it refuses, or still
// holds the place after agreeing, nothing changes and the answer is false.
bool View::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto w = window();
    if (!w) return false;
    if (auto current = w->firstResponder()) {
        if (!current->resignFirstResponder()) return false;
        if (w->firstResponder()) return false;  // it stayed
    }
    w->_firstResponder = self();
    return true;
}

bool View::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (!canResignFirstResponder()) return false;
    window()->_firstResponder.reset();
    return true;
}

// Answers true when the first responder is not a view in this subtree, since there is nothing to
// end. When it refuses to resign, force clears it anyway; without force it stays and the answer is
// false.
bool View::endEditing(bool force) {
    auto w = window();
    if (!w) return true;
    auto current = std::dynamic_pointer_cast<View>(w->firstResponder());
    if (!current || !current->isDescendantOfView(this)) return true;
    if (current->resignFirstResponder()) return true;
    if (force) w->_firstResponder.reset();
    return force;
}

// ---- snapshots

std::shared_ptr<Image> View::snapshotImage(double scale) {
    // Written as a negation so that NaN, too, falls back to the screen's scale.
    if (!(scale > 0)) scale = Screen::mainScreen()->scale();
    // Pending layout and drawing must be done first, or the picture would show stale contents.
    Transaction::flush();
    layoutIfNeeded();
    Rect b = bounds();
    auto context = BitmapContext::create(b.size, scale);
    if (!context) return nullptr;
    // Moves the bounds' origin to the corner of the bitmap: with an origin of (0, 40), content at
    // y = 40 is drawn at y = 0.
    context->translateCTM(-b.x(), -b.y());
    _layer->renderInContext(*context);
    return context->makeImage();
}

// ---- tree

std::shared_ptr<Window> View::window() const {
    std::shared_ptr<const View> root = std::static_pointer_cast<const View>(shared_from_this());
    while (auto up = root->superview()) root = up;
    return root->isWindow() ? std::static_pointer_cast<Window>(std::const_pointer_cast<View>(root)) : nullptr;
}

// A view counts as its own descendant, which insertSubview() relies on to reject adding a view to
// itself.
bool View::isDescendantOfView(const View* view) const {
    for (const View* v = this; v; v = v->_superview.lock().get())
        if (v == view) return true;
    return false;
}

void View::notifyWillMoveToWindow(const std::shared_ptr<View>& view, const std::shared_ptr<Window>& window) {
    // Works only while the view is still attached, because window() climbs the old superviews.
    if (auto old = view->window(); old && old != window && old->firstResponder().get() == view.get()) {
        view->resignFirstResponder();
        old->_firstResponder.reset();  // a responder leaving its window gives up the keyboard in any case
    }
    view->willMoveToWindow(window);
    if (auto controller = view->viewController()) controller->viewWillMoveToWindow(window != nullptr);
    auto children = view->_subviews;
    // Parents are told before their subviews, and the list is copied because the hooks may change
    // it.
    for (auto& child : children) notifyWillMoveToWindow(child, window);
}

void View::notifyDidMoveToWindow(const std::shared_ptr<View>& view) {
    // Defaults are applied before didMoveToWindow(), so an override of it finds them in place.
    if (view->window()) Appearance::shared()->applyTo(*view);
    view->didMoveToWindow();
    auto children = view->_subviews;
    for (auto& child : children) notifyDidMoveToWindow(child);
    // The controller hears of the move after the whole subtree, whereas it hears of a coming move
    // before the subviews do.
    if (auto controller = view->viewController()) controller->viewDidMoveToWindow();
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, _subviews.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
    if (!view) return;
    if (isDescendantOfView(view.get()))
        throw base::Exception(base::NSInvalidArgumentException, "Can't add self or a superview as subview");
    // Already a subview: only its order changes, and no hooks are called.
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
    // Clamped only now, because the hooks above may have changed the list; a larger index means
    // the end.
    index = std::min(index, _subviews.size());
    // Keeps the layers in the order of the subviews: the new layer goes just below that of the
    // subview now at this index.
    if (index < _subviews.size())
        _layer->insertSublayerBelow(view->_layer, _subviews[index]->_layer.get());
    else
        _layer->addSublayer(view->_layer);
    _subviews.insert(_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
    // Must be set before the notification below, as window() finds the new window through it.
    view->_superview = newSuperview;
    if (oldWindow != newWindow) notifyDidMoveToWindow(view);
    view->didMoveToSuperview();
    didAddSubview(view);
    // Without a tint of its own the view inherits one, which may differ under the new superview.
    if (!view->_tintColor) notifyTintChanged(view);
}

void View::moveSubview(const std::shared_ptr<View>& view, std::size_t index) {
    auto it = std::find(_subviews.begin(), _subviews.end(), view);
    if (it == _subviews.end()) return;
    std::size_t current = static_cast<std::size_t>(it - _subviews.begin());
    _subviews.erase(it);
    // The index refers to the list before the removal. Moving A to 2 in A, B, C, D leaves B, C, D
    // and index 1, giving B, A, C, D: A lands in front of C, which was at 2.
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
    // The superview's list may hold the last reference, so this keeps the view alive for the hooks
    // that follow.
    auto keep = self();
    auto oldWindow = window();
    willMoveToSuperview(nullptr);
    // While the superview link still stands, so the old window can be found and its first
    // responder cleared.
    if (oldWindow) notifyWillMoveToWindow(keep, nullptr);
    super->willRemoveSubview(keep);
    std::erase(super->_subviews, keep);
    _layer->removeFromSuperlayer();
    _superview.reset();
    if (oldWindow) notifyDidMoveToWindow(keep);
    didMoveToSuperview();
    if (!_tintColor) notifyTintChanged(keep);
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
    // A view that does not draw itself ignores the request.
    if (implementsDrawRect()) _layer->setNeedsDisplay();
}

void View::drawRect(const Rect&, GraphicsContext&) {}

void View::drawLayer(Layer& layer, GraphicsContext& context) {
    if (&layer == _layer.get()) drawRect(bounds(), context);
}

void View::layoutSublayersOfLayer(Layer& layer) {
    if (&layer != _layer.get()) return;
    // Layout code may remove and release this view; it has to last until the end of the pass.
    auto keep = self();
    auto controller = viewController();
    if (_needsUpdateConstraints) {
        // Cleared before the call, so a request made during the update is kept for another pass.
        _needsUpdateConstraints = false;
        if (controller) controller->updateViewConstraints();
    }
    if (controller) controller->viewWillLayoutSubviews();
    // Solved before layoutSubviews(), so an override sees the frames from the constraints and can
    // still adjust them.
    if (!_constraints.empty()) LayoutConstraint::applyConstraints(*this);
    layoutSubviews();
    if (controller) controller->viewDidLayoutSubviews();
}

std::optional<std::shared_ptr<Action>> View::actionForLayer(Layer& layer, const std::string&) {
    // An optional holding a null pointer is an answer, meaning no action, unlike nullopt. View
    // animations are recorded by changeAnimatably() instead.
    if (&layer == _layer.get()) return std::shared_ptr<Action>();  // a view's own changes never animate
    return std::nullopt;
}

// ---- touches and coordinates

bool View::pointInside(Point point, const Event*) const { return bounds().contains(point); }

// Finds the deepest view under the point. A hidden, disabled or nearly transparent view takes its
// whole subtree out of the search, and so does a point outside it, even where a subview reaches
// beyond its bounds.
std::shared_ptr<View> View::hitTest(Point point, const Event* event) {
    if (isHidden() || !_userInteractionEnabled || alpha() < 0.01) return nullptr;
    if (!pointInside(point, event)) return nullptr;
    auto children = _subviews;
    // From the back of the list, since later subviews lie in front.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Point local = (*it)->_layer->convertPointFromSuperlayer(point);
        if (auto hit = (*it)->hitTest(local, event)) return hit;
    }
    return self();
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    if (auto old = recognizer->view()) {
        if (old.get() == this) return;
        // Must come before the attachment below, because removal resets the recogniser's view.
        old->removeGestureRecognizer(recognizer);
    }
    _gestureRecognizers.push_back(recognizer);
    recognizer->setView(self());
    GestureRecognizer::noteAttached(recognizer);
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    auto found = std::find(_gestureRecognizers.begin(), _gestureRecognizers.end(), recognizer);
    if (found == _gestureRecognizers.end()) return;
    auto held = *found;  // alive until it has let go
    _gestureRecognizers.erase(found);
    if (held->isEnabled()) {
        held->setEnabled(false);
        // Restored directly, so the recogniser keeps its enabled setting for the next view it is
        // added to.
        held->_enabled = true;
    }
    held->releaseTouches();
    held->setView({});
    GestureRecognizer::noteDetached(held.get());
}

// A view's controller comes before its superview in the chain; a root view without a controller
// ends it with null.
std::shared_ptr<Responder> View::nextResponder() const {
    if (auto controller = viewController()) return controller;
    return superview();
}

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
        // A mirrored view swaps the corners: x values of 100 and 40 give an origin of 40 and a
        // width of 60.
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
