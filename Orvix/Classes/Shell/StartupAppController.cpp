/*
 * Leads the user from choosing a server to being signed in. Screens send their wishes to
 * performAction; a picked server becomes a session controller in connectToServer, and that
 * controller's changes return through observers, which choose the next screen.
 * setSessionController swaps the controller, so that the workflow controller, the contacting
 * observer and the connecting entry stay in step. Screens are presented on the main navigation
 * controller by dismissCurrentAndPresentViewController, which replaces what was there. A session
 * is cleared before another one starts.
 */
#include "Shell/StartupAppController.h"

#include "Appearance/BrandingStyle.h"
#include "Foundation/AppConfiguration.h"
#include "Foundation/Logger.h"
#include "Foundation/UserPreferences.h"
#include "Operations/OrvixOperationService.h"
#include "ServerScreens/OrvixServerSelectionViewController.h"
#include "ServerScreens/TovLoginViewController.h"
#include "Servers/OrvixVersionCompatibility.h"
#include "Servers/ServerEntryList.h"
#include "Services/AppServices.h"
#include "Session/ZTSessionAddress.h"
#include "Shell/OrvixMainViewController.h"
#include "Appearance/BrandingStyle.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"

namespace {

const char* const LoginIncorrectTitle = "Error";
const char* const LoginIncorrectMessage = "Login incorrect";

}  // namespace

// init cannot run in the constructor: it hands out a shared pointer to this object, which exists
// only once Ref has taken ownership.
StartupAppController::Ref StartupAppController::create() {
    auto controller = Ref(new StartupAppController);
    controller->init();
    return controller;
}

// The session controller may outlive this object, so the registration under this pointer has to
// go. The weak reference means a controller that has already gone needs no removal.
StartupAppController::~StartupAppController() {
    if (auto observed = _contactingObserved.lock()) observed->removeObserver(this, SessionControllerContactingKey);
}

void StartupAppController::init() {
    _appWorkflowController = OrvixAppWorkflowController::create();
    _appWorkflowController->setDelegate(std::static_pointer_cast<OrvixWorkflowControllerDelegate>(self()));
}

// Follows the chain of presentations to its end: with root, navigation controller, login and
// alert, the alert is returned. Without a root the result is null.
std::shared_ptr<ui::ViewController> StartupAppController::topViewController() const {
    auto top = _rootViewController.lock();
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

const OrvixServerSelectionWorkflowController::Ref& StartupAppController::serverSelectionWorkflowController() {
    if (!_serverSelectionWorkflowController) {
        _serverSelectionWorkflowController = OrvixServerSelectionWorkflowController::create();
        _serverSelectionWorkflowController->setDelegate(std::static_pointer_cast<OrvixWorkflowControllerDelegate>(self()));
    }
    return _serverSelectionWorkflowController;
}

const std::shared_ptr<ui::NavigationController>& StartupAppController::orvixMainNavigationController() {
    if (!_orvixMainNavigationController) {
        auto main = OrvixMainViewController::create();
        BrandingStyle::applyViewStyle(*main->view());
        _orvixMainNavigationController = ui::NavigationController::create(main);
        BrandingStyle::applyNavigationControllerStyle(*_orvixMainNavigationController);
        // This call comes back to orvixMainNavigationController for the bar's item, so the member
        // must already be set; otherwise the two would call each other without end.
        mainNavigationItemController();
    }
    return _orvixMainNavigationController;
}

const OrvixMainNavigationItemController::Ref& StartupAppController::mainNavigationItemController() {
    if (!_mainNavigationItemController) {
        // On the bar's top item, the main screen's; the buttons come with the study browser and the menu.
        auto item = orvixMainNavigationController()->viewControllers().front()->navigationItem();
        _mainNavigationItemController = OrvixMainNavigationItemController::create(item);
        _mainNavigationItemController->resetNavigationBar();
        _mainNavigationItemController->setNavigationState(OrvixNavigationStateNormal);
    }
    return _mainNavigationItemController;
}

void StartupAppController::showStartupScreen() {
    Logger::logInfo("Showing startup screen...");
    // Shown even when the default server is tried at once: it is the screen on display while that
    // server is contacted, and it stays if no login follows.
    showServerSelection();
    if (!UserPreferences::shouldPromptForServer()) showLoginForDefaultServer();
}

void StartupAppController::showServerSelection() {
    auto& workflow = serverSelectionWorkflowController();
    dismissCurrentAndPresentViewController(workflow->getServerSelectionViewController());
}

void StartupAppController::showLoginForDefaultServer() {
    auto list = ServerEntryList::create();
    list->loadConfiguredServerList();
    if (auto entry = list->defaultServer()) {
        // The default server takes the same route as a row the user picks, through performAction,
        // so both clear the previous session and connect alike.
        base::Dictionary action{{WorkflowActionTypeKey, ServerSelectionActionConnect}};
        // The value carries a plain base::Object; performAction turns it back into a ServerEntry
        // with objectAs.
        std::shared_ptr<base::Object> object = entry;
        action.set(ServerEntryActionKey, base::Value(std::move(object)));
        performAction(action);
    } else {
        showServerSelection();
    }
}

void StartupAppController::dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>& controller) {
    if (!controller) return;
    // Without animation the old screen (and whatever it presents) is gone when the dismissal returns, so the new
    // one can follow at once, before anything else can present in between.
    const auto& presenter = orvixMainNavigationController();
    // An alert over the old screen (why it is being replaced, such as a failed login) stays in view over the new one.
    std::vector<std::shared_ptr<ui::ViewController>> alerts;
    // Collected from the bottom up. For login, alert A, alert B the list is A, B; holding them
    // here keeps them alive through the dismissal, which takes the whole chain down.
    for (auto shown = presenter->presentedViewController(); shown; shown = shown->presentedViewController())
        if (std::dynamic_pointer_cast<ui::AlertController>(shown)) alerts.push_back(shown);
    if (presenter->presentedViewController()) presenter->dismissViewControllerAnimated(false);
    presenter->presentViewController(controller, false);
    // Rebuilds the stack in its old order: A is presented on the new screen, then B on A. A screen
    // in the chain that is not an alert is not brought back.
    auto top = controller;
    for (const auto& alert : alerts) {
        top->presentViewController(alert, false);
        top = alert;
    }
}

