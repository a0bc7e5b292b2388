#pragma once
// What a workflow controller asks of the controller that shows its screens (the app controller): to replace the
// screen presented now by another, and, as every presented screen's delegate, to dismiss one and perhaps take
// workflow actions; and, for the app workflow controller, what it observes on the delegate's behalf (the current
// session controller's "authenticationStatus" and "compatibilityStatus"); and, for the viewer, closing the menu and the
// study browser and whether they are shown. Main thread only.
#include <memory>
#include <string>

#include "Orvix/TovUIElements/TovPresentedViewControllerDelegate.h"

namespace base {
class Object;
}
namespace ui {
class ViewController;
}

namespace orvix {

class OrvixWorkflowControllerDelegate : public TovPresentedViewControllerDelegate {
public:
    // Dismisses whatever is presented now, then presents the screen.
    virtual void dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>& controller) = 0;
    // A new value of an observed key path of the object (a delegate that observes nothing ignores it).
    virtual void observeValueForKeyPath(const std::string& /*keyPath*/, base::Object& /*object*/) {}
    // The viewer's request to close the image-viewer menu and the study browser (a delegate without them ignores it).
    virtual void closeImageViewerMenuAndStudyBrowser() {}
    // Whether the image-viewer menu or the study browser is shown now (both lie over the viewer's own screens).
    virtual bool imageViewerMenuOrStudyBrowserIsShown() { return false; }
};

}  // namespace orvix
