/*
 * Holds a tree of rectangles with contents and composites it through cairo. A setter of an
 * animatable property ignores an equal value, stores a new one and ends in propertyChanged, which
 * counts the change and may run an action. Layout and display are only marked and scheduled with
 * Transaction; later layoutTree works from parent to child, and display turns drawing into the
 * contents bitmap. renderTree then draws the presentation values, calling display first where it
 * is still due. Superlayers own their sublayers and are linked back weakly, so methods that run
 * outside code hold strong copies meanwhile.
 */
#include "platform/ui/Layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/Clock.h"
#include "platform/base/Exception.h"
#include "platform/ui/Action.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/LayerDelegate.h"
#include "platform/ui/PropertyAnimation.h"
#include "platform/ui/Transaction.h"

namespace ui {

Layer::Layer() = default;

Layer::~Layer() = default;

std::shared_ptr<Layer> Layer::create() { return std::shared_ptr<Layer>(new Layer); }

// ---- geometry

void Layer::setBounds(const Rect& bounds) {
    if (bounds == _bounds) return;
    // Compared before _bounds is overwritten. A change of origin alone, as in scrolling, asks for
    // neither layout nor a new drawing.
    bool resized = bounds.size != _bounds.size;
    // The store sits between the two observer calls, so observers can read the old value at the
    // first and the new one at the second. propertyChanged comes last, so an action finds the new
    // model value. The other observed setters keep the same order.
    willChangeValueForKey("bounds");
    _bounds = bounds;
    didChangeValueForKey("bounds");
    if (resized) setNeedsLayout();
    // What it drew itself was drawn for the old size: stretched, it would squeeze or smear.
    if (resized && _drawsOwnContents) setNeedsDisplay();
    propertyChanged("bounds");
}

void Layer::setPosition(Point position) {
    if (position == _position) return;
    willChangeValueForKey("position");
    _position = position;
    didChangeValueForKey("position");
    propertyChanged("position");
}

void Layer::setAnchorPoint(Point anchorPoint) {
    if (anchorPoint == _anchorPoint) return;
    willChangeValueForKey("anchorPoint");
    _anchorPoint = anchorPoint;
    didChangeValueForKey("anchorPoint");
    propertyChanged("anchorPoint");
}

void Layer::setAffineTransform(const AffineTransform& transform) {
    if (transform == _transform) return;
    willChangeValueForKey("transform");
    _transform = transform;
    didChangeValueForKey("transform");
    propertyChanged("transform");
}

Point Layer::anchorInBounds() const {
    return {_bounds.x() + _anchorPoint.x * _bounds.width(), _bounds.y() + _anchorPoint.y * _bounds.height()};
}

AffineTransform Layer::transformFor(const Rect& bounds, Point position, Point anchorPoint,
                                    const AffineTransform& transform) {
    Point a{bounds.x() + anchorPoint.x * bounds.width(), bounds.y() + anchorPoint.y * bounds.height()};
    // The anchor is moved to the origin, the transform applied there, and the result moved to the
    // position, so rotation and scale turn about the anchor. With bounds 100 by 50 at the origin,
    // anchor (0.5, 0.5), position (200, 100) and no transform, the corner (0, 0) goes to (-50,
    // -25) and then to (150, 75). The values are passed in so that renderTree can use animated
    // ones.
    return AffineTransform::makeTranslation(-a.x, -a.y)
        .concatenating(transform)
        .concatenating(AffineTransform::makeTranslation(position.x, position.y));
}

AffineTransform Layer::transformToSuperlayer() const { return transformFor(_bounds, _position, _anchorPoint, _transform); }

Rect Layer::frame() const { return transformToSuperlayer().applyToRect(_bounds); }

void Layer::setFrame(const Rect& frame) {
    // As the platform does, the frame is taken as if the transform were the identity.
    setPosition({frame.x() + _anchorPoint.x * frame.width(), frame.y() + _anchorPoint.y * frame.height()});
    // The bounds origin is kept, so a scrolled layer stays scrolled. With the default anchor, a
    // frame of 100 by 50 at (10, 20) gives position (60, 45).
    setBounds({_bounds.origin, frame.size});
}

// ---- contents and appearance

void Layer::setContents(std::shared_ptr<Image> contents) {
    _drawsOwnContents = false;  // display() sets it again for what it draws
    if (contents == _contents) return;
    willChangeValueForKey("contents");
    _contents = std::move(contents);
    didChangeValueForKey("contents");
    propertyChanged("contents");
}

void Layer::setContentsScale(double scale) {
    // Written as a negated comparison so that NaN is refused too. The scale sizes the next bitmap
    // display() makes and, at once, contents placed by Center or TopLeft.
    if (!(scale > 0) || !std::isfinite(scale) || scale == _contentsScale) return;
    _contentsScale = scale;
    DisplayChanges::note();
}

void Layer::setBackgroundColor(const Color& color) {
    if (color == _backgroundColor) return;
    _backgroundColor = color;
    propertyChanged("backgroundColor");
}

void Layer::setOpacity(double opacity) {
    if (opacity == _opacity) return;
    willChangeValueForKey("opacity");
    _opacity = opacity;
    didChangeValueForKey("opacity");
    propertyChanged("opacity");
}

void Layer::setHidden(bool hidden) {
    if (hidden == _hidden) return;
    willChangeValueForKey("hidden");
    _hidden = hidden;
    didChangeValueForKey("hidden");
    propertyChanged("hidden");
}

// ---- tree

bool Layer::isDescendantOf(const Layer* ancestor) const {
    // Raw links are safe here: every superlayer on the way is owned by someone, or the weak link reads empty.
    for (const Layer* l = this; l; l = l->_superlayer.lock().get())
        if (l == ancestor) return true;
    return false;
}

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index) {
    if (!layer) return;
    // isDescendantOf counts a layer as its own descendant, so this one test covers both the layer
    // itself and its ancestors; a cycle would make the recursive walks endless.
    if (isDescendantOf(layer.get()))
        throw base::Exception(base::NSInvalidArgumentException, "a layer cannot become a sublayer of itself or of its own sublayer");
    auto keep = layer;  // removing it from an old tree must not destroy it
    if (layer->superlayer()) {
        auto old = layer->superlayer();
        if (old.get() == this) {
            auto it = std::find(_sublayers.begin(), _sublayers.end(), layer);
            std::size_t current = static_cast<std::size_t>(it - _sublayers.begin());
            _sublayers.erase(it);
            // The index names a slot in the list as it was before the removal. In A, B, C, moving
            // A to index 2 leaves B, C and lowers the index to 1, giving B, A, C. A reorder runs
            // no onOrderIn and asks for no layout.
            if (index > current) --index;
            index = std::min(index, _sublayers.size());
            willChangeValueForKey("sublayers");
            _sublayers.insert(_sublayers.begin() + static_cast<std::ptrdiff_t>(index), layer);
            didChangeValueForKey("sublayers");
            propertyChanged("sublayers");
            return;
        }
        layer->removeFromSuperlayer();
    }
    // Clamped only here, because observers and actions run by the removal above could have changed
    // this list.
    index = std::min(index, _sublayers.size());
    willChangeValueForKey("sublayers");
    _sublayers.insert(_sublayers.begin() + static_cast<std::ptrdiff_t>(index), layer);
    // The link must be set before onOrderIn is announced, since propertyChanged runs no action for
    // a layer without a superlayer.
    layer->_superlayer = self();
    didChangeValueForKey("sublayers");
    propertyChanged("sublayers");
    layer->propertyChanged("onOrderIn");
    setNeedsLayout();
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) { insertSublayer(layer, _sublayers.size()); }