// The argument is not looked at: whatever the navigation controller presents now is dismissed,
// along with anything on top of it.
void StartupAppController::dismissPresentedViewController(ui::ViewController&) {
    const auto& presenter = orvixMainNavigationController();
    if (presenter->presentedViewController()) presenter->dismissViewControllerAnimated(false);
}

void StartupAppController::performAction(const base::Dictionary& action) {
    const base::Value* type = action.find(WorkflowActionTypeKey);
    if (!type) {
        Logger::logInfo("Invalid action request sent to app controller");
        return;
    }
    // The fallback of -1 matches none of the cases and so ends in the log line of the default
    // branch.
    switch (type->integerValue(-1)) {
        case ServerSelectionActionConnect:
            // A connect action without an entry, or with an object of another kind, is ignored and
            // leaves the current session alone.
            if (const base::Value* entry = action.find(ServerEntryActionKey))
                if (auto server = entry->objectAs<ServerEntry>()) connectToServer(server);
            break;
        case WorkflowActionAuthenticate:
            if (const auto& controller = sessionController())
                controller->authenticateSessionWithUserName(action[LoginUserNameKey].textValue(),
                                                                    action[LoginPasswordKey].textValue());
            break;
        case WorkflowActionReturnToServerSelection:
        case WorkflowActionEndSession:
            // The session is cleared before the selection is shown, so the new screen does not
            // start out with a row still marked as connecting.
            clearSession();
            showServerSelection();
            break;
        default:
            Logger::logInfo("Unhandled workflow action request sent to app controller");
            break;
    }
}

void StartupAppController::connectToServer(const ServerEntry::Ref& entry) {
    const std::string text = (entry->isSecureConnection() ? "https://" : "http://") + entry->serverAddress().value_or("");
    auto url = net::URL::parse(text);
    // Checked before clearSession, so an unreadable address leaves the present session running.
    if (!url) {
        Logger::logError("The server's address does not read as an address: " + entry->serverName().value_or(""));
        return;
    }
    // A new server ends the session with the previous one first, so that nothing of it outlives the switch.
    clearSession();
    auto controller = SessionController::create(*url, false);
    // Named before the start, because authenticationStatusChanged takes the login screen's server
    // name from the session.
    controller->session()->server()->setName(entry->serverName());
    // The observers must be in place before startSession, or the first changes of the attempt
    // could be missed.
    setSessionController(controller);
    // Set after the switch to the new controller and before the start, so that contactingChanged
    // finds the right row as soon as contact begins.
    _connectingEntry = entry;
    controller->startSession();
}

// Null means no session. The old registration is removed before the new controller is stored,
// since _contactingObserved is the sole record of whom to remove it from.
void StartupAppController::setSessionController(SessionController::Ref controller) {
    // The app workflow controller observes the authentication of the current session controller for us; the
    // attempt to reach a picked server is this controller's own concern.
    if (auto observed = _contactingObserved.lock()) observed->removeObserver(this, SessionControllerContactingKey);
    _contactingObserved = controller;
    _appWorkflowController->setSessionController(controller);
    if (!controller) {
        // Forgotten before contactingChanged runs, which then takes the connecting mark off the
        // server selection.
        _connectingEntry.reset();
        contactingChanged();
        return;
    }
    // This object holds the session controller through the workflow controller; a strong capture
    // in the callback would close the circle and keep both alive.
    std::weak_ptr<StartupAppController> weak = self();
    controller->addObserver(shared_from_this(), SessionControllerContactingKey,
                            [weak](base::Object&, const std::string&) {
                                if (auto strong = weak.lock()) strong->contactingChanged();
                            });
}

