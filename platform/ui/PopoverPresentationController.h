#pragma once
// How a controller presented with the popover style is shown: beside its anchor (a rectangle of a source view, or
// a bar button item's button), on the side one of the permitted arrow directions gives (arrowDirection tells which;
// the headless platform draws no arrow, it only keeps the arrow's length free), at its preferred content size
// (320 x 480 points when none), kept inside the window less a margin of kMargin points.
//
// Placement: an arrow pointing up puts the popover below the anchor, down above it, left to its right, right to
// its left. The permitted directions are tried in that order (up, down, left, right) and the first one with room
// for the whole popover is taken; when none has room, the one with the most room, the popover shrunk to fit.
// Along the other axis the popover is centred on the anchor and moved back inside the window.
//
// In a compact width a popover adapts to a full-screen presentation unless the delegate's adaptive style is
// "none" (ModalPresentationStyle::None), which keeps it a popover. While it is shown a transparent view behind it
// covers the rest of the window: a touch there dismisses the popover (when the delegate allows it) and the
// delegate is told after the dismissal; a dismissal by code tells the delegate nothing, as on the platform.
// Moving the source rectangle while it is shown places it again at once.
//
// Made by the presented controller (ViewController::popoverPresentationController) and owned by it; the source
// view, bar item and delegate are held weakly. Main thread only.
#include <memory>
#include <optional>

#include "platform/base/Object.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/TraitCollection.h"

namespace ui {

class BarButtonItem;
class PopoverPresentationController;
class View;
class ViewController;
class Window;
enum class ModalPresentationStyle : long;

enum PopoverArrowDirection : unsigned {
    PopoverArrowDirectionUp = 1u << 0,
    PopoverArrowDirectionDown = 1u << 1,
    PopoverArrowDirectionLeft = 1u << 2,
    PopoverArrowDirectionRight = 1u << 3,
    PopoverArrowDirectionAny = 0xFu,
    PopoverArrowDirectionUnknown = 0xFFFFFFFFu,
};

class PopoverPresentationControllerDelegate {
public:
    virtual ~PopoverPresentationControllerDelegate() = default;
    // The style in a compact width; the default adapts to full screen.
    virtual ModalPresentationStyle adaptivePresentationStyleForPresentationController(PopoverPresentationController& controller,
                                                                                     const TraitCollection& traits);
    virtual bool popoverPresentationControllerShouldDismissPopover(PopoverPresentationController&) { return true; }
    virtual void popoverPresentationControllerDidDismissPopover(PopoverPresentationController&) {}
};

class PopoverPresentationController : public base::Object {
public:
    static constexpr double kMargin = 10;
    static constexpr double kArrowLength = 13;

    std::shared_ptr<ViewController> presentedViewController() const { return _presented.lock(); }

    std::shared_ptr<View> sourceView() const { return _sourceView.lock(); }
    void setSourceView(std::weak_ptr<View> view);
    Rect sourceRect() const { return _sourceRect; }
    void setSourceRect(const Rect& rect);
    std::shared_ptr<BarButtonItem> barButtonItem() const { return _barButtonItem.lock(); }
    void setBarButtonItem(std::weak_ptr<BarButtonItem> item);
    unsigned permittedArrowDirections() const { return _permittedArrowDirections; }
    void setPermittedArrowDirections(unsigned directions) { _permittedArrowDirections = directions; }
    // The direction of the arrow where it is shown; unknown before and when shown without an anchor.
    PopoverArrowDirection arrowDirection() const { return _arrowDirection; }
    std::shared_ptr<PopoverPresentationControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<PopoverPresentationControllerDelegate> delegate) { _delegate = std::move(delegate); }

    // The style it is shown in within the environment: popover, or the delegate's adaptation in a compact width.
    ModalPresentationStyle adaptedStyle(const TraitCollection& traits);
    // The popover's frame in the window's coordinates (sets arrowDirection).
    Rect frameInWindow(const Window& window);
    // The anchor in the window's coordinates, or none (no source, or a source outside the window).
    std::optional<Rect> anchorInWindow(const Window& window) const;

    // For the presenting controller.
    void presentationWillBegin(const std::shared_ptr<Window>& window);
    void presentationDidEnd();
    // A touch outside the popover.
    void dismissalViewTouched();
    bool isShown() const { return _dismissalView != nullptr; }

private:
    friend class ViewController;
    PopoverPresentationController() = default;
    void placeAgain();

    std::weak_ptr<ViewController> _presented;
    std::weak_ptr<View> _sourceView;
    Rect _sourceRect;
    std::weak_ptr<BarButtonItem> _barButtonItem;
    unsigned _permittedArrowDirections = PopoverArrowDirectionAny;
    PopoverArrowDirection _arrowDirection = PopoverArrowDirectionUnknown;
    std::weak_ptr<PopoverPresentationControllerDelegate> _delegate;
    std::shared_ptr<View> _dismissalView;
};

}  // namespace ui
