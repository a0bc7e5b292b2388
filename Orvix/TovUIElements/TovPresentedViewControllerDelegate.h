#pragma once
// What a presented screen reports to the workflow controller that presented it: it asks to be dismissed
// (required), and may hand over workflow actions (optional: respondsToPerformAction tells whether the delegate
// takes them).
#include "platform/base/Value.h"

namespace ui {
class ViewController;
}

namespace orvix {

class TovPresentedViewControllerDelegate {
public:
    virtual ~TovPresentedViewControllerDelegate() = default;
    virtual void dismissPresentedViewController(ui::ViewController& controller) = 0;
    virtual bool respondsToPerformAction() const { return false; }
    virtual void performAction(const base::Dictionary& action);
};

}  // namespace orvix
