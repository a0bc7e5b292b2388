/*
 * Answers the platform's application callbacks (launch, opened URLs, quitting, idle timeout) and
 * gives the rest of the shell its alerts. The app controller is made on first use and takes over
 * most of the work; the root screen and window come when launching finishes, and until then an
 * alert has no place to appear. Alerts go through presentAlert, which looks for the topmost
 * screen, except the one after a timeout, which finds its own host. Work that runs later and needs
 * the delegate holds it weakly and does nothing once it is gone.
 */
#include "Orvix/Shell/VarnelAppDelegate.h"

#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Configuration/SettingsBundleDefaults.h"
#include "Orvix/Device/NetworkActivityNotifier.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/Servers/OrvixServerListUpgrader.h"
#include "Orvix/Dictation/BaseDictationViewController.h"
#include "Orvix/Shell/OrvixApplication.h"
#include "Orvix/Shell/OrvixMainViewController.h"
#include "platform/base/Bundle.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/URL.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/Window.h"

namespace orvix {

using namespace zentile;

namespace {

// The English text is itself the lookup key, so a changed wording also needs its entry in the
// translations changed.
std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

constexpr std::size_t kThumbnailCacheCapacity = 25;
constexpr const char* ReturnToForegroundPath = "return-to-foreground";

// The screen on top of what the screen presents (a child presents through the controller that holds it), so that
// an alert that comes while another is shown is not refused and lost.
std::shared_ptr<ui::ViewController> topOf(std::shared_ptr<ui::ViewController> screen) {
    // Climbs from a child to the first ancestor that presents something, or to the outermost one.
    // The second loop then follows the chain down: for a main screen whose navigation controller
    // presents A, which presents B, the climb ends at the navigation controller and the result is
    // B.
    while (screen && screen->parentViewController() && !screen->presentedViewController())
        screen = screen->parentViewController();
    while (screen && screen->presentedViewController()) screen = screen->presentedViewController();
    // Null when given null, which presentAlert relies on when it has found no host.
    return screen;
}

// Dismisses what the controller presents and then calls the completion (in a later pass, as a dismissal does);
// a controller that presents nothing is left where it is.
void dismissPresented(const std::shared_ptr<ui::ViewController>& presenter, std::function<void()> completion) {
    // In both cases the caller must not count on the completion having run when this returns.
    if (presenter && presenter->presentedViewController()) {
        presenter->dismissViewControllerAnimated(false, std::move(completion));
    } else {
        base::RunLoop::main().post(std::move(completion));
    }
}

}  // namespace

VarnelAppDelegate::Ref VarnelAppDelegate::create() {
    auto delegate = Ref(new VarnelAppDelegate);
    delegate->init();
    return delegate;
}

VarnelAppDelegate::Ref VarnelAppDelegate::applicationDelegate() {
    // Null when no delegate is registered or the registered one is of another class.
    return std::dynamic_pointer_cast<VarnelAppDelegate>(AppServices::applicationDelegate());
}

void VarnelAppDelegate::init() {
    _thumbnailCache.reserve(kThumbnailCacheCapacity);
    initializeUserDefaults();
}

// The shared appearance goes with the delegate, so nothing may rely on it after this.
VarnelAppDelegate::~VarnelAppDelegate() { TovAppearance::destroySharedInstance(); }

void VarnelAppDelegate::initializeUserDefaults() {
    auto defaults = base::UserDefaults::standardUserDefaults();
    // Registered values are fallbacks beneath what the user has stored, so registering them at
    // each start undoes no choice. That is also why the demonstration setting below has to be
    // written and not just registered.
    defaults->registerDefaults(tovSettingsBundleDefaults());
    // Without a demonstration list in the build the setting stays off, whatever was chosen before.
    if (AppConfiguration::sharedAppConfiguration()->demoModeURL().value_or("").empty())
        defaults->setBool(false, UserDefaultDemoServerMode);
}

// Makes the app controller on the first call. Methods that must not bring one into being, such as
// those for quitting or for asking about the current session, test the member itself instead.
const OrvixAppController::Ref& VarnelAppDelegate::orvixAppController() {
    if (!_orvixAppController) _orvixAppController = OrvixAppController::create();
    return _orvixAppController;
}

bool VarnelAppDelegate::applicationDidFinishLaunchingWithOptions(ui::Application&, const base::Dictionary& options) {
    // The upgrade and the removal of expired drafts come before the screens are built, so these
    // start from the upgraded list and find no outdated draft.
    if (OrvixServerListUpgrader::isServerListUpgradeRequired()) OrvixServerListUpgrader::create()->performServerListUpgrade();
    DictationDraftStore::removeExpired();
    _orvixRootViewController = OrvixRootViewController::create(orvixAppController());
    BrandingStyle::applyViewStyle(*_orvixRootViewController->view());
    // The member can be used directly from here on, since the accessor two lines up has filled it.
    _orvixAppController->setRootViewController(_orvixRootViewController);
    // Must be set before the window becomes visible with this root. A launch by URL leaves it
    // unset, because the URL decides what is shown first.
    if (!options.find(ui::ApplicationLaunchOptionsURLKey)) _orvixRootViewController->setShouldStartAppWithStartupScreen(true);
    _window = ui::Window::create(ui::Screen::mainScreen()->bounds());
    _window->setRootViewController(_orvixRootViewController);
    _window->makeKeyAndVisible();
    NetworkActivityNotifier::startObservingNetworkActivity();
    return true;
}

// Answers true on every path, also for a URL that cannot be read or was refused; the outcome shows
// only in the log and on the screen.
bool VarnelAppDelegate::applicationOpenURL(ui::Application& application, const std::string& url, const base::Dictionary&) {
    if (_orvixRootViewController) _orvixRootViewController->setShouldStartAppWithStartupScreen(false);
    Logger::logInfo("AppDelegate handling OpenURL");
    auto parsed = net::URL::parse(url);
    if (!parsed) {
        // The text of the URL is kept out of the log, since its query can carry launch parameters.
        Logger::logError("A URL handed to the application does not read as a URL");
        return true;
    }
    // Matches anywhere in the path. Such a URL only brings the application forward: the running
    // session, its return URL and its timeout stay untouched because the launch controller never
    // sees it.
    if (parsed->path().find(ReturnToForegroundPath) != std::string::npos) return true;
    if (auto* orvix = dynamic_cast<OrvixApplication*>(&application)) orvix->cancelTimeout();
    const auto& controller = orvixAppController();
    const bool taken = controller->urlLaunchController()->handleLaunchUrl(*parsed);
    // A refused URL at a cold start leaves the window empty: the start-up screen it would have shown follows.
    if (!taken && !controller->sessionController() && !controller->orvixMainNavigationController()->presentedViewController())
        controller->showStartupScreen();
    return true;
}

void VarnelAppDelegate::applicationDidReceiveMemoryWarning(ui::Application&) { clearThumbnailCache(); }

void VarnelAppDelegate::applicationDidEnterBackground(ui::Application&) {
    base::UserDefaults::standardUserDefaults()->synchronize();
}

void VarnelAppDelegate::applicationWillEnterForeground(ui::Application&) {}

void VarnelAppDelegate::applicationWillTerminate(ui::Application&) {
    // At once: an end forced from outside (the display's connection lost) does not come back to the main loop.
    if (_orvixAppController) _orvixAppController->keepUnsavedReportAsDraft();
    base::UserDefaults::standardUserDefaults()->synchronize();
}

// False holds the quit back while the question is on screen; the Discard button then asks for the
// quit again itself. If the alert cannot be presented, the answer is true and the quit goes ahead.
// Only an unsaved report leads to the question, not a dictation that merely exists.
bool VarnelAppDelegate::applicationShouldTerminate(ui::Application& application) {
    // Tests the member, so quitting does not make an app controller just to ask it.
    const auto dictation = _orvixAppController ? _orvixAppController->dictationViewController() : nullptr;
    if (!dictation || !dictation->hasUnsavedReport()) return true;
    std::weak_ptr<VarnelAppDelegate> weak = std::static_pointer_cast<VarnelAppDelegate>(shared_from_this());
    std::weak_ptr<ui::Application> weakApplication =
        std::static_pointer_cast<ui::Application>(application.shared_from_this());
    auto alert = ui::AlertController::alertControllerWithTitle(
        localized("Dictation"), localized("Do you want to discard your active report and quit?"),
        ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localized("Cancel"), ui::AlertActionStyle::Cancel, nullptr));
    alert->addAction(ui::AlertAction::actionWithTitle(
        localized("Discard"), ui::AlertActionStyle::Destructive, [weak, weakApplication](ui::AlertAction&) {
            auto self = weak.lock();
            auto app = weakApplication.lock();
            if (!self || !app) return;
            // Comes before terminate: endDictation resets the report, so if the quit leads back to
            // applicationShouldTerminate there is nothing unsaved to ask about.
            if (self->_orvixAppController) self->_orvixAppController->endDictation();
            app->terminate();
        }));
    // Without a place to ask, the report is kept as a draft when the application ends.
    return !presentAlert(alert);
}