void Layer::insertSublayerBelow(const std::shared_ptr<Layer>& layer, const Layer* sibling) {
    auto it = std::find_if(_sublayers.begin(), _sublayers.end(), [&](const auto& l) { return l.get() == sibling; });
    // An unknown sibling puts the layer at the bottom here, and at the top in insertSublayerAbove.
    // If the layer is already in this list, insertSublayer corrects the index for its removal.
    insertSublayer(layer, it == _sublayers.end() ? 0 : static_cast<std::size_t>(it - _sublayers.begin()));
}

void Layer::insertSublayerAbove(const std::shared_ptr<Layer>& layer, const Layer* sibling) {
    auto it = std::find_if(_sublayers.begin(), _sublayers.end(), [&](const auto& l) { return l.get() == sibling; });
    insertSublayer(layer, it == _sublayers.end() ? _sublayers.size() : static_cast<std::size_t>(it - _sublayers.begin()) + 1);
}

void Layer::removeFromSuperlayer() {
    auto super = superlayer();
    if (!super) return;
    // The superlayer's list may hold the last reference, and the layer is still used after it is
    // erased.
    auto keep = self();
    // Runs while the layer is still linked, as propertyChanged would otherwise skip the action.
    // The search comes afterwards because the action may already have moved the layer; then
    // nothing is left to remove.
    propertyChanged("onOrderOut");
    auto it = std::find(super->_sublayers.begin(), super->_sublayers.end(), keep);
    if (it == super->_sublayers.end()) return;
    super->willChangeValueForKey("sublayers");
    super->_sublayers.erase(it);
    _superlayer.reset();
    super->didChangeValueForKey("sublayers");
    super->propertyChanged("sublayers");
    super->setNeedsLayout();
}

