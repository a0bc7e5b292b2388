#pragma once
// Delivers simulated touches to a tree of views the way the screen would: a new touch is hit-tested in the root
// view, belongs to the view it hit for its whole life, and every step (down, move, up, cancel) is one event that
// carries all touches that are down, in their phases. A view whose multiple-touch flag is off gets only the
// first of several touches; later touches that hit it are dropped for their whole life.
//
// Events go through the application object's sendEvent (so an application subclass sees every touch), which
// hands them to the window. Typing goes to the first responder of the root's window when it takes text
// (KeyInput); without one, typing does nothing and answers false.
//
// Timestamps are the installed clock's monotonic seconds (tests move a virtual clock between steps).
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Responder.h"

namespace ui {

class KeyInput;
class Touch;
class View;

class TouchSimulator {
public:
    explicit TouchSimulator(std::shared_ptr<View> root);

    // Points are in the root view's coordinates. tapCount: the touches' tap count from the moment they begin (a
    // double click's second press is 2).
    std::shared_ptr<Touch> touchDown(Point point, int tapCount = 1);
    TouchSet touchesDown(const std::vector<Point>& points, int tapCount = 1);
    void touchMove(const std::shared_ptr<Touch>& touch, Point point);
    void touchesMove(const std::vector<std::pair<std::shared_ptr<Touch>, Point>>& moves);
    void touchUp(const std::shared_ptr<Touch>& touch);
    void touchesUp(const TouchSet& touches);
    void cancelAll();
    // Down and up at one point.
    void tap(Point point, int tapCount = 1);
    // A straight drag from one point to another in the given number of moves.
    void drag(Point from, Point to, int moves = 4);
    // A tap at the centre of a view below the root (nothing when it is not below it).
    void tapView(const std::shared_ptr<View>& view);
    // A drag from the centre of a view by an offset.
    void dragView(const std::shared_ptr<View>& view, Point offset, int moves = 4);

    // Keyboard input into the first responder: text (a line feed is the return key), return, delete.
    bool typeText(std::string_view text);
    bool pressReturn() { return typeText("\n"); }
    bool deleteBackward(int count = 1);

    // The timestamp of the last event sent.
    double timestamp() const { return _timestamp; }
    // Touches that are down (delivered or dropped).
    std::size_t activeTouchCount() const { return _active.size(); }

private:
    struct Active {
        std::shared_ptr<Touch> touch;
        bool delivered;
    };
    void send();
    void finish();
    Active* find(const std::shared_ptr<Touch>& touch);
    KeyInput* keyInput() const;

    std::shared_ptr<View> _root;
    std::vector<Active> _active;
    double _timestamp = 0;
};

}  // namespace ui
