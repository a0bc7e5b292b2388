#pragma once
// What a workflow controller asks of the controller that shows its screens (the app controller): to replace the
// screen presented now by another, and, as every presented screen's delegate, to dismiss one and perhaps take
// workflow actions. Main thread only.
#include <memory>

#include "TovUIElements/TovPresentedViewControllerDelegate.h"

namespace ui {
class ViewController;
}

class OrvixWorkflowControllerDelegate : public TovPresentedViewControllerDelegate {
public:
    // Dismisses whatever is presented now, then presents the screen.
    virtual void dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>& controller) = 0;
};
