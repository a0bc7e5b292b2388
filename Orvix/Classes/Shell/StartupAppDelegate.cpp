/*
 * Ties launch, alerts and the end of a session to one app controller. Launch creates it together
 * with the window; the methods that use it later test it for null first, so a call made before
 * launch is dropped or gets null or false. The three alert-showing methods build their alert and
 * pass it to presentAlert, whose result tells whether there was a screen to present it on. Ending
 * a session takes two steps: the alert is posted to the main run loop, and the session ends only
 * when its button is tapped.
 */
#include "Shell/StartupAppDelegate.h"

#include "Appearance/BrandingStyle.h"
#include "Foundation/Logger.h"
#include "Foundation/NetworkActivityNotifier.h"
#include "Servers/OrvixServerListUpgrader.h"
#include "base/Bundle.h"
#include "base/RunLoop.h"
#include "base/UserDefaults.h"
#include "net/URL.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace {

std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

}  // namespace

// The private constructor rules out make_shared. The delegate has to be owned by a shared_ptr from
// the start, because endSessionWithTitle calls shared_from_this.
StartupAppDelegate::Ref StartupAppDelegate::create() { return Ref(new StartupAppDelegate); }

bool StartupAppDelegate::applicationDidFinishLaunchingWithOptions(ui::Application&, const base::Dictionary&) {
    // The upgrade comes before the app controller exists, so nothing that the controller starts
    // runs ahead of it.
    if (OrvixServerListUpgrader::isServerListUpgradeRequired()) OrvixServerListUpgrader::create()->performServerListUpgrade();
    auto root = ui::ViewController::create();
    BrandingStyle::applyViewStyle(*root->view());
    // The controller and the window share this one root, so what the controller presents on it
    // appears in the window.
    _appController = StartupAppController::create(root);
    _window = ui::Window::create(ui::Screen::mainScreen()->bounds());
    _window->setRootViewController(root);
    _window->makeKeyAndVisible();
    NetworkActivityNotifier::startObservingNetworkActivity();
    // Started last, when the root is already installed in a key and visible window and can present
    // other screens.
    _appController->start();
    return true;
}

void StartupAppDelegate::applicationDidReceiveMemoryWarning(ui::Application&) { clearThumbnailCache(); }

void StartupAppDelegate::applicationDidEnterBackground(ui::Application&) {
    // A suspended process can be ended without a further callback, so the defaults are written
    // here and not only on termination.
    base::UserDefaults::standardUserDefaults()->synchronize();
}

void StartupAppDelegate::applicationWillTerminate(ui::Application&) {
    base::UserDefaults::standardUserDefaults()->synchronize();
}

std::shared_ptr<Session> StartupAppDelegate::currentSession() const {
    if (!_appController || !_appController->sessionController()) return nullptr;
    return _appController->sessionController()->session();
}

// The alert must not be null. With no controller or no top screen, the title is logged and false
// tells the caller that no button will ever answer.
bool StartupAppDelegate::presentAlert(const std::shared_ptr<ui::AlertController>& alert) {
    auto top = _appController ? _appController->topViewController() : nullptr;
    if (!top) {
        Logger::logError("An alert came before the window: " + alert->alertTitle().value_or(""));
        return false;
    }
    top->presentViewController(alert, true);
    return true;
}

void StartupAppDelegate::showModalAlert(const std::string& title, const std::optional<std::string>& message) {
    auto alert = ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localized("OK"), ui::AlertActionStyle::Cancel, nullptr));
    // The result is ignored: this alert asks nothing, so the log entry is enough when it cannot be
    // shown.
    presentAlert(alert);
}

void StartupAppDelegate::showConfirmationAlert(const std::string& title, const std::optional<std::string>& message,
                                               const std::string& confirmTitle, std::function<void(bool)> completion) {
    // Whichever button is tapped answers; the completion is shared so that it runs once.
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(completion));
    auto reply = [answer](bool confirmed) {
        // The function is taken out and the shared slot emptied before the call, so a reply made
        // from inside the completion finds nothing to run. The explicit null is needed because a
        // moved-from std::function is left in an unspecified state. After a first reply(true), a
        // later reply(false) does nothing.
        auto run = std::move(*answer);
        *answer = nullptr;
        if (run) run(confirmed);
    };
    auto alert = ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localized("Cancel"), ui::AlertActionStyle::Cancel,
                                                      [reply](ui::AlertAction&) { reply(false); }));
    alert->addAction(ui::AlertAction::actionWithTitle(confirmTitle, ui::AlertActionStyle::Default,
                                                      [reply](ui::AlertAction&) { reply(true); }));
    // An alert that cannot be shown is a no, in a later pass as a tap would be.
    if (!presentAlert(alert)) base::RunLoop::main().post([reply] { reply(false); });
}

void StartupAppDelegate::endSessionWithTitle(const std::string& title, const std::optional<std::string>& message) {
    // Neither the posted block nor the button handler keeps the delegate alive. The block captures
    // copies of the title and message, because the caller's references may be gone when it runs.
    std::weak_ptr<StartupAppDelegate> weak = std::static_pointer_cast<StartupAppDelegate>(shared_from_this());
    base::RunLoop::main().post([weak, title, message] {
        auto self = weak.lock();
        if (!self) return;
        auto alert = ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
        alert->addAction(ui::AlertAction::actionWithTitle(
            localized("OK"), ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
                // Locked again because the tap comes long after the posted block has finished.
                auto delegate = weak.lock();
                if (!delegate || !delegate->_appController) return;
                if (const auto& controller = delegate->_appController->sessionController())
                    controller->endSessionOpenReturnURL(true);
                // Sent after the session controller has been told to end, and also when there is
                // no session controller.
                delegate->_appController->performAction({{WorkflowActionTypeKey, WorkflowActionEndSession}});
            }));
        self->presentAlert(alert);
    });
}

bool StartupAppDelegate::isAppWindowLandscapeOrientation() const {
    if (!_window) return false;
    const auto frame = _window->frame();
    // A strict comparison of the window's own frame: 1024 by 768 is landscape, while a square
    // window is not.
    return frame.size.width > frame.size.height;
}

bool StartupAppDelegate::canOpenURL(const net::URL& url) const {
    return ui::Application::sharedApplication()->canOpenURL(url.absoluteString());
}

void StartupAppDelegate::openURL(const net::URL& url) {
    ui::Application::sharedApplication()->openURL(url.absoluteString());
}

void StartupAppDelegate::performAction(const base::Dictionary& action) {
    if (_appController) _appController->performAction(action);
}
