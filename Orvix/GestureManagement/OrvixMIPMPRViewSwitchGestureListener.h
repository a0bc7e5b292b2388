#pragma once
// A swipe on a MIP/MPR pane: to the right (direction 1) the layout controller tracks the next pane of its cycle,
// to the left (2) the previous one; other directions do nothing.
#include "Orvix/GestureManagement/OrvixGestureListener.h"

namespace orvix {

class OrvixMIPMPRViewSwitchGestureListener : public OrvixGestureListener {
public:
    static std::shared_ptr<OrvixMIPMPRViewSwitchGestureListener> create();

    void end(const std::shared_ptr<ui::GestureRecognizer>& recognizer) override;

private:
    OrvixMIPMPRViewSwitchGestureListener() = default;
};

}  // namespace orvix
