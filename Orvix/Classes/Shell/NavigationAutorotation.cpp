/*
 * Lets the application delegate decide whether navigation controllers autorotate, with yes as the
 * answer without a delegate, once installOrvixAutorotation has set the rule.
 */
#include "Shell/NavigationAutorotation.h"

#include "Services/AppServices.h"
#include "ui/NavigationController.h"

bool shouldAutorotate(const ui::NavigationController&) {
    auto delegate = AppServices::applicationDelegate();
    return delegate ? delegate->shouldAutorotate() : true;
}

void installOrvixAutorotation() {
    ui::NavigationController::setAutorotationRule(
        [](const ui::NavigationController& controller) { return shouldAutorotate(controller); });
}
