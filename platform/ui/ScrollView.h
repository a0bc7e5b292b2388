#pragma once
// A view whose content, larger than its bounds, scrolls: the content offset is the bounds' origin, kept between
// -inset and content size + inset - bounds size (0 when the content fits). A drag that starts on the scroll view
// or on content that passes its touches up (not on a control) moves the content once it has gone 10 points,
// while scrolling is enabled; the headless platform does not decelerate or bounce. The delegate (weak) hears of
// every offset change and of the drags.
//
// The scroll indicators show only when flashed (flashScrollIndicators): a bar along the right edge for content
// taller than the view, one along the bottom for content wider, each as long as the view's share of the content
// and where the offset lies in it. They stay at full strength for kIndicatorFlashHold seconds of the installed
// clock and then fade out over kIndicatorFadeDuration (a layer animation, so a display redraws them as they fade
// and tests step them with a virtual clock); they move with the content while they show. They are layers over
// the content, never subviews, so they take no touches and no part in the view tree.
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
    // Shows the indicators of the axes that scroll (and whose indicator is on), then fades them out; nothing where
    // the content fits.
    void flashScrollIndicators();
    static constexpr double kIndicatorFlashHold = 1.0;
    static constexpr double kIndicatorFadeDuration = 0.5;
    // The indicator layers, once a flash has made them (their presentation's opacity says whether they show).
    const std::shared_ptr<Layer>& verticalScrollIndicator() const { return _verticalIndicator; }
    const std::shared_ptr<Layer>& horizontalScrollIndicator() const { return _horizontalIndicator; }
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
    void didAddSubview(const std::shared_ptr<View>& subview) override;

protected:
    ScrollView() = default;
    void initScrollView(const Rect& frame);
    Point clampedOffset(Point offset) const;
    // Called after the offset changed (subclasses lay out what became visible).
    virtual void didScroll();
    // A touch the scroll view tracks (nullptr when none); subclasses read where it started.
    std::shared_ptr<Touch> trackedTouch() const { return _touch.lock(); }

private:
    // Puts the indicators where the offset lies now, over the content.
    void placeScrollIndicators();
    bool scrollsVertically() const;
    bool scrollsHorizontally() const;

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
    std::shared_ptr<Layer> _verticalIndicator;
    std::shared_ptr<Layer> _horizontalIndicator;
};

}  // namespace ui