// Handles the authentication status alone; changes in contacting arrive through the callback
// registered in setSessionController.
void StartupAppController::observeValueForKeyPath(const std::string& keyPath, base::Object&) {
    if (keyPath == SessionControllerAuthenticationStatusKey) authenticationStatusChanged();
}

void StartupAppController::contactingChanged() {
    // Looks at the screen presented directly on the navigation controller, so an alert above the
    // selection does not hide it. With another screen or none there, the change has nothing to
    // show.
    auto selection = std::dynamic_pointer_cast<OrvixServerSelectionViewController>(
        orvixMainNavigationController()->presentedViewController());
    if (!selection) return;
    const auto& sessionController = _appWorkflowController->sessionController();
    const bool contacting = sessionController && sessionController->isContacting();
    selection->setConnectingEntry(contacting ? _connectingEntry : nullptr);
}

void StartupAppController::clearSession() {
    if (!sessionController()) return;
    // Has to be a copy, not a reference to the accessor's result: the next line empties the
    // workflow controller's hold, and endSession still needs the object.
    auto controller = sessionController();
    // Detached before it is ended, so a status change during endSession finds no current
    // controller and brings up no login screen.
    setSessionController(nullptr);
    // The timeout belongs to a signed-in session; an accepted sign-in sets the configured value
    // again.
    if (auto services = AppServices::applicationDelegate()) services->updateIdleTimeoutSettings(0);
    controller->endSession();
    // The next session's requests start from a service of their own.
    OrvixOperationService::destroyInstance();
    // Thumbnails loaded during the old session must not carry over into the next one.
    if (auto services = AppServices::applicationDelegate()) services->clearThumbnailCache();
}

void StartupAppController::authenticationStatusChanged() {
    // A copy keeps the controller alive to the end of the method, even if showing a screen leads
    // to its replacement.
    auto controller = sessionController();
    if (!controller) return;
    const auto& session = controller->session();
    const std::string serverName = session->server()->name().value_or("");
    switch (controller->authenticationStatus()) {
        case SessionAuthenticationStatus::none:
        case SessionAuthenticationStatus::pending: break;
        case SessionAuthenticationStatus::required:
            Logger::logInfo("Authentication Required");
            // With 0 or 1 challenges this is the first request for a name and password, so a
            // compatibility warning may be shown but no error. From 2 on, an earlier attempt has
            // failed and the login says so.
            if (session->authenticationChallenges() < 2) {
                const auto& warning = controller->backwardsCompatibilityWarning();
                // Title and text both depend on the same warning, so the login screen gets both or
                // neither.
                showLogin(serverName,
                          warning ? std::optional(OrvixVersionCompatibility::titleForError(*warning)) : std::nullopt,
                          warning ? std::optional(warning->localizedDescription) : std::nullopt);
            } else {
                showLogin(serverName, LoginIncorrectTitle, LoginIncorrectMessage);
            }
            break;
        case SessionAuthenticationStatus::rejected: showLogin(serverName, LoginIncorrectTitle, LoginIncorrectMessage); break;
        case SessionAuthenticationStatus::oAuthRequired:
            // No login screen is shown in this case; if the controller has no page to open,
            // nothing happens.
            if (const auto& page = controller->oAuthUrl())
                if (auto services = AppServices::applicationDelegate()) services->openURL(*page);
            break;
        case SessionAuthenticationStatus::accepted:
        case SessionAuthenticationStatus::notRequired:
            Logger::logInfo("Authentication Accepted");
            // The study browser would open here; until it exists the login screen just goes.
            if (orvixMainNavigationController()->presentedViewController())
                orvixMainNavigationController()->dismissViewControllerAnimated(false);
            Logger::logInfo("Signed in to " + (serverName.empty() ? std::string("the server") : serverName) +
                            "; the study list is not part of this program yet");
            // The server's own value comes with the session's set-up from the study-browser configuration.
            if (auto services = AppServices::applicationDelegate())
                services->updateIdleTimeoutSettings(AppConfiguration::sharedAppConfiguration()->clientIdleTimeout());
            break;
    }
}

void StartupAppController::showLogin(const std::string& serverName, std::optional<std::string> title,
                                     std::optional<std::string> message) {
    auto screen = _appWorkflowController->getLoginViewControllerForServer(serverName);
    // Both are set on every call, empty ones included, so no text from an earlier attempt can
    // remain, and before the screen is presented.
    screen->setLoginAlertTitle(std::move(title));
    screen->setLoginAlertMessage(std::move(message));
    _loginViewController = screen;
    dismissCurrentAndPresentViewController(screen);
}