// ---- actions

std::shared_ptr<Action> Layer::defaultActionForKey(const std::string& key) {
    static const char* const animatable[] = {"bounds",  "position", "anchorPoint",     "transform", "opacity",
                                             "hidden",  "contents", "backgroundColor", "sublayers", "onOrderIn",
                                             "onOrderOut"};
    for (const char* k : animatable)
        if (key == k) return ImplicitAnimation::create();
    return nullptr;
}

std::shared_ptr<Action> Layer::actionForKey(const std::string& key) {
    // An answer that holds a null action ends the search with no animation; only the lack of an
    // answer lets it go on to _actions and then to the defaults.
    if (auto d = delegate())
        if (auto answer = d->actionForLayer(*this, key)) return *answer;
    if (const base::Value* entry = _actions.find(key)) return entry->objectAs<Action>();
    return defaultActionForKey(key);
}

void Layer::addAnimationKey(const std::string& key) {
    if (std::find(_animationKeys.begin(), _animationKeys.end(), key) == _animationKeys.end())
        _animationKeys.push_back(key);
}

void Layer::removeAllAnimations() {
    _animationKeys.clear();
    // Only explicit animations alter what is drawn, so clearing the recorded keys alone is not
    // counted.
    if (!_animations.empty()) DisplayChanges::note();
    _animations.clear();
}

void Layer::addAnimation(std::shared_ptr<PropertyAnimation> animation) {
    if (!animation) return;
    // Keeps at most one animation per key, so presentation() never has two values competing for a
    // property.
    std::erase_if(_animations, [&](const auto& a) { return a->key() == animation->key(); });
    _animations.push_back(std::move(animation));
    DisplayChanges::note();
}

void Layer::removeAnimation(const PropertyAnimation* animation) {
    if (std::erase_if(_animations, [&](const auto& a) { return a.get() == animation; }) > 0) DisplayChanges::note();
}

std::vector<std::shared_ptr<PropertyAnimation>> Layer::runningAnimations() const {
    double now = base::monotonicNow();
    std::vector<std::shared_ptr<PropertyAnimation>> running;
    for (const auto& a : _animations)
        if (!a->isFinished(now)) running.push_back(a);
    return running;
}

