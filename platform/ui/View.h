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
//
// Animation: inside a ViewAnimation block, changes of frame, bounds, center, alpha, transform and background
// colour animate (the layer draws the in-between values); outside one they never do.
//
// Autoresizing: when a view's size changes, each subview moves and resizes by its autoresizing mask (the
// flexible parts of each axis share the change in proportion to their sizes).
//
// Tint: a view without a tint colour of its own shows its superview's (the platform's blue at the root);
// tintColorDidChange tells every view whose shown tint changed.
//
// Appearance: when a view moves into a window it takes the attributes that the appearance rules give it
// (Appearance); setters of such attributes record that the view's own value wins.
//
// Controllers: a controller's root view knows it (viewController()); its layout pass runs the controller's
// updateViewConstraints (when asked for), viewWillLayoutSubviews, the view's constraints and layoutSubviews, then
// viewDidLayoutSubviews.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/AffineTransform.h"
#include "platform/ui/Appearance.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayerDelegate.h"
#include "platform/ui/Responder.h"

namespace ui {

class Event;
class GestureRecognizer;
class GraphicsContext;
class Image;
class LayoutConstraint;
class ViewController;
class Window;

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center, TopLeft };

// The platform's raw values.
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1u << 0,
    AutoresizingFlexibleWidth = 1u << 1,
    AutoresizingFlexibleRightMargin = 1u << 2,
    AutoresizingFlexibleTopMargin = 1u << 3,
    AutoresizingFlexibleHeight = 1u << 4,
    AutoresizingFlexibleBottomMargin = 1u << 5,
};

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
    void setAlpha(double alpha);
    Color backgroundColor() const { return _layer->backgroundColor(); }
    void setBackgroundColor(const Color& color);
    // The shown tint: the view's own, else its superview's, else the platform's default blue.
    Color tintColor() const;
    // nullopt: follow the superview again.
    void setTintColor(std::optional<Color> color);
    bool hasOwnTintColor() const { return _tintColor.has_value(); }
    virtual void tintColorDidChange();
    static Color defaultTintColor();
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
    // A name for finding the view in a tree built in code (in place of an interface file's outlet names).
    const std::string& identifier() const { return _identifier; }
    void setIdentifier(std::string identifier) { _identifier = std::move(identifier); }
    // This view or the first view below it (depth first, back to front) with that identifier or tag.
    std::shared_ptr<View> viewWithIdentifier(const std::string& identifier);
    std::shared_ptr<View> viewWithTag(int tag);

    // The controller whose root view this is.
    std::shared_ptr<ViewController> viewController() const { return _viewController.lock(); }
    void setViewController(std::weak_ptr<ViewController> controller) { _viewController = std::move(controller); }

    // Appearance.
    // Takes one resolved attribute; false when the class does not know it. View knows "backgroundColor" and
    // "tintColor"; subclasses add theirs and call up.
    virtual bool applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value);
    bool isAppearanceAttributeSet(const std::string& attribute) const { return _setAttributes.count(attribute) > 0; }
    bool isKindOfClassNamed(std::string_view name) const override;

    // Layout.
    void setNeedsLayout() { _layer->setNeedsLayout(); }
    void layoutIfNeeded() { _layer->layoutIfNeeded(); }
    virtual void layoutSubviews();
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    unsigned autoresizingMask() const { return _autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { _autoresizingMask = mask; }
    bool autoresizesSubviews() const { return _autoresizesSubviews; }
    void setAutoresizesSubviews(bool autoresizes) { _autoresizesSubviews = autoresizes; }
    // Constraints held by this view, applied in its layout pass (LayoutConstraint).
    void addConstraint(std::shared_ptr<LayoutConstraint> constraint);
    void removeConstraint(const LayoutConstraint* constraint);
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return _constraints; }
    // Asks for the controller's updateViewConstraints before the next layout (and for that layout).
    void setNeedsUpdateConstraints();
    bool needsUpdateConstraints() const { return _needsUpdateConstraints; }

    // Drawing.
    void setNeedsDisplay();
    virtual bool implementsDrawRect() const { return false; }
    virtual void drawRect(const Rect& rect, GraphicsContext& context);

    // A bitmap of the view and everything below it as it shows now (pending layout and display done first), at
    // the scale (the main screen's when 0).
    std::shared_ptr<Image> snapshotImage(double scale = 0);

    // First responder.
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;
    // Makes the first responder resign when it is this view or below it; force: even when it would refuse.
    bool endEditing(bool force);

    // Touches.
    bool isUserInteractionEnabled() const { return _userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { _userInteractionEnabled = enabled; }
    bool isMultipleTouchEnabled() const { return _multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { _multipleTouchEnabled = enabled; }
    // point in this view's coordinates.
    virtual std::shared_ptr<View> hitTest(Point point, const Event* event);
    virtual bool pointInside(Point point, const Event* event) const;
    std::shared_ptr<Responder> nextResponder() const override;
    // A desktop's wheel over the view (steps > 0: turned away from the user): true when the view took it, else it
    // goes on to the superview. Views take none by default; scroll views scroll.
    virtual bool scrollWheel(double /*steps*/) { return false; }
    // Recognisers of this view's touches and of those below it (GestureRecognizer). Adding one attached to
    // another view moves it; removing one ends its gesture (cancelled or failed) first.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return _gestureRecognizers; }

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
    // Setters of appearance attributes call this: the view's own value wins over appearance rules from now on.
    void noteAppearanceAttributeSet(const std::string& attribute);
    // Runs a change of the layer's animatable values, animating it inside a ViewAnimation block.
    void changeAnimatably(const std::function<void()>& change);

private:
    friend class Window;
    void moveSubview(const std::shared_ptr<View>& view, std::size_t index);
    void resizeSubviews(Size oldSize);
    void resizeWithOldSuperviewSize(Size oldSize);
    static void notifyTintChanged(const std::shared_ptr<View>& view);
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
    std::string _identifier;
    std::optional<Color> _tintColor;
    unsigned _autoresizingMask = AutoresizingNone;
    bool _autoresizesSubviews = true;
    bool _needsUpdateConstraints = true;
    std::vector<std::shared_ptr<LayoutConstraint>> _constraints;
    std::vector<std::shared_ptr<GestureRecognizer>> _gestureRecognizers;
    std::weak_ptr<ViewController> _viewController;
    std::set<std::string, std::less<>> _setAttributes;
};

}  // namespace ui