unsigned long VarnelAppDelegate::applicationSupportedInterfaceOrientationsForWindow(ui::Application&, ui::Window*) {
    switch (ui::Device::currentDevice()->userInterfaceIdiom()) {
        case ui::UserInterfaceIdiom::Pad: return ui::InterfaceOrientationMaskAll;
        default: return ui::InterfaceOrientationMaskPortrait;  // a phone, or a device that cannot tell
    }
}

std::shared_ptr<Session> VarnelAppDelegate::currentSession() const {
    // Null means no app controller, no session controller, or a session controller without a
    // session; callers cannot tell these apart.
    if (!_orvixAppController || !_orvixAppController->sessionController()) return nullptr;
    return _orvixAppController->sessionController()->session();
}

bool VarnelAppDelegate::mainViewControllerIsOnTop() const {
    if (!_orvixAppController) return false;
    // The class of the top screen decides. An empty stack gives a null pointer, the cast keeps it
    // null, and the answer is false.
    auto top = _orvixAppController->orvixMainNavigationController()->topViewController();
    return std::dynamic_pointer_cast<OrvixMainViewController>(top) != nullptr;
}

// Null both when another screen is on top and when the main screen has nothing presented; a caller
// that must know which has to ask mainViewControllerIsOnTop as well.
std::shared_ptr<ui::ViewController> VarnelAppDelegate::presentedOnMainViewController() const {
    if (!mainViewControllerIsOnTop()) return nullptr;
    // A child screen presents through the controller that holds it.
    return _orvixAppController->orvixMainNavigationController()->presentedViewController();
}

