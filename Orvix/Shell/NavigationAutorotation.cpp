/*
 * Installs one static rule that ignores which controller asks: the application delegate decides,
 * and without a delegate the interface may turn.
 */
#include "Orvix/Shell/NavigationAutorotation.h"

#include "Orvix/Services/AppServices.h"
#include "platform/ui/NavigationController.h"

namespace orvix {

bool shouldAutorotate(const ui::NavigationController&) {
    auto delegate = AppServices::applicationDelegate();
    return delegate ? delegate->shouldAutorotate() : true;
}

void installOrvixAutorotation() {
    ui::NavigationController::setAutorotationRule(
        [](const ui::NavigationController& controller) { return shouldAutorotate(controller); });
}

}  // namespace orvix
