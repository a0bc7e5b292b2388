#pragma once
// The window's root screen. When it first appears it presents the app controller's main navigation controller
// (without animation) and then, when it is flagged to (a launch without a URL), asks the app controller for the
// start-up screen, once: the flag is cleared as it is used, and a launch URL clears it before. Main thread only;
// the app controller is held weakly.
#include <memory>

#include "Orvix/Shell/OrvixAppController.h"
#include "platform/ui/ViewController.h"

namespace orvix {

class OrvixRootViewController : public ui::ViewController {
public:
    using Ref = std::shared_ptr<OrvixRootViewController>;
    // initWithOrvixAppController:
    static Ref create(std::weak_ptr<OrvixAppController> orvixAppController);

    OrvixAppController::Ref orvixAppController() const { return _orvixAppController.lock(); }
    void setOrvixAppController(std::weak_ptr<OrvixAppController> controller) { _orvixAppController = std::move(controller); }
    bool shouldStartAppWithStartupScreen() const { return _shouldStartAppWithStartupScreen; }
    void setShouldStartAppWithStartupScreen(bool flag) { _shouldStartAppWithStartupScreen = flag; }

    void viewDidAppear(bool animated) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixRootViewController() = default;

    std::weak_ptr<OrvixAppController> _orvixAppController;
    bool _shouldStartAppWithStartupScreen = false;
};

}  // namespace orvix
