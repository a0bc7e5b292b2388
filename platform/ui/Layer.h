#pragma once
// A layer of the headless UI layer: geometry (bounds, position, anchor point, affine transform, the frame derived
// from them), contents (a decoded bitmap drawn into the bounds), sublayers in z-order (the last is topmost),
// appearance (background colour, opacity, hidden, masks to bounds) and actions.
//
// Main-thread object. Geometry: a point p of this layer's bounds maps into the superlayer's bounds coordinates as
// position + transform(p - anchor), where anchor is the bounds point that the anchor point (0..1 in each
// direction, default 0.5, 0.5) names.
//
// Actions: a change of an animatable property ("bounds", "position", "contents", "sublayers", "onOrderIn", ...)
// of a layer in a tree looks up an action (the delegate, then actions(), then the implicit animation) unless the
// current transaction disables actions; a null entry in actions() means no action for that key.
//
// Display and layout: setNeedsDisplay and setNeedsLayout only mark; Transaction::flush (a later main-loop pass)
// lays out, then calls display, which draws through drawInContext (the delegate's drawLayer by default) into a
// new bitmap that becomes the contents; a layer that drew its contents so draws them again when its size changes.
// Key-value observers are told of "bounds", "position", "anchorPoint",
// "transform", "contents", "hidden", "opacity" and "sublayers".
//
// Explicit animations (PropertyAnimation, added by view animations) change what is drawn, not the model: while
// one runs, renderInContext draws the in-between value of its property at the installed clock's time
// (presentation()); geometry queries, hit-testing and key-value observers see the model values.
//
// Every change that alters what the layer draws is counted in DisplayChanges, for the display backend.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/ui/DisplayChanges.h"
#include "platform/graphics/Geometry.h"

namespace ui {

class Action;
class GraphicsContext;
class Image;
class LayerDelegate;
class PropertyAnimation;

enum class ContentsGravity { Resize, ResizeAspect, ResizeAspectFill, Center, TopLeft };

// The animatable model values as drawn at one moment.
struct LayerPresentation {
    Rect bounds;
    Point position;
    AffineTransform transform;
    double opacity = 1;
    Color backgroundColor;
};

class Layer : public base::Object {
public:
    static std::shared_ptr<Layer> create();
    ~Layer() override;

    // Geometry.
    Rect bounds() const { return _bounds; }
    void setBounds(const Rect& bounds);
    Point position() const { return _position; }
    void setPosition(Point position);
    Point anchorPoint() const { return _anchorPoint; }
    void setAnchorPoint(Point anchorPoint);
    AffineTransform affineTransform() const { return _transform; }
    void setAffineTransform(const AffineTransform& transform);
    // The bounding box of the bounds in the superlayer's coordinates; setting it sets bounds size and position.
    Rect frame() const;
    void setFrame(const Rect& frame);

    // Contents.
    const std::shared_ptr<Image>& contents() const { return _contents; }
    void setContents(std::shared_ptr<Image> contents);
    double contentsScale() const { return _contentsScale; }
    void setContentsScale(double scale);
    ContentsGravity contentsGravity() const { return _contentsGravity; }
    void setContentsGravity(ContentsGravity gravity) {
        if (gravity != _contentsGravity) DisplayChanges::note();
        _contentsGravity = gravity;
    }

    // Appearance.
    Color backgroundColor() const { return _backgroundColor; }
    void setBackgroundColor(const Color& color);
    double opacity() const { return _opacity; }
    void setOpacity(double opacity);
    bool isHidden() const { return _hidden; }
    void setHidden(bool hidden);
    bool isOpaque() const { return _opaque; }
    void setOpaque(bool opaque) { _opaque = opaque; }
    double shadowOpacity() const { return _shadowOpacity; }
    void setShadowOpacity(double opacity) { _shadowOpacity = opacity; }
    bool masksToBounds() const { return _masksToBounds; }
    void setMasksToBounds(bool masks) {
        if (masks != _masksToBounds) DisplayChanges::note();
        _masksToBounds = masks;
    }
    // Rounds the corners of the background and border (and of the clip when masking to bounds).
    double cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(double radius) {
        if ((radius > 0 ? radius : 0) != _cornerRadius) DisplayChanges::note();
        _cornerRadius = radius > 0 ? radius : 0;
    }
    // A border drawn inside the bounds, above the contents and below the sublayers.
    double borderWidth() const { return _borderWidth; }
    void setBorderWidth(double width) {
        if ((width > 0 ? width : 0) != _borderWidth) DisplayChanges::note();
        _borderWidth = width > 0 ? width : 0;
    }
    Color borderColor() const { return _borderColor; }
    void setBorderColor(const Color& color) {
        if (!(color == _borderColor)) DisplayChanges::note();
        _borderColor = color;
    }
    const std::string& name() const { return _name; }
    void setName(std::string name) { _name = std::move(name); }

