#pragma once
// The receiver of one named gesture's recogniser: processGesture is the action of every recogniser the gesture
// manager makes, and turns the recogniser's state into start, processChange, end and cancel calls, which
// subclasses override (each does nothing here).
//
// continuousGestureInProgress is true from a began state until that gesture ends or is cancelled. A change is
// dropped while the recogniser's number of touches lies outside its minimum and maximum (for the recognisers that
// have them: pan, tap-and-pan and the generic one).
//
// Main thread only (recogniser actions).
#include <memory>

#include "platform/base/Object.h"

namespace ui {
class GestureRecognizer;
}

namespace orvix {

class TOVGestureListener : public base::Object {
public:
    using Ref = std::shared_ptr<TOVGestureListener>;

    static Ref create();

    void processGesture(const std::shared_ptr<ui::GestureRecognizer>& recognizer);
    void processChangeInternal(const std::shared_ptr<ui::GestureRecognizer>& recognizer);

    virtual void start(const std::shared_ptr<ui::GestureRecognizer>& recognizer);
    virtual void processChange(const std::shared_ptr<ui::GestureRecognizer>& recognizer);
    virtual void end(const std::shared_ptr<ui::GestureRecognizer>& recognizer);
    virtual void cancel(const std::shared_ptr<ui::GestureRecognizer>& recognizer);

    bool continuousGestureInProgress() const { return _continuousGestureInProgress; }
    void setContinuousGestureInProgress(bool inProgress) { _continuousGestureInProgress = inProgress; }

protected:
    TOVGestureListener() = default;

private:
    bool _continuousGestureInProgress = false;
};

}  // namespace orvix
