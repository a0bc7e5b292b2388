#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Touch.h"
#include "platform/ui/ViewAnimation.h"

namespace ui {

namespace {
constexpr double kDragThreshold = 10;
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
    Point clamped = clampedOffset(contentOffset());
    if (clamped != contentOffset()) setContentOffset(clamped);
}

void ScrollView::setContentInset(EdgeInsets insets) {
    _contentInset = insets;
    setContentOffset(clampedOffset(contentOffset()));
}

Point ScrollView::clampedOffset(Point p) const {
    Size b = bounds().size;
    double minX = -_contentInset.left, minY = -_contentInset.top;
    double maxX = std::max(minX, _contentSize.width + _contentInset.right - b.width);
    double maxY = std::max(minY, _contentSize.height + _contentInset.bottom - b.height);
    return {std::clamp(p.x, minX, maxX), std::clamp(p.y, minY, maxY)};
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    Rect b = bounds();
    if (offset == b.origin) return;
    auto apply = [&] { setBounds({offset, b.size}); };
    if (animated)
        ViewAnimation::animateWithDuration(0.3, apply);
    else
        apply();
    didScroll();
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    Rect b = bounds();
    Point o = b.origin;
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
    const Point moved = clampedOffset({offset.x, offset.y - steps * kWheelStep});
    // Content that fits, or stands at its end, leaves the turn to the scroll view around it (a text box in a form).
    if (moved == offset) return false;
    setContentOffset(moved);
    return true;
}

void ScrollView::touchesBegan(const TouchSet& touches, const Event&) {
    if (_touch.lock() || touches.empty()) return;
    auto touch = touches.front();
    _touch = touch;
    _tracking = true;
    _dragging = false;
    _startLocation = touch->locationInView(superview().get());
    _startOffset = contentOffset();
}

void ScrollView::touchesMoved(const TouchSet& touches, const Event&) {
    auto touch = _touch.lock();
    if (!touch || std::find(touches.begin(), touches.end(), touch) == touches.end()) return;
    Point p = touch->locationInView(superview().get());
    double dx = p.x - _startLocation.x, dy = p.y - _startLocation.y;
    if (!_dragging) {
        if (!_scrollEnabled || std::hypot(dx, dy) < kDragThreshold) return;
        _dragging = true;
        if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
    }
    setContentOffset(clampedOffset({_startOffset.x - dx, _startOffset.y - dy}));
}

void ScrollView::touchesEnded(const TouchSet& touches, const Event&) {
    auto touch = _touch.lock();
    if (!touch || std::find(touches.begin(), touches.end(), touch) == touches.end()) return;
    _touch.reset();
    _tracking = false;
    if (_dragging) {
        _dragging = false;
        if (auto d = delegate()) d->scrollViewDidEndDragging(*this, false);
    }
}

void ScrollView::touchesCancelled(const TouchSet& touches, const Event& event) { touchesEnded(touches, event); }

bool ScrollView::isKindOfClassNamed(std::string_view name) const {
    return name == "ScrollView" || View::isKindOfClassNamed(name);
}

}  // namespace ui
