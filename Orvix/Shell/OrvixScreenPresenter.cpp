#include "Orvix/Shell/OrvixScreenPresenter.h"

#include <utility>
#include <vector>

#include "platform/base/DispatchQueue.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace orvix {

OrvixScreenPresenter::OrvixScreenPresenter(NavigationProvider navigation, std::function<void()> beforeReplacing)
    : _navigation(std::move(navigation)), _beforeReplacing(std::move(beforeReplacing)) {}

std::shared_ptr<ui::ViewController> OrvixScreenPresenter::topViewController(std::shared_ptr<ui::ViewController> root) {
    while (root && root->presentedViewController()) root = root->presentedViewController();
    return root;
}

void OrvixScreenPresenter::presentViewController(const std::shared_ptr<ui::ViewController>& controller) const {
    if (!controller) return;
    if (const auto navigation = _navigation()) navigation->presentViewController(controller, true);
}

void OrvixScreenPresenter::dismissCurrentAndPresentViewController(
    const std::shared_ptr<ui::ViewController>& controller) const {
    if (!controller) return;
    // A menu open over the old screen goes with it.
    if (_beforeReplacing) _beforeReplacing();
    // Without animation the old screen (and whatever it presents) is gone when the dismissal returns, so the new
    // one can follow at once, before anything else can present in between.
    const auto presenter = _navigation();
    if (!presenter) return;
    // An alert over the old screen (why it is being replaced, such as a failed login) stays in view over the new one.
    std::vector<std::shared_ptr<ui::ViewController>> alerts;
    for (auto shown = presenter->presentedViewController(); shown; shown = shown->presentedViewController())
        if (shown != controller && std::dynamic_pointer_cast<ui::AlertController>(shown)) alerts.push_back(shown);
    if (presenter->presentedViewController()) presenter->dismissViewControllerAnimated(false);
    presenter->presentViewController(controller, false);
    auto top = controller;
    for (const auto& alert : alerts) {
        top->presentViewController(alert, false);
        top = alert;
    }
}

void OrvixScreenPresenter::dismissPresentedViewController(ui::ViewController& controller) const {
    const auto presenter = _navigation();
    if (!presenter) return;
    // A screen shown over another presented one (the help over the login) goes alone.
    if (auto over = controller.presentingViewController();
        over && over != presenter && over->presentedViewController().get() == &controller) {
        over->dismissViewControllerAnimated(false);
        return;
    }
    if (presenter->presentedViewController()) presenter->dismissViewControllerAnimated(false);
}

void OrvixScreenPresenter::pushViewControllerUsingMainThread(const std::shared_ptr<ui::ViewController>& controller) const {
    if (!controller) return;
    // The provider, not the presenter: the push may come after the presenter has gone.
    base::DispatchQueue::main()->async([navigation = _navigation, controller] {
        if (const auto presenter = navigation()) presenter->pushViewController(controller, true);
    });
}

void OrvixScreenPresenter::presentOnTop(const std::shared_ptr<ui::ViewController>& controller, bool animated) const {
    if (!controller) return;
    if (const auto top = topViewController(_navigation())) top->presentViewController(controller, animated);
}

void OrvixScreenPresenter::showAlert(std::optional<std::string> title, std::optional<std::string> message,
                                     std::function<void()> ok) const {
    auto alert = ui::AlertController::alertControllerWithTitle(std::move(title), std::move(message),
                                                               ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle("OK", ui::AlertActionStyle::Default,
                                                      [ok = std::move(ok)](ui::AlertAction&) {
                                                          if (ok) ok();
                                                      }));
    dismissCurrentAndPresentViewController(alert);
}

void OrvixScreenPresenter::showOlderServerAlert() const {
    auto alert = ui::AlertController::alertControllerWithTitle(
        "Warning: Older Server",
        "The server is older than this mobile client. Some client functionality may be unavailable.",
        ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle("OK", ui::AlertActionStyle::Cancel));
    // Over whatever the session shows by then (the search panel).
    presentOnTop(alert, true);
}

}  // namespace orvix