    // The tree.
    std::shared_ptr<Layer> superlayer() const { return _superlayer.lock(); }
    // Back to front.
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return _sublayers; }
    // Appends as the topmost sublayer, first removing the layer from its old superlayer. Adding a layer to itself
    // or to one of its own sublayers is refused (NSInvalidArgumentException).
    void addSublayer(const std::shared_ptr<Layer>& layer);
    // index 0 is the bottom; an index past the end appends.
    void insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index);
    void insertSublayerBelow(const std::shared_ptr<Layer>& layer, const Layer* sibling);
    void insertSublayerAbove(const std::shared_ptr<Layer>& layer, const Layer* sibling);
    void removeFromSuperlayer();
    bool isDescendantOf(const Layer* ancestor) const;

    // Delegate (weak).
    std::shared_ptr<LayerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<LayerDelegate> delegate) { _delegate = std::move(delegate); }

    // Actions: key -> an Action object, or null for no action.
    const base::Dictionary& actions() const { return _actions; }
    void setActions(base::Dictionary actions) { _actions = std::move(actions); }
    std::shared_ptr<Action> actionForKey(const std::string& key);
    static std::shared_ptr<Action> defaultActionForKey(const std::string& key);
    // The keys of implicit animations that ran on this layer (each key once), until removeAllAnimations.
    const std::vector<std::string>& animationKeys() const { return _animationKeys; }
    void addAnimationKey(const std::string& key);
    // Also drops the explicit animations.
    void removeAllAnimations();
    // Explicit animations: a new one replaces a running one of the same key. Finished ones are dropped when the
    // layer is drawn or asked.
    void addAnimation(std::shared_ptr<PropertyAnimation> animation);
    void removeAnimation(const PropertyAnimation* animation);
    std::vector<std::shared_ptr<PropertyAnimation>> runningAnimations() const;
    // The model values with the running animations applied at the installed clock's current time.
    LayerPresentation presentation() const;

    // Display.
    void setNeedsDisplay();
    bool needsDisplay() const { return _needsDisplay; }
    void displayIfNeeded();
    virtual void display();
    virtual void drawInContext(GraphicsContext& context);

    // Layout.
    void setNeedsLayout();
    bool needsLayout() const { return _needsLayout; }
    // Lays out the nearest ancestors that need it, then this layer and its sublayers that need it.
    void layoutIfNeeded();
    virtual void layoutSublayers();

    // Draws this layer and its sublayers into the context, in this layer's bounds coordinates (its own position
    // and transform are not applied). Layers waiting for display are drawn first.
    void renderInContext(GraphicsContext& context);

    // Coordinates.
    Point convertPointToSuperlayer(Point p) const;
    Point convertPointFromSuperlayer(Point p) const;
    // layer nullptr: the root layer's coordinates.
    Point convertPoint(Point p, const Layer* toLayer) const;
    Point convertPointFromLayer(Point p, const Layer* fromLayer) const;
    Rect convertRect(const Rect& r, const Layer* toLayer) const;
    bool containsPoint(Point p) const { return _bounds.contains(p); }
    // p in the superlayer's coordinates: the topmost visible descendant (or this layer) whose bounds hold it.
    std::shared_ptr<Layer> hitTest(Point p);
    // This layer's coordinates to the superlayer's.
    AffineTransform transformToSuperlayer() const;

    std::string description() const override;

protected:
    Layer();

private:
    void propertyChanged(const std::string& key);
    void renderTree(GraphicsContext& context, bool applyOwnGeometry);
    void drawContents(GraphicsContext& context, const Rect& bounds);
    void addRoundedRect(GraphicsContext& context, const Rect& rect, double radius) const;
    void layoutTree();
    std::shared_ptr<Layer> self() { return std::static_pointer_cast<Layer>(shared_from_this()); }
    Point anchorInBounds() const;
    static AffineTransform transformFor(const Rect& bounds, Point position, Point anchorPoint,
                                        const AffineTransform& transform);

    Rect _bounds;
    Point _position;
    Point _anchorPoint{0.5, 0.5};
    AffineTransform _transform;
    std::shared_ptr<Image> _contents;
    double _contentsScale = 1.0;
    ContentsGravity _contentsGravity = ContentsGravity::Resize;
    Color _backgroundColor = Color::clear();
    double _opacity = 1.0;
    bool _hidden = false;
    bool _opaque = false;
    double _shadowOpacity = 0;
    bool _masksToBounds = false;
    double _cornerRadius = 0;
    double _borderWidth = 0;
    Color _borderColor = Color::black();
    std::string _name;
    std::weak_ptr<Layer> _superlayer;
    std::vector<std::shared_ptr<Layer>> _sublayers;
    std::weak_ptr<LayerDelegate> _delegate;
    base::Dictionary _actions;
    std::vector<std::string> _animationKeys;
    std::vector<std::shared_ptr<PropertyAnimation>> _animations;
    bool _needsDisplay = false;
    bool _drawsOwnContents = false;  // its contents come from display(), so a new size draws them again
    bool _needsLayout = false;
};

}  // namespace ui
