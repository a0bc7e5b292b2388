#pragma once
// A one-finger drag as a remote mouse drag with one button held: start enters, hovers and presses the button at
// the recogniser's location, each change moves there, end releases at the last location and leaves at (0, 0).
// A cancel ends a gesture in progress and does nothing otherwise. The window-level (button 2), slice-scroll
// (button 1) and rotate (button 1) listeners are this with their button.
#include <cstdint>

#include "Orvix/GestureManagement/OrvixGestureListener.h"

namespace orvix {

class OrvixDragGestureListener : public OrvixGestureListener {
public:
    void start(const std::shared_ptr<ui::GestureRecognizer>& recognizer) override;
    void processChange(const std::shared_ptr<ui::GestureRecognizer>& recognizer) override;
    void end(const std::shared_ptr<ui::GestureRecognizer>& recognizer) override;
    void cancel(const std::shared_ptr<ui::GestureRecognizer>& recognizer) override;

    std::int64_t button() const { return _button; }

protected:
    explicit OrvixDragGestureListener(std::int64_t button) : _button(button) {}
    virtual ui::Point lastLocation() const = 0;
    virtual void setLastLocation(ui::Point location) = 0;

private:
    std::int64_t _button;
};

class OrvixWindowLevelGestureListener : public OrvixDragGestureListener {
public:
    static std::shared_ptr<OrvixWindowLevelGestureListener> create();
    ui::Point lastWindowLevelLocation() const { return _lastWindowLevelLocation; }

protected:
    ui::Point lastLocation() const override { return _lastWindowLevelLocation; }
    void setLastLocation(ui::Point location) override { _lastWindowLevelLocation = location; }

private:
    OrvixWindowLevelGestureListener() : OrvixDragGestureListener(2) {}
    ui::Point _lastWindowLevelLocation;
};

class OrvixSliceScrollGestureListener : public OrvixDragGestureListener {
public:
    static std::shared_ptr<OrvixSliceScrollGestureListener> create();
    ui::Point lastSliceScrollLocation() const { return _lastSliceScrollLocation; }

protected:
    ui::Point lastLocation() const override { return _lastSliceScrollLocation; }
    void setLastLocation(ui::Point location) override { _lastSliceScrollLocation = location; }

private:
    OrvixSliceScrollGestureListener() : OrvixDragGestureListener(1) {}
    ui::Point _lastSliceScrollLocation;
};

class OrvixRotateGestureListener : public OrvixDragGestureListener {
public:
    static std::shared_ptr<OrvixRotateGestureListener> create();
    ui::Point lastRotateLocation() const { return _lastRotateLocation; }

protected:
    ui::Point lastLocation() const override { return _lastRotateLocation; }
    void setLastLocation(ui::Point location) override { _lastRotateLocation = location; }

private:
    OrvixRotateGestureListener() : OrvixDragGestureListener(1) {}
    ui::Point _lastRotateLocation;
};

}  // namespace orvix
