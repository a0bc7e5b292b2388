#pragma once
// A view whose content, larger than its bounds, scrolls: the content offset is the bounds' origin, kept between
// -inset and content size + inset - bounds size (0 when the content fits). A drag that starts on the scroll view
// or on content that passes its touches up (not on a control) moves the content once it has gone 10 points,
// while scrolling is enabled; the headless platform does not decelerate or bounce. The delegate (weak) hears of
// every offset change and of the drags.
//
// Main thread only.
#include <memory>

#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/View.h"

namespace ui {

class Touch;

enum class ScrollViewIndicatorStyle : long { Default = 0, Black = 1, White = 2 };

class ScrollView : public View {
public:
    static std::shared_ptr<ScrollView> create(const Rect& frame = {});

    Size contentSize() const { return _contentSize; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    EdgeInsets contentInset() const { return _contentInset; }
    void setContentInset(EdgeInsets insets);
    // Makes the rectangle (content coordinates) visible with the least scrolling.
    void scrollRectToVisible(const Rect& rect, bool animated);

    bool isScrollEnabled() const { return _scrollEnabled; }
    void setScrollEnabled(bool enabled) { _scrollEnabled = enabled; }
    bool bounces() const { return _bounces; }
    void setBounces(bool bounces) { _bounces = bounces; }
    bool showsVerticalScrollIndicator() const { return _showsVertical; }
    void setShowsVerticalScrollIndicator(bool shows) { _showsVertical = shows; }
    bool showsHorizontalScrollIndicator() const { return _showsHorizontal; }
    void setShowsHorizontalScrollIndicator(bool shows) { _showsHorizontal = shows; }
    ScrollViewIndicatorStyle indicatorStyle() const { return _indicatorStyle; }
    void setIndicatorStyle(ScrollViewIndicatorStyle style) { _indicatorStyle = style; }
    bool isDragging() const { return _dragging; }
    bool isTracking() const { return _tracking; }

    std::shared_ptr<ScrollViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { _delegate = std::move(delegate); }

    // Points the content moves for one step of a desktop's wheel.
    static constexpr double kWheelStep = 40;
    // Scrolls the content (wheel away from the user: towards its top) while scrolling is enabled; false, leaving the
    // turn to the views around, when the content cannot move that way.
    bool scrollWheel(double steps) override;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    ScrollView() = default;
    void initScrollView(const Rect& frame);
    Point clampedOffset(Point offset) const;
    // Called after the offset changed (subclasses lay out what became visible).
    virtual void didScroll();
    // A touch the scroll view tracks (nullptr when none); subclasses read where it started.
    std::shared_ptr<Touch> trackedTouch() const { return _touch.lock(); }

private:
    Size _contentSize;
    EdgeInsets _contentInset;
    bool _scrollEnabled = true;
    bool _bounces = true;
    bool _showsVertical = true;
    bool _showsHorizontal = true;
    ScrollViewIndicatorStyle _indicatorStyle = ScrollViewIndicatorStyle::Default;
    bool _dragging = false;
    bool _tracking = false;
    std::weak_ptr<Touch> _touch;
    Point _startLocation;
    Point _startOffset;
    std::weak_ptr<ScrollViewDelegate> _delegate;
};

}  // namespace ui