LayerPresentation Layer::presentation() const {
    LayerPresentation p{_bounds, _position, _transform, _opacity, _backgroundColor};
    if (_animations.empty()) return p;
    // Read once, so that all properties are shown at the same moment. An animation whose value
    // type does not match its key is passed over and the model value stays.
    double now = base::monotonicNow();
    for (const auto& a : _animations) {
        if (a->isFinished(now)) continue;
        AnimatedValue v = a->valueAt(now);
        const std::string& key = a->key();
        if (key == "bounds" && std::holds_alternative<Rect>(v)) p.bounds = std::get<Rect>(v);
        else if (key == "position" && std::holds_alternative<Point>(v)) p.position = std::get<Point>(v);
        else if (key == "opacity" && std::holds_alternative<double>(v)) p.opacity = std::get<double>(v);
        else if (key == "transform" && std::holds_alternative<AffineTransform>(v)) p.transform = std::get<AffineTransform>(v);
        else if (key == "backgroundColor" && std::holds_alternative<Color>(v)) p.backgroundColor = std::get<Color>(v);
    }
    return p;
}

void Layer::propertyChanged(const std::string& key) {
    // Counted before the early return, so a change made with actions disabled, or on a root layer,
    // is still noted for the display.
    DisplayChanges::note();
    // Only layers in a tree animate; a layer being built changes without actions.
    if (Transaction::disableActions() || _superlayer.expired()) return;
    if (auto action = actionForKey(key)) action->runActionForKey(key, *this);
}

// ---- display and layout

void Layer::setNeedsDisplay() {
    // The flag merges repeated requests into one scheduled pass. self() needs a shared owner, so
    // this cannot be called from a constructor.
    if (_needsDisplay) return;
    _needsDisplay = true;
    DisplayChanges::note();
    Transaction::schedule(self());
}

void Layer::displayIfNeeded() {
    if (!_needsDisplay) return;
    // Cleared before drawing, so a request made while drawing stays marked for a later pass.
    _needsDisplay = false;
    display();
}

void Layer::display() {
    if (auto d = delegate(); d && d->respondsToDisplayLayer()) {
        // Contents the delegate sets here go through setContents, which leaves _drawsOwnContents
        // false, so a resize does not ask for them again.
        d->displayLayer(*this);
        return;
    }
    auto context = BitmapContext::create(_bounds.size, _contentsScale);
    if (!context) {
        setContents(nullptr);
        // Nothing to draw at no size (a view squeezed to nothing): still its own drawing, made again when it grows.
        _drawsOwnContents = true;
        return;
    }
    // Puts the bounds origin at the bitmap's corner: with an origin of (0, 30), what is drawn at y
    // 30 lands at the top.
    context->translateCTM(-_bounds.x(), -_bounds.y());
    drawInContext(*context);
    setContents(context->makeImage());
    _drawsOwnContents = true;
}

void Layer::drawInContext(GraphicsContext& context) {
    if (auto d = delegate(); d && d->respondsToDrawLayer()) d->drawLayer(*this, context);
}

void Layer::setNeedsLayout() {
    if (_needsLayout) return;
    _needsLayout = true;
    Transaction::schedule(self());
}

void Layer::layoutIfNeeded() {
    // The topmost ancestor that needs layout lays out the whole branch below it.
    std::shared_ptr<Layer> top = self();
    // Goes on to the root even past unmarked ancestors, so a marked grandparent is found above an
    // unmarked parent. Starting there matters because its layout may resize the layers below.
    for (auto l = superlayer(); l; l = l->superlayer())
        if (l->_needsLayout) top = l;
    top->layoutTree();
}

void Layer::layoutTree() {
    auto keep = self();
    if (_needsLayout) {
        // Cleared first, so a layer marked again during its own layout keeps that mark. Children
        // come after the parent, so those it resizes are laid out in this same pass.
        _needsLayout = false;
        layoutSublayers();
    }
    // A copy, because a child's layout may add or remove sublayers while the loop runs.
    auto children = _sublayers;
    for (auto& child : children) child->layoutTree();
}

void Layer::layoutSublayers() {
    if (auto d = delegate()) d->layoutSublayersOfLayer(*this);
}

// ---- rendering

void Layer::renderInContext(GraphicsContext& context) { renderTree(context, false); }

