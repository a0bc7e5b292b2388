/*
 * Works out where a popover goes and runs the transparent cover that closes it. The presenting
 * side calls presentationWillBegin to put up the cover, takes the frame from frameInWindow, and
 * calls presentationDidEnd to remove the cover. The cover's existence is also the shown state:
 * isShown tests it, and changes of anchor and touches outside do nothing without it. frameInWindow
 * asks anchorInWindow for the rectangle to point at and records the arrow direction it settles on,
 * so arrowDirection is only as fresh as the last placement.
 */
#include "platform/ui/PopoverPresentationController.h"

#include <algorithm>
#include <functional>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BarItemButton.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

constexpr Size kDefaultPopoverSize{320, 480};

// The transparent cover behind a popover: a touch on it dismisses the popover.
class PopoverDismissalView : public View {
public:
    static std::shared_ptr<PopoverDismissalView> create(std::weak_ptr<PopoverPresentationController> owner) {
        auto view = std::shared_ptr<PopoverDismissalView>(new PopoverDismissalView);
        view->initWithFrame({});
        // Held weakly because the controller owns this view; a strong reference back would keep
        // both alive.
        view->_owner = std::move(owner);
        return view;
    }
    void touchesBegan(const TouchSet&, const Event&) override {
        if (auto owner = _owner.lock()) owner->dismissalViewTouched();
    }
    // The empty overrides keep the rest of a touch out of View's own handling.
    void touchesMoved(const TouchSet&, const Event&) override {}
    void touchesEnded(const TouchSet&, const Event&) override {}
    void touchesCancelled(const TouchSet&, const Event&) override {}
    // Returning true stops PointerTouches::wheel here, before it goes on to the superviews.
    bool scrollWheel(double) override { return true; }

private:
    PopoverDismissalView() = default;
    std::weak_ptr<PopoverPresentationController> _owner;
};

// Depth-first search for the button made for this very item, compared by address; the first match
// wins and nullptr means none. The starting view must not be null.
std::shared_ptr<View> buttonOfItem(const std::shared_ptr<View>& view, const BarButtonItem* item) {
    if (auto button = std::dynamic_pointer_cast<BarItemButton>(view); button && button->item().get() == item)
        return button;
    for (const auto& child : view->subviews())
        if (auto found = buttonOfItem(child, item)) return found;
    return nullptr;
}

}  // namespace

ModalPresentationStyle PopoverPresentationControllerDelegate::adaptivePresentationStyleForPresentationController(
    PopoverPresentationController&, const TraitCollection&) {
    return ModalPresentationStyle::FullScreen;
}

void PopoverPresentationController::setSourceView(std::weak_ptr<View> view) {
    _sourceView = std::move(view);
    placeAgain();
}

void PopoverPresentationController::setSourceRect(const Rect& rect) {
    _sourceRect = rect;
    placeAgain();
}

void PopoverPresentationController::setBarButtonItem(std::weak_ptr<BarButtonItem> item) {
    _barButtonItem = std::move(item);
    placeAgain();
}

// Shared by the anchor setters: before the popover is shown they only store the value. Changing
// the permitted directions does not come through here, so that takes effect at the next placement.
void PopoverPresentationController::placeAgain() {
    if (!isShown()) return;
    if (auto presented = presentedViewController()) presented->adaptPresentation();
}

ModalPresentationStyle PopoverPresentationController::adaptedStyle(const TraitCollection& traits) {
    // In a regular width the delegate is not asked at all.
    if (traits.horizontalSizeClass == UserInterfaceSizeClass::Regular) return ModalPresentationStyle::Popover;
    ModalPresentationStyle style = ModalPresentationStyle::FullScreen;
    if (auto d = delegate()) style = d->adaptivePresentationStyleForPresentationController(*this, traits);
    return style == ModalPresentationStyle::None ? ModalPresentationStyle::Popover : style;
}

std::optional<Rect> PopoverPresentationController::anchorInWindow(const Window& window) const {
    // A live bar button item wins over the source view. When its button is not in this window the
    // result is no anchor, without falling back to the source view.
    if (auto item = barButtonItem()) {
        std::shared_ptr<View> view = item->customView();
        if (!view) {
            for (const auto& child : window.subviews())
                if ((view = buttonOfItem(child, item.get()))) break;
        }
        if (view && view->window().get() == &window) return view->convertRectToView(view->bounds(), nullptr);
        return std::nullopt;
    }
    auto source = sourceView();
    if (!source || source->window().get() != &window) return std::nullopt;
    return source->convertRectToView(_sourceRect, nullptr);
}

