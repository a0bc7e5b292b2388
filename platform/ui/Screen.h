#pragma once
// A screen: its bounds in points and its scale (pixels per point). The main screen starts as a phone's portrait
// screen (375 x 667 points at scale 2); tests and the program set what they need. Safe on any thread.
#include <memory>
#include <mutex>

#include "base/Object.h"
#include "ui/Geometry.h"

namespace ui {

class Screen : public base::Object {
public:
    static std::shared_ptr<Screen> mainScreen();
    static std::shared_ptr<Screen> create(Rect bounds, double scale);

    Rect bounds() const;
    void setBounds(Rect bounds);
    double scale() const;
    void setScale(double scale);

private:
    Screen(Rect bounds, double scale) : _bounds(bounds), _scale(scale) {}

    mutable std::mutex _lock;
    Rect _bounds;
    double _scale;
};

}  // namespace ui