// False means the alert was not shown and none of its buttons will ever answer, so a caller
// waiting for an answer must supply one. showConfirmationAlert then replies no, and
// applicationShouldTerminate lets the quit proceed.
bool VarnelAppDelegate::presentAlert(const std::shared_ptr<ui::AlertController>& alert) {
    std::shared_ptr<ui::ViewController> host;
    // Both are needed: the app controller can exist before launching finishes, when there is no
    // root screen yet to present on.
    if (_orvixAppController && _orvixRootViewController) {
        const auto& navigation = _orvixAppController->orvixMainNavigationController();
        if (mainViewControllerIsOnTop()) {
            host = presentedOnMainViewController();
            if (!host) host = navigation->topViewController();
        } else {
            host = navigation->topViewController();
        }
        // The host found so far may itself present something or be a child of another controller,
        // so the search goes on to the real top.
        host = topOf(host);
    }
    if (!host) {
        // Only the title is logged, not the message.
        Logger::logError("An alert came before the window: " + alert->alertTitle().value_or(""));
        return false;
    }
    host->presentViewController(alert, true);
    return true;
}

// For notices that need no answer: the button has no handler, and an alert that cannot be shown
// leaves just the log entry from presentAlert.
void VarnelAppDelegate::showModalAlert(const std::string& title, const std::optional<std::string>& message) {
    auto alert = ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localized("OK"), ui::AlertActionStyle::Cancel, nullptr));
    presentAlert(alert);
}

void VarnelAppDelegate::showConfirmationAlert(const std::string& title, const std::optional<std::string>& message,
                                              const std::string& confirmTitle, std::function<void(bool)> completion) {
    // Whichever button is tapped answers; the completion is shared so that it runs once.
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(completion));
    // Each handler gets its own copy of this lambda, but all copies share the one slot behind the
    // pointer, so the first answer uses it up for the others.
    auto reply = [answer](bool confirmed) {
        // Moved out and the slot emptied before the call, so that even a reply made from inside
        // the completion finds nothing to run. An empty completion is accepted and skipped.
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

// Returns at once; the alert comes in a later pass of the main loop, and the session goes on until
// the user taps OK.
void VarnelAppDelegate::endSessionWithTitle(const std::string& title, const std::optional<std::string>& message) {
    // The UI belongs to the main thread: only copies of the texts cross over, the alert is made there.
    std::weak_ptr<VarnelAppDelegate> weak = std::static_pointer_cast<VarnelAppDelegate>(shared_from_this());
    base::RunLoop::main().post([weak, title = std::string(title), message = std::optional<std::string>(message)] {
        auto self = weak.lock();
        if (!self) return;
        // Kept now, while the reader can still be told that it could not be, before the session ends.
        if (self->_orvixAppController) self->_orvixAppController->keepUnsavedReportAsDraft();
        auto alert = ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
        alert->addAction(ui::AlertAction::actionWithTitle(
            localized("OK"), ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
                auto delegate = weak.lock();
                if (!delegate || !delegate->_orvixAppController) return;
                // The session controller is ended first, with its return URL, because the
                // end-session action that follows lets that controller go.
                if (const auto& controller = delegate->_orvixAppController->sessionController())
                    controller->endSessionOpenReturnURL(true);
                delegate->_orvixAppController->performAction({{WorkflowActionTypeKey, WorkflowActionEndSession}});
            }));
        self->presentAlert(alert);
    });
}

