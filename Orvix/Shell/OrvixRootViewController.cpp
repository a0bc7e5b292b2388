/*
 * Ties the appearance of the root screen to the presentation of the main navigation controller,
 * whose completion uses up the start-up flag. Both steps reach the app controller through the weak
 * reference, so once it has gone neither does anything.
 */
#include "Orvix/Shell/OrvixRootViewController.h"

#include "platform/ui/NavigationController.h"

namespace orvix {

using namespace zentile;

OrvixRootViewController::Ref OrvixRootViewController::create(std::weak_ptr<OrvixAppController> orvixAppController) {
    auto controller = Ref(new OrvixRootViewController);
    controller->_orvixAppController = std::move(orvixAppController);
    controller->_shouldStartAppWithStartupScreen = false;
    return controller;
}

void OrvixRootViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    auto appController = _orvixAppController.lock();
    // The main navigation controller stays presented for the process's life; a later appearance finds it there.
    if (!appController || presentedViewController()) return;
    // The completion holds the root weakly, so it does not keep the screen alive, and it reads the
    // flag when it runs, so a flag cleared in the meantime still counts.
    std::weak_ptr<OrvixRootViewController> weak = std::static_pointer_cast<OrvixRootViewController>(self());
    presentViewController(appController->orvixMainNavigationController(), false, [weak] {
        auto root = weak.lock();
        if (!root || !root->_shouldStartAppWithStartupScreen) return;
        root->_shouldStartAppWithStartupScreen = false;
        if (auto controller = root->_orvixAppController.lock()) controller->showStartupScreen();
    });
}

bool OrvixRootViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixRootViewController" || ui::ViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