Rect PopoverPresentationController::frameInWindow(const Window& window) {
    const Rect area = window.bounds().insetBy(kMargin, kMargin);
    Size size = kDefaultPopoverSize;
    if (auto presented = presentedViewController()) {
        Size preferred = presented->preferredContentSize();
        // Both sides must be positive; a preferred size of 400 x 0 is ignored as a whole.
        if (preferred.width > 0 && preferred.height > 0) size = preferred;
    }
    // Capping the size to the area also keeps the upper bounds of the clamps below from dropping
    // under their lower bounds, which std::clamp requires.
    size = {std::min(size.width, area.width()), std::min(size.height, area.height())};
    auto anchor = anchorInWindow(window);
    if (!anchor) {
        _arrowDirection = PopoverArrowDirectionUnknown;
        return {area.midX() - size.width / 2, area.midY() - size.height / 2, size.width, size.height};
    }
    const Rect a = *anchor;
    // Room on each side of the anchor for the popover and its arrow.
    auto room = [&](PopoverArrowDirection direction) {
        switch (direction) {
            case PopoverArrowDirectionUp: return area.maxY() - a.maxY() - kArrowLength;
            case PopoverArrowDirectionDown: return a.minY() - area.minY() - kArrowLength;
            case PopoverArrowDirectionLeft: return area.maxX() - a.maxX() - kArrowLength;
            case PopoverArrowDirectionRight: return a.minX() - area.minX() - kArrowLength;
            default: return 0.0;
        }
    };
    auto needed = [&](PopoverArrowDirection direction) {
        return direction == PopoverArrowDirectionUp || direction == PopoverArrowDirectionDown ? size.height : size.width;
    };
    const PopoverArrowDirection order[] = {PopoverArrowDirectionUp, PopoverArrowDirectionDown, PopoverArrowDirectionLeft,
                                           PopoverArrowDirectionRight};
    // The mask drops stray bits, and an empty set is read as any direction, so at least one
    // candidate is left and *chosen below has a value.
    unsigned permitted = _permittedArrowDirections & PopoverArrowDirectionAny;
    if (!permitted) permitted = PopoverArrowDirectionAny;
    std::optional<PopoverArrowDirection> chosen;
    // In a 1024 x 768 window the area runs from (10, 10) to (1014, 758). For a 320 x 480 popover
    // and an anchor from (100, 20) to (144, 64), up has 758 - 64 - 13 = 681 points and is taken.
    // The top is at 64 + 13 = 77, and the centred x of -38 moves to 10.
    for (auto direction : order)
        if ((permitted & direction) && room(direction) >= needed(direction)) {
            chosen = direction;
            break;
        }
    if (!chosen) {
        // The strict comparison lets the earlier direction win a tie. With only up and down
        // permitted, 300 points below and 200 above, the 480-point popover goes below at a height
        // of 300.
        for (auto direction : order)
            if ((permitted & direction) && (!chosen || room(direction) > room(*chosen))) chosen = direction;
    }
    _arrowDirection = *chosen;
    // An anchor reaching past the area can leave negative room; the popover then shrinks to
    // nothing instead of getting a negative size.
    double space = std::max(0.0, room(*chosen));
    Rect frame;
    switch (*chosen) {
        case PopoverArrowDirectionUp:
        case PopoverArrowDirectionDown: {
            double height = std::min(size.height, space);
            // Above the anchor the shrunk height is subtracted, so the bottom edge keeps the
            // arrow's length from the anchor.
            double y = *chosen == PopoverArrowDirectionUp ? a.maxY() + kArrowLength : a.minY() - kArrowLength - height;
            double x = std::clamp(a.midX() - size.width / 2, area.minX(), area.maxX() - size.width);
            frame = {x, y, size.width, height};
            break;
        }
        default: {
            double width = std::min(size.width, space);
            double x = *chosen == PopoverArrowDirectionLeft ? a.maxX() + kArrowLength : a.minX() - kArrowLength - width;
            double y = std::clamp(a.midY() - size.height / 2, area.minY(), area.maxY() - size.height);
            frame = {x, y, width, size.height};
            break;
        }
    }
    return frame;
}

// Each call needs its presentationDidEnd before the next, since only the latest cover is
// remembered. The cover fills the window, so the popover's own view has to lie above it to get
// touches. A null window leaves the popover not shown.
void PopoverPresentationController::presentationWillBegin(const std::shared_ptr<Window>& window) {
    if (!window) return;
    auto self = std::static_pointer_cast<PopoverPresentationController>(shared_from_this());
    _dismissalView = PopoverDismissalView::create(self);
    _dismissalView->setFrame(window->bounds());
    _dismissalView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    window->addSubview(_dismissalView);
}

void PopoverPresentationController::presentationDidEnd() {
    // The member is emptied before the view is removed, so isShown is already false if the removal
    // calls back.
    if (auto view = std::exchange(_dismissalView, nullptr)) view->removeFromSuperview();
    _arrowDirection = PopoverArrowDirectionUnknown;
}

void PopoverPresentationController::dismissalViewTouched() {
    auto presented = presentedViewController();
    if (!presented || !isShown()) return;
    // The presented controller owns this object, and dismissing it may drop the last other
    // reference while this method still runs.
    auto keep = shared_from_this();
    // Taken once and held, so the delegate that was asked is the one told, even if the dismissal
    // replaces or releases it.
    auto d = delegate();
    if (d && !d->popoverPresentationControllerShouldDismissPopover(*this)) return;
    presented->dismissViewControllerAnimated(true);
    if (d) d->popoverPresentationControllerDidDismissPopover(*this);
}

}  // namespace ui
