#pragma once
// A swipe over a view: to the left (direction 2) the next image stack, to the right (1) the previous one, through
// the imaging session's moveToNextImageStack with the view's identifier. Only while the participant may interact
// (collaborationCanInteract): the stack of a shared view is not the viewer's to change without the right.
#include "Orvix/GestureManagement/OrvixGestureListener.h"

namespace orvix {

class OrvixImageStackNavigationGestureListener : public OrvixGestureListener {
public:
    static std::shared_ptr<OrvixImageStackNavigationGestureListener> create();

    void end(const std::shared_ptr<ui::GestureRecognizer>& recognizer) override;

private:
    OrvixImageStackNavigationGestureListener() = default;
};

}  // namespace orvix