void VarnelAppDelegate::applicationWillIdleTimeout(OrvixApplication& application) {
    // The time remaining when the warning appears: with a timeout of 600 s and a warning interval
    // of 540 s, the log says 60 s.
    const double left = application.idleTimeout() - application.calculateWarnInterval();
    Logger::logInfo("Session Idle: no activity, the session times out in " + std::to_string(std::lround(left)) + " s");
    showModalAlert(localized("Session Idle"),
                   localized("This session has been inactive for too long and will soon time out if no activity occurs."));
}

// The flag is false when the time ran out in the background; the session ends just the same, only
// without the message.
void VarnelAppDelegate::applicationDidIdleTimeout(OrvixApplication&, bool displayTimeoutAlert) {
    Logger::logInfo(displayTimeoutAlert ? "Session idle timeout: ending the session"
                                        : "Session idle timeout ran out in the background: ending the session");
    std::weak_ptr<VarnelAppDelegate> weak = std::static_pointer_cast<VarnelAppDelegate>(shared_from_this());
    // Held back until the dismissal is done, so that the end of the session does not meet screens
    // still presented over the main one.
    auto then = [weak, displayTimeoutAlert] {
        if (auto self = weak.lock()) self->performTimeoutWorkflow(displayTimeoutAlert);
    };
    // Nothing can be presented without an app controller, so there is no dismissal to wait for;
    // posting keeps the work in a later pass as on the other path.
    if (!_orvixAppController) {
        base::RunLoop::main().post(then);
        return;
    }
    // The main screen, and any screen on top of it on the stack, present through their navigation controller, so
    // that is where what they present is dismissed.
    dismissPresented(_orvixAppController->orvixMainNavigationController(), then);
}

void VarnelAppDelegate::performTimeoutWorkflow(bool displayTimeoutAlert) {
    updateIdleTimeoutSettings(0);
    orvixAppController()->performAction({{WorkflowActionTypeKey, WorkflowActionEndSession}});
    if (!displayTimeoutAlert) return;
    // Looked up after the action, so it finds what the session's end has put over the main screen.
    // With nothing there the session has still ended, and only the message is left out.
    auto host = presentedOnMainViewController();
    if (!host) return;
    auto alert = ui::AlertController::alertControllerWithTitle(
        localized("Session Expired"), localized("Session has been terminated due to inactivity."),
        ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(localized("OK"), ui::AlertActionStyle::Cancel, nullptr));
    topOf(host)->presentViewController(alert, true);
}

bool VarnelAppDelegate::isMultitasking() const {
    // Phones are ruled out first because an upright phone also has compact width and regular
    // height and would pass the test below.
    if (ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Phone || !_orvixRootViewController)
        return false;
    // The root screen's traits are its window's (its view leaves the window while the main navigation controller
    // covers it).
    const auto traits = _window ? _window->traitCollection() : _orvixRootViewController->traitCollection();
    // A narrow split window on a tablet is compact by regular, hence true; a full-screen one is
    // regular by regular, hence false.
    return traits.horizontalSizeClass == ui::UserInterfaceSizeClass::Compact &&
           traits.verticalSizeClass == ui::UserInterfaceSizeClass::Regular;
}

// Goes by the window and not by how the device is held: a 500 by 1000 window on a tablet lying
// sideways is not landscape. Neither is a square one, nor a missing one.
bool VarnelAppDelegate::isAppWindowLandscapeOrientation() const {
    if (!_window) return false;
    const auto frame = _window->frame();
    return frame.size.width > frame.size.height;
}

bool VarnelAppDelegate::shouldAutorotate() const {
    // Rotation is allowed until there is an app controller; after that its workflow controller
    // decides.
    return !_orvixAppController || _orvixAppController->appWorkflowController()->shouldAutorotate();
}

void VarnelAppDelegate::updateIdleTimeoutSettings(double seconds) {
    // The cast gives null when the running application object is not an OrvixApplication; the new
    // value is then dropped with a log entry. performTimeoutWorkflow passes 0 here before it ends
    // the session.
    auto application = std::dynamic_pointer_cast<OrvixApplication>(ui::Application::sharedApplication());
    if (application) {
        application->setIdleTimeout(seconds);
    } else {
        Logger::logError("The application object keeps no idle timeout");
    }
}

bool VarnelAppDelegate::canOpenURL(const net::URL& url) const {
    return ui::Application::sharedApplication()->canOpenURL(url.absoluteString());
}

// The callback keeps its own copy of notOpened, as the answer may come after this has returned; it
// may be empty, in which case a failed start goes unreported.
void VarnelAppDelegate::openURL(const net::URL& url, std::function<void()> notOpened) {
    ui::Application::sharedApplication()->openURL(
        url.absoluteString(),
        [notOpened](bool started) {
            if (!started && notOpened) notOpened();
        },
        notOpened);
}

// Uses the accessor, so an action that arrives before anything else has needed the app controller
// makes it and is not lost.
void VarnelAppDelegate::performAction(const base::Dictionary& action) { orvixAppController()->performAction(action); }

}  // namespace orvix
