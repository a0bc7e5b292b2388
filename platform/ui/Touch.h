#pragma once
// One finger on the screen, from touching down to lifting (or cancellation). Its location is kept in the
// coordinates of the root view it was delivered in (the window); locationInView converts it.
//
// Touches are made and moved by an event source (the touch simulator in tests); views and recognisers read them.
#include <memory>

#include "platform/base/Object.h"
#include "platform/graphics/Geometry.h"

namespace ui {

class View;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class Touch : public base::Object {
public:
    static std::shared_ptr<Touch> create(std::shared_ptr<View> root, Point location, double timestamp);

    TouchPhase phase() const { return _phase; }
    double timestamp() const { return _timestamp; }
    int tapCount() const { return _tapCount; }
    // The view the touch was hit-tested to when it began; nullptr when it hit nothing.
    std::shared_ptr<View> view() const { return _view.lock(); }
    // The root view the touch belongs to.
    std::shared_ptr<View> window() const { return _root.lock(); }
    // In the view's coordinates; nullptr gives the root view's.
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;

    // For event sources.
    void setPhase(TouchPhase phase) { _phase = phase; }
    void setView(std::weak_ptr<View> view) { _view = std::move(view); }
    void setTapCount(int count) { _tapCount = count; }
    void moveTo(Point location, double timestamp);
    void setTimestamp(double timestamp) { _timestamp = timestamp; }

private:
    Touch() = default;
    Point convert(Point rootLocation, const View* view) const;

    TouchPhase _phase = TouchPhase::Began;
    double _timestamp = 0;
    int _tapCount = 1;
    std::weak_ptr<View> _view;
    std::weak_ptr<View> _root;
    Point _location;
    Point _previousLocation;
};

}  // namespace ui
