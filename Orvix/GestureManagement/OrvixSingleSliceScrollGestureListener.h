#pragma once
// A one-finger tap: in the top fifth of the view one wheel notch up (delta +1), in the bottom fifth one down
// (delta -1), at the view's centre; nothing in between, nothing in the "3d 1x1" layout and nothing while the
// participant may not interact. Every tap, acted on or not, asks the imaging session's delegate to close the
// viewer's menu and the study browser.
#include "Orvix/GestureManagement/OrvixGestureListener.h"

namespace orvix {

class OrvixSingleSliceScrollGestureListener : public OrvixGestureListener {
public:
    static std::shared_ptr<OrvixSingleSliceScrollGestureListener> create();

    void end(const std::shared_ptr<ui::GestureRecognizer>& recognizer) override;

private:
    OrvixSingleSliceScrollGestureListener() = default;
};

}  // namespace orvix
