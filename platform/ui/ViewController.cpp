#include "ui/ViewController.h"

#include <spdlog/spdlog.h>

#include "base/RunLoop.h"
#include "ui/Device.h"

namespace ui {

namespace {
void completeLater(std::function<void()> completion) {
    if (completion) base::RunLoop::main().post(std::move(completion));
}
}  // namespace

std::shared_ptr<ViewController> ViewController::create() {
    return std::shared_ptr<ViewController>(new ViewController);
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    if (!controller || controller.get() == this) return;
    if (_presentedViewController) {
        spdlog::warn("Attempt to present {} on {} which is already presenting {}", controller->description(),
                     description(), _presentedViewController->description());
        return;
    }
    if (controller->presentingViewController()) {
        spdlog::warn("Attempt to present {} which is already presented", controller->description());
        return;
    }
    _presentedViewController = controller;
    controller->_presentingViewController = std::static_pointer_cast<ViewController>(shared_from_this());
    controller->viewDidAppear(animated);
    completeLater(std::move(completion));
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    if (!_presentedViewController) {
        if (auto presenter = presentingViewController()) {
            presenter->dismissViewControllerAnimated(animated, std::move(completion));
            return;
        }
        completeLater(std::move(completion));
        return;
    }
    // Keep the chain alive while it is taken apart, top first.
    auto dismissed = std::move(_presentedViewController);
    _presentedViewController.reset();
    if (dismissed->_presentedViewController) dismissed->dismissViewControllerAnimated(animated);
    dismissed->_presentingViewController.reset();
    dismissed->viewDidDisappear(animated);
    completeLater(std::move(completion));
}

unsigned long ViewController::supportedInterfaceOrientations() const {
    return Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Pad
               ? InterfaceOrientationMaskAll
               : InterfaceOrientationMaskAllButUpsideDown;
}

void ViewController::viewDidAppear(bool) {}

void ViewController::viewDidDisappear(bool) {}

}  // namespace ui
