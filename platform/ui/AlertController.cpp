#include "ui/AlertController.h"

#include <mutex>

namespace ui {

namespace {

struct Record {
    std::mutex lock;
    std::vector<std::shared_ptr<AlertController>> alerts;
};

Record& record() {
    static auto* r = new Record;  // lives as long as the process
    return *r;
}

}  // namespace

std::shared_ptr<AlertController> AlertController::alertControllerWithTitle(std::optional<std::string> title,
                                                                           std::optional<std::string> message,
                                                                           AlertControllerStyle preferredStyle) {
    auto alert = std::shared_ptr<AlertController>(new AlertController(std::move(title), std::move(message), preferredStyle));
    if (alert->_alertTitle) alert->setTitle(*alert->_alertTitle);
    return alert;
}

void AlertController::addAction(std::shared_ptr<AlertAction> action) {
    if (action) _actions.push_back(std::move(action));
}

void AlertController::tapAction(std::size_t index) {
    if (index >= _actions.size()) return;
    auto self = shared_from_this();  // the presenter lets go of the alert when it is dismissed
    auto action = _actions[index];
    dismissViewControllerAnimated(true);
    action->callHandler();
}

void AlertController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    auto& r = record();
    std::lock_guard<std::mutex> guard(r.lock);
    r.alerts.push_back(std::static_pointer_cast<AlertController>(shared_from_this()));
}

std::vector<std::shared_ptr<AlertController>> AlertController::presentedAlerts() {
    auto& r = record();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.alerts;
}

void AlertController::clearPresentedAlerts() {
    auto& r = record();
    std::lock_guard<std::mutex> guard(r.lock);
    r.alerts.clear();
}

}  // namespace ui
