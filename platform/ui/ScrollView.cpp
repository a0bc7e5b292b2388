/*
 * Scrolling moves the origin of the view's bounds. Drags, wheel steps and scrollRectToVisible
 * compute a target, pass it through clampedOffset and hand it to setContentOffset, which itself
 * doesn't clamp. That method changes the bounds, then places the indicators, calls the didScroll
 * hook and tells the delegate. The indicators are layers made by the first flash and placed again
 * on each offset change.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Clock.h"
#include "platform/ui/PropertyAnimation.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/ViewAnimation.h"

namespace ui {

namespace {
constexpr double kDragThreshold = 10;
// The indicators: their thickness, their distance from the edges and their shortest length.
constexpr double kIndicatorThickness = 3;
constexpr double kIndicatorInset = 3;
constexpr double kIndicatorMinimumLength = 36;

Color indicatorColor(ScrollViewIndicatorStyle style) {
    switch (style) {
        case ScrollViewIndicatorStyle::Black: return Color::white(0, 0.55);
        case ScrollViewIndicatorStyle::White: return Color::white(1, 0.8);
        case ScrollViewIndicatorStyle::Default: break;
    }
    // Seen on dark content and on light.
    return Color::white(0.5, 0.85);
}

// Where a bar of the indicator lies along its track: as long as the visible share of the content, as far along
// as the offset is between its ends.
std::pair<double, double> indicatorSpan(double track, double visible, double extent, double offset) {
    // A 480-point view of 1920 points of content with a 474-point track gets a bar of 474 * 480 /
    // 1920 = 118.5 points. The inner min keeps the lower limit from exceeding the upper one, which
    // std::clamp requires, when the track is shorter than 36.
    const double length = std::clamp(track * visible / extent, std::min(kIndicatorMinimumLength, track), track);
    const double travel = extent - visible;
    // In the same example an offset of 720 out of 1440 gives 0.5, so the bar starts at 0.5 * (474
    // - 118.5) = 177.75. Without travel it stays at the start.
    const double fraction = travel > 0 ? std::clamp(offset / travel, 0.0, 1.0) : 0.0;
    return {fraction * (track - length), length};
}
}  // namespace

std::shared_ptr<ScrollView> ScrollView::create(const Rect& frame) {
    auto view = std::shared_ptr<ScrollView>(new ScrollView);
    view->initScrollView(frame);
    return view;
}

void ScrollView::initScrollView(const Rect& frame) {
    initWithFrame(frame);
    setClipsToBounds(true);
}

void ScrollView::setContentSize(Size size) {
    _contentSize = size;
    // Shrinking the content can leave the offset past the new end: in a 480-point view at offset
    // 520, going from 1000 to 600 points pulls it back to 120.
    Point clamped = clampedOffset(contentOffset());
    if (clamped != contentOffset()) setContentOffset(clamped);
}

void ScrollView::setContentInset(EdgeInsets insets) {
    _contentInset = insets;
    // An offset that is still in range stays put: with a new top inset of 64, offset 0 remains 0
    // although -64 is now reachable.
    setContentOffset(clampedOffset(contentOffset()));
}

Point ScrollView::clampedOffset(Point p) const {
    Size b = bounds().size;
    double minX = -_contentInset.left, minY = -_contentInset.top;
    // For a height of 480, content of 1000 and insets of 20 above and 50 below, y runs from -20 to
    // 570. With content of 300 the upper end would be -130, so max raises it to -20 and only that
    // offset remains.
    double maxX = std::max(minX, _contentSize.width + _contentInset.right - b.width);
    double maxY = std::max(minY, _contentSize.height + _contentInset.bottom - b.height);
    return {std::clamp(p.x, minX, maxX), std::clamp(p.y, minY, maxY)};
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    Rect b = bounds();
    // Setting the current offset notifies nobody, so a delegate may set the same offset again from
    // its callback without recursing.
    if (offset == b.origin) return;
    // Captures locals by reference, so it must run before this method returns.
    auto apply = [&] { setBounds({offset, b.size}); };
    if (animated)
        ViewAnimation::animateWithDuration(0.3, apply);
    else
        apply();
    // These steps read the new offset, so they follow the bounds change. Subclasses react before
    // the delegate, which then sees their updated state.
    placeScrollIndicators();
    didScroll();
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

bool ScrollView::scrollsVertically() const {
    // The half point keeps rounding from counting as overflow: 480.4 points in a 480-point view
    // don't scroll for the indicators' purposes.
    return _contentSize.height + _contentInset.top + _contentInset.bottom > bounds().size.height + 0.5;
}

bool ScrollView::scrollsHorizontally() const {
    return _contentSize.width + _contentInset.left + _contentInset.right > bounds().size.width + 0.5;
}

void ScrollView::placeScrollIndicators() {
    if (!_verticalIndicator && !_horizontalIndicator) return;
    const Rect b = bounds();
    // Looks at the hidden flag, not the opacity, so an indicator that has faded out still reserves
    // its corner until a flash hides it.
    const bool both = _verticalIndicator && !_verticalIndicator->isHidden() && _horizontalIndicator &&
                      !_horizontalIndicator->isHidden();
    // Where both show, each leaves the other its corner.
    const double corner = both ? kIndicatorThickness + kIndicatorInset : 0;
    Transaction::begin();
    // Without this the frame and colour changes could animate, and the bars would trail behind the
    // content.
    Transaction::setDisableActions(true);
    if (_verticalIndicator) {
        // A height of 480 leaves 474 points, or 468 when both bars show; max keeps a tiny view
        // from giving a negative track.
        const double track = std::max(0.0, b.size.height - 2 * kIndicatorInset - corner);
        const auto [at, length] = indicatorSpan(track, b.size.height,
                                                _contentSize.height + _contentInset.top + _contentInset.bottom,
                                                b.origin.y + _contentInset.top);
        // The layer lies in the scrolled coordinates, so its position includes the bounds' origin;
        // that keeps the bar in place on the view while the content moves.
        _verticalIndicator->setFrame({b.maxX() - kIndicatorInset - kIndicatorThickness,
                                      b.minY() + kIndicatorInset + at, kIndicatorThickness, length});
        _verticalIndicator->setBackgroundColor(indicatorColor(_indicatorStyle));
    }
    if (_horizontalIndicator) {
        const double track = std::max(0.0, b.size.width - 2 * kIndicatorInset - corner);
        const auto [at, length] = indicatorSpan(track, b.size.width,
                                                _contentSize.width + _contentInset.left + _contentInset.right,
                                                b.origin.x + _contentInset.left);
        _horizontalIndicator->setFrame({b.minX() + kIndicatorInset + at,
                                        b.maxY() - kIndicatorInset - kIndicatorThickness, length, kIndicatorThickness});
        _horizontalIndicator->setBackgroundColor(indicatorColor(_indicatorStyle));
    }
    Transaction::commit();
}

void ScrollView::flashScrollIndicators() {
    // One start time for both axes, so the two bars fade together.
    const double now = base::monotonicNow();
    auto flash = [&](std::shared_ptr<Layer>& indicator, bool shows, const char* name) {
        if (!shows) {
            // An axis that no longer scrolls keeps its layer for a later flash.
            if (indicator) indicator->setHidden(true);
            return;
        }
        if (!indicator) {
            indicator = Layer::create();
            indicator->setName(name);
            indicator->setCornerRadius(kIndicatorThickness / 2);
        }
        indicator->setHidden(false);
        // Above the content, also above subviews added since the last flash.
        layer()->addSublayer(indicator);
        // Shown at full strength until the fade begins; the model value is where the fade ends.
        indicator->setOpacity(0);
        indicator->addAnimation(PropertyAnimation::create("opacity", 1.0, 0.0, now + kIndicatorFlashHold,
                                                          kIndicatorFadeDuration,
                                                          TimingFunction::forCurve(AnimationCurve::EaseIn)));
    };
    Transaction::begin();
    Transaction::setDisableActions(true);
    flash(_verticalIndicator, _showsVertical && scrollsVertically(), "verticalScrollIndicator");
    flash(_horizontalIndicator, _showsHorizontal && scrollsHorizontally(), "horizontalScrollIndicator");
    Transaction::commit();
    // Comes after both flashes because the corner space depends on the hidden flags of both
    // indicators.
    placeScrollIndicators();
}

void ScrollView::didAddSubview(const std::shared_ptr<View>& subview) {
    View::didAddSubview(subview);
    // The indicators stay over the content.
    for (const auto& indicator : {_verticalIndicator, _horizontalIndicator})
        if (indicator && indicator->superlayer().get() == layer().get()) layer()->addSublayer(indicator);
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    Rect b = bounds();
    Point o = b.origin;
    // At most one edge per axis is aligned, the top or left one first. With bounds from 100 to
    // 580, a rectangle from 560 to 620 gives 620 - 480 = 140. A rectangle already visible leaves
    // the offset unchanged.
    if (rect.minY() < b.minY()) o.y = rect.minY();
    else if (rect.maxY() > b.maxY()) o.y = rect.maxY() - b.height();
    if (rect.minX() < b.minX()) o.x = rect.minX();
    else if (rect.maxX() > b.maxX()) o.x = rect.maxX() - b.width();
    setContentOffset(clampedOffset(o), animated);
}

void ScrollView::didScroll() {}

bool ScrollView::scrollWheel(double steps) {
    if (!_scrollEnabled) return false;
    const Point offset = contentOffset();
    // Positive steps lower the offset: one step takes 100 to 60, and 30 to 0 when there is no top
    // inset.
    const Point moved = clampedOffset({offset.x, offset.y - steps * kWheelStep});
    // Content that fits, or stands at its end, leaves the turn to the scroll view around it (a text box in a form).
    if (moved == offset) return false;
    setContentOffset(moved);
    return true;
}

void ScrollView::touchesBegan(const TouchSet& touches, const Event&) {
    // Follows one touch at a time. The pointer is weak, so a touch that is destroyed without
    // ending doesn't block the next one.
    if (_touch.lock() || touches.empty()) return;
    auto touch = touches.front();
    _touch = touch;
    _tracking = true;
    _dragging = false;
    // Measured in the superview, because the view's own coordinates shift with each scroll and
    // would distort the distance.
    _startLocation = touch->locationInView(superview().get());
    _startOffset = contentOffset();
}

void ScrollView::touchesMoved(const TouchSet& touches, const Event&) {
    auto touch = _touch.lock();
    if (!touch || std::find(touches.begin(), touches.end(), touch) == touches.end()) return;
    Point p = touch->locationInView(superview().get());
    double dx = p.x - _startLocation.x, dy = p.y - _startLocation.y;
    if (!_dragging) {
        // The straight-line distance counts: 6 across and 8 down make 10 and start the drag.
        // Disabling scrolling later doesn't stop a drag already under way.
        if (!_scrollEnabled || std::hypot(dx, dy) < kDragThreshold) return;
        _dragging = true;
        if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
    }
    // Computed from the start, not added up per move. From offset 100, dragging down 150 stops at
    // 0, and moving back to 80 gives 20.
    setContentOffset(clampedOffset({_startOffset.x - dx, _startOffset.y - dy}));
}

void ScrollView::touchesEnded(const TouchSet& touches, const Event&) {
    auto touch = _touch.lock();
    if (!touch || std::find(touches.begin(), touches.end(), touch) == touches.end()) return;
    // The state is cleared before the delegate is called, so it sees the drag as over. A touch
    // that never became a drag ends without a call.
    _touch.reset();
    _tracking = false;
    if (_dragging) {
        _dragging = false;
        if (auto d = delegate()) d->scrollViewDidEndDragging(*this, false);
    }
}

// A cancelled drag keeps the offset it reached, and the delegate hears of its end as usual.
void ScrollView::touchesCancelled(const TouchSet& touches, const Event& event) { touchesEnded(touches, event); }

bool ScrollView::isKindOfClassNamed(std::string_view name) const {
    return name == "ScrollView" || View::isKindOfClassNamed(name);
}

}  // namespace ui
