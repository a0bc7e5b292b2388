#pragma once
// A view: a rectangle of the screen backed by one layer (layer()), with subviews, a superview and, at the root of
// its tree, a window. Geometry, visibility and colour are the layer's: frame, bounds, center (the layer's
// position) and transform; hidden, alpha and background colour.
//
// Main-thread object. The view is its layer's delegate and answers "no action" for every key, so changes of a
// view never animate. Moving a view into or out of a window calls willMoveToWindow/didMoveToWindow on it and on
// every view below it (parents first); moving it to another superview calls willMoveToSuperview/
// didMoveToSuperview on it alone. layoutSubviews runs in the layout pass of the view's layer (a later main-loop
// pass, or layoutIfNeeded); a bounds size change asks for it. drawRect runs in the display pass, only for views
// that implement it (implementsDrawRect).
//
// Touches: hitTest finds the deepest visible, enabled view under a point; a view whose multiple-touch flag is off
// receives only the first of several simultaneous touches.
#include <memory>
#include <optional>
#include <vector>

#include "ui/AffineTransform.h"
#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Layer.h"
#include "ui/LayerDelegate.h"
#include "ui/Responder.h"

namespace ui {

class Event;
class GraphicsContext;
class Window;

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center, TopLeft };

class View : public Responder, public LayerDelegate {
public:
    static std::shared_ptr<View> create(const Rect& frame = {});
    ~View() override;

    const std::shared_ptr<Layer>& layer() const { return _layer; }

    // Geometry.
    Rect frame() const { return _layer->frame(); }
    void setFrame(const Rect& frame);
    Rect bounds() const { return _layer->bounds(); }
    void setBounds(const Rect& bounds);
    Point center() const { return _layer->position(); }
    void setCenter(Point center);
    AffineTransform transform() const { return _layer->affineTransform(); }
    void setTransform(const AffineTransform& transform);

    // The tree.
    std::shared_ptr<View> superview() const { return _superview.lock(); }
    // Back to front.
    const std::vector<std::shared_ptr<View>>& subviews() const { return _subviews; }
    // The root of this view's tree when that root is a window; nullptr otherwise.
    std::shared_ptr<Window> window() const;
    virtual bool isWindow() const { return false; }
    // Adding a view to itself or to a view below it raises NSInvalidArgumentException. A view that already is a
    // subview moves to the front.
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;

    virtual void willMoveToSuperview(const std::shared_ptr<View>& newSuperview);
    virtual void didMoveToSuperview();
    virtual void willMoveToWindow(const std::shared_ptr<Window>& newWindow);
    virtual void didMoveToWindow();
    virtual void didAddSubview(const std::shared_ptr<View>& subview);
    virtual void willRemoveSubview(const std::shared_ptr<View>& subview);

    // Appearance.
    bool isHidden() const { return _layer->isHidden(); }
    void setHidden(bool hidden) { _layer->setHidden(hidden); }
    double alpha() const { return _layer->opacity(); }
    void setAlpha(double alpha) { _layer->setOpacity(alpha); }
    Color backgroundColor() const { return _layer->backgroundColor(); }
    void setBackgroundColor(const Color& color) { _layer->setBackgroundColor(color); }
    bool isOpaque() const { return _layer->isOpaque(); }
    void setOpaque(bool opaque) { _layer->setOpaque(opaque); }
    bool clipsToBounds() const { return _layer->masksToBounds(); }
    void setClipsToBounds(bool clips) { _layer->setMasksToBounds(clips); }
    bool clearsContextBeforeDrawing() const { return _clearsContextBeforeDrawing; }
    void setClearsContextBeforeDrawing(bool clears) { _clearsContextBeforeDrawing = clears; }
    ContentMode contentMode() const { return _contentMode; }
    void setContentMode(ContentMode mode);
    double contentScaleFactor() const { return _layer->contentsScale(); }
    void setContentScaleFactor(double scale) { _layer->setContentsScale(scale); }
    int tag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

    // Layout.
    void setNeedsLayout() { _layer->setNeedsLayout(); }
    void layoutIfNeeded() { _layer->layoutIfNeeded(); }
    virtual void layoutSubviews();
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // Drawing.
    void setNeedsDisplay();
    virtual bool implementsDrawRect() const { return false; }
    virtual void drawRect(const Rect& rect, GraphicsContext& context);

    // Touches.
    bool isUserInteractionEnabled() const { return _userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { _userInteractionEnabled = enabled; }
    bool isMultipleTouchEnabled() const { return _multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { _multipleTouchEnabled = enabled; }
    // point in this view's coordinates.
    virtual std::shared_ptr<View> hitTest(Point point, const Event* event);
    virtual bool pointInside(Point point, const Event* event) const;
    std::shared_ptr<Responder> nextResponder() const override;

    // Coordinates; view nullptr means the root view's coordinates.
    Point convertPointToView(Point point, const View* view) const;
    Point convertPointFromView(Point point, const View* view) const;
    Rect convertRectToView(const Rect& rect, const View* view) const;
    Rect convertRectFromView(const Rect& rect, const View* view) const;

    // The layer's delegate.
    bool respondsToDrawLayer() const override { return implementsDrawRect(); }
    void drawLayer(Layer& layer, GraphicsContext& context) override;
    void layoutSublayersOfLayer(Layer& layer) override;
    std::optional<std::shared_ptr<Action>> actionForLayer(Layer& layer, const std::string& key) override;

    std::string description() const override;

protected:
    View();
    // The init step of every view; subclasses call it first from their own create.
    void initWithFrame(const Rect& frame);
    std::shared_ptr<View> self() { return std::static_pointer_cast<View>(shared_from_this()); }

private:
    void moveSubview(const std::shared_ptr<View>& view, std::size_t index);
    static void notifyWillMoveToWindow(const std::shared_ptr<View>& view, const std::shared_ptr<Window>& window);
    static void notifyDidMoveToWindow(const std::shared_ptr<View>& view);

    std::shared_ptr<Layer> _layer;
    std::weak_ptr<View> _superview;
    std::vector<std::shared_ptr<View>> _subviews;
    bool _userInteractionEnabled = true;
    bool _multipleTouchEnabled = false;
    bool _clearsContextBeforeDrawing = true;
    ContentMode _contentMode = ContentMode::ScaleToFill;
    int _tag = 0;
};

}  // namespace ui