void Layer::renderTree(GraphicsContext& context, bool applyOwnGeometry) {
    if (!_animations.empty()) {
        double now = base::monotonicNow();
        std::erase_if(_animations, [&](const auto& a) { return a->isFinished(now); });
    }
    const LayerPresentation p = presentation();
    // The model's hidden flag wins over running animations. Returning before displayIfNeeded
    // spares an invisible layer its drawing and leaves its mark set until it is shown.
    if (_hidden || !(p.opacity > 0)) return;
    displayIfNeeded();
    context.saveGState();
    cairo_t* cr = context.cairo();
    if (applyOwnGeometry) context.concatCTM(transformFor(p.bounds, p.position, _anchorPoint, p.transform));
    bool group = p.opacity < 1;
    // The whole branch is drawn into a group and faded once. Fading each layer separately at 0.5
    // would let overlapping sublayers show through one another. A clip set after this belongs to
    // the group and ends when it is popped, so the push and pop must stay paired.
    if (group) cairo_push_group(cr);
    if (_masksToBounds) {
        if (_cornerRadius > 0) {
            addRoundedRect(context, p.bounds, _cornerRadius);
            cairo_clip(cr);
        } else {
            context.clipToRect(p.bounds);
        }
    }
    if (!p.backgroundColor.isClear()) {
        context.setFillColor(p.backgroundColor);
        if (_cornerRadius > 0) {
            addRoundedRect(context, p.bounds, _cornerRadius);
            context.fillPath();
        } else {
            context.fillRect(p.bounds);
        }
    }
    drawContents(context, p.bounds);
    if (_borderWidth > 0 && !_borderColor.isClear()) {
        context.setStrokeColor(_borderColor);
        context.setLineWidth(_borderWidth);
        // A stroke lies half on each side of its path, so the path moves in by half the width. A
        // border of 4 on a corner radius of 10 follows a path 2 in with radius 8, and its outer
        // edge keeps the radius of 10.
        Rect inner = p.bounds.insetBy(_borderWidth * 0.5, _borderWidth * 0.5);
        addRoundedRect(context, inner, std::max(0.0, _cornerRadius - _borderWidth * 0.5));
        context.strokePath();
    }
    auto children = _sublayers;
    for (auto& child : children) child->renderTree(context, true);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, p.opacity);
    }
    context.restoreGState();
}

void Layer::addRoundedRect(GraphicsContext& context, const Rect& r, double radius) const {
    // A radius beyond half the shorter side would make the arcs overlap: 30 on a 100 by 20
    // rectangle becomes 10, giving round ends.
    radius = std::min({radius, r.width() * 0.5, r.height() * 0.5});
    context.beginPath();
    if (radius <= 0) {
        context.addRect(r);
        return;
    }
    constexpr double kQuarter = M_PI / 2;
    // An angle of -90 degrees points to the minY edge, so the arcs run from the minY, maxX corner
    // through maxY to minX, and the path closes along the minY edge.
    context.addArc({r.maxX() - radius, r.minY() + radius}, radius, -kQuarter, 0, true);
    context.addArc({r.maxX() - radius, r.maxY() - radius}, radius, 0, kQuarter, true);
    context.addArc({r.minX() + radius, r.maxY() - radius}, radius, kQuarter, 2 * kQuarter, true);
    context.addArc({r.minX() + radius, r.minY() + radius}, radius, 2 * kQuarter, 3 * kQuarter, true);
    context.closePath();
}

void Layer::drawContents(GraphicsContext& context, const Rect& b) {
    if (!_contents || b.isEmpty()) return;
    double iw = _contents->width(), ih = _contents->height();
    Rect target = b;
    switch (_contentsGravity) {
        case ContentsGravity::Resize: break;
        case ContentsGravity::ResizeAspect:
        case ContentsGravity::ResizeAspectFill: {
            // A 200 by 100 image in a 100 by 100 layer has ratios 0.5 and 1. ResizeAspect takes
            // 0.5 and draws 100 by 50, starting 25 down; ResizeAspectFill takes 1 and draws 200 by
            // 100, starting 50 to the left.
            double sx = b.width() / iw, sy = b.height() / ih;
            double s = _contentsGravity == ContentsGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
            double w = iw * s, h = ih * s;
            target = {b.x() + (b.width() - w) * 0.5, b.y() + (b.height() - h) * 0.5, w, h};
            break;
        }
        case ContentsGravity::Center: {
            double w = iw / _contentsScale, h = ih / _contentsScale;
            target = {b.x() + (b.width() - w) * 0.5, b.y() + (b.height() - h) * 0.5, w, h};
            break;
        }
        case ContentsGravity::TopLeft: target = {b.x(), b.y(), iw / _contentsScale, ih / _contentsScale}; break;
    }
    context.saveGState();
    // Fill, Center and TopLeft can reach past the bounds, so contents are cut here even when
    // masksToBounds is off.
    context.clipToRect(b);
    context.drawImage(*_contents, target);
    context.restoreGState();
}

// ---- coordinates

Point Layer::convertPointToSuperlayer(Point p) const { return transformToSuperlayer().apply(p); }

Point Layer::convertPointFromSuperlayer(Point p) const {
    auto inverse = transformToSuperlayer().inverted();
    // A transform that flattens the layer, such as a scale of 0, has no inverse; callers get NaN
    // coordinates and must allow for them.
    return inverse ? inverse->apply(p) : Point{NAN, NAN};
}

Point Layer::convertPoint(Point p, const Layer* toLayer) const {
    // Up to the root, then down to the other layer.
    for (const Layer* l = this; l; l = l->_superlayer.lock().get()) {
        if (l == toLayer) return p;
        // The root's own position and transform are not applied, as root coordinates are those of
        // its bounds.
        if (l->_superlayer.expired()) break;
        p = l->convertPointToSuperlayer(p);
    }
    if (!toLayer) return p;
    // The point is now in root coordinates, so both layers must share a root for the result to
    // mean anything. The null argument selects the downward walk, which ends the mutual calls
    // between these two methods.
    return toLayer->convertPointFromLayer(p, nullptr);
}

Point Layer::convertPointFromLayer(Point p, const Layer* fromLayer) const {
    if (!fromLayer) {
        // p is in the root's coordinates.
        std::vector<const Layer*> chain;
        for (const Layer* l = this; l && !l->_superlayer.expired(); l = l->_superlayer.lock().get()) chain.push_back(l);
        // The chain was gathered from this layer upward without the root, so it is walked in
        // reverse, from the root's child down.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->convertPointFromSuperlayer(p);
        return p;
    }
    return fromLayer->convertPoint(p, this);
}

Rect Layer::convertRect(const Rect& r, const Layer* toLayer) const {
    // All four corners are converted because a rotation can make any of them the extreme one; the
    // result is their bounding box, so 100 by 50 turned by 90 degrees gives 50 by 100.
    Point corners[4] = {convertPoint({r.minX(), r.minY()}, toLayer), convertPoint({r.maxX(), r.minY()}, toLayer),
                        convertPoint({r.minX(), r.maxY()}, toLayer), convertPoint({r.maxX(), r.maxY()}, toLayer)};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const auto& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

std::shared_ptr<Layer> Layer::hitTest(Point p) {
    if (_hidden) return nullptr;
    Point local = convertPointFromSuperlayer(p);
    // Sublayers are searched only when the point is within this layer's bounds, so a part that
    // sticks out is not hit even if it is drawn. Opacity is not looked at.
    if (!containsPoint(local)) return nullptr;
    for (auto it = _sublayers.rbegin(); it != _sublayers.rend(); ++it)
        if (auto hit = (*it)->hitTest(local)) return hit;
    return self();
}

std::string Layer::description() const {
    char buffer[256];
    Rect f = frame();
    // snprintf cuts the text at 255 characters, so a long layer name shortens the description
    // rather than overrunning the buffer.
    std::snprintf(buffer, sizeof buffer, "<%s: %p%s%s> frame %s, %zu sublayers", className().c_str(),
                  static_cast<const void*>(this), _name.empty() ? "" : " ", _name.c_str(), toString(f).c_str(),
                  _sublayers.size());
    return buffer;
}

}  // namespace ui
