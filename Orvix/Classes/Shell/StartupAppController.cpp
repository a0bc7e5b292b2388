#include "Shell/StartupAppController.h"

#include "Foundation/Logger.h"
#include "Foundation/OrvixVersionCompatibility.h"
#include "Foundation/UserPreferences.h"
#include "Operations/OrvixOperationService.h"
#include "ServerScreens/OrvixServerSelectionViewController.h"
#include "ServerScreens/TovLoginViewController.h"
#include "Servers/ServerEntryList.h"
#include "Session/ZTSessionAddress.h"
#include "Shell/AppServices.h"
#include "Appearance/BrandingStyle.h"
#include "ui/AlertController.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"

namespace {

const char* const LoginIncorrectTitle = "Error";
const char* const LoginIncorrectMessage = "Login incorrect";

}  // namespace

StartupAppController::Ref StartupAppController::create(std::shared_ptr<ui::ViewController> rootViewController) {
    return Ref(new StartupAppController(std::move(rootViewController)));
}

StartupAppController::~StartupAppController() {
    if (_sessionController) {
        _sessionController->removeObserver(this, SessionControllerAuthenticationStatusKey);
        _sessionController->removeObserver(this, SessionControllerContactingKey);
    }
}

std::shared_ptr<ui::ViewController> StartupAppController::topViewController() const {
    auto top = _rootViewController;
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
        auto main = ui::ViewController::create();
        BrandingStyle::applyViewStyle(*main->view());
        _orvixMainNavigationController = ui::NavigationController::create(main);
        BrandingStyle::applyNavigationControllerStyle(*_orvixMainNavigationController);
    }
    return _orvixMainNavigationController;
}

void StartupAppController::start() {
    if (!_rootViewController->presentedViewController())
        _rootViewController->presentViewController(orvixMainNavigationController(), false);
    showStartupScreen();
}

void StartupAppController::showStartupScreen() {
    Logger::logInfo("Showing startup screen...");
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
        base::Dictionary action{{WorkflowActionTypeKey, ServerSelectionActionConnect}};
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
    for (auto shown = presenter->presentedViewController(); shown; shown = shown->presentedViewController())
        if (std::dynamic_pointer_cast<ui::AlertController>(shown)) alerts.push_back(shown);
    if (presenter->presentedViewController()) presenter->dismissViewControllerAnimated(false);
    presenter->presentViewController(controller, false);
    auto top = controller;
    for (const auto& alert : alerts) {
        top->presentViewController(alert, false);
        top = alert;
    }
}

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
    switch (type->integerValue(-1)) {
        case ServerSelectionActionConnect:
            if (const base::Value* entry = action.find(ServerEntryActionKey))
                if (auto server = entry->objectAs<ServerEntry>()) connectToServer(server);
            break;
        case WorkflowActionAuthenticate:
            if (_sessionController)
                _sessionController->authenticateSessionWithUserName(action[LoginUserNameKey].textValue(),
                                                                    action[LoginPasswordKey].textValue());
            break;
        case WorkflowActionReturnToServerSelection:
        case WorkflowActionEndSession:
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
    if (!url) {
        Logger::logError("The server's address does not read as an address: " + entry->serverName().value_or(""));
        return;
    }
    // A new server ends the session with the previous one first, so that nothing of it outlives the switch.
    clearSession();
    auto controller = SessionController::create(*url, false);
    controller->session()->server()->setName(entry->serverName());
    setSessionController(controller);
    _connectingEntry = entry;
    controller->startSession();
}

void StartupAppController::setSessionController(SessionController::Ref controller) {
    if (_sessionController) {
        _sessionController->removeObserver(this, SessionControllerAuthenticationStatusKey);
        _sessionController->removeObserver(this, SessionControllerContactingKey);
    }
    _sessionController = std::move(controller);
    if (!_sessionController) {
        _connectingEntry.reset();
        contactingChanged();
        return;
    }
    std::weak_ptr<StartupAppController> weak = self();
    _sessionController->addObserver(shared_from_this(), SessionControllerAuthenticationStatusKey,
                                    [weak](base::Object&, const std::string&) {
                                        if (auto strong = weak.lock()) strong->authenticationStatusChanged();
                                    });
    _sessionController->addObserver(shared_from_this(), SessionControllerContactingKey,
                                    [weak](base::Object&, const std::string&) {
                                        if (auto strong = weak.lock()) strong->contactingChanged();
                                    });
}

void StartupAppController::contactingChanged() {
    auto selection = std::dynamic_pointer_cast<OrvixServerSelectionViewController>(
        orvixMainNavigationController()->presentedViewController());
    if (!selection) return;
    const bool contacting = _sessionController && _sessionController->isContacting();
    selection->setConnectingEntry(contacting ? _connectingEntry : nullptr);
}

void StartupAppController::clearSession() {
    if (!_sessionController) return;
    auto controller = _sessionController;
    setSessionController(nullptr);
    controller->endSession();
    // The next session's requests start from a service of their own.
    OrvixOperationService::destroyInstance();
    if (auto services = AppServices::applicationDelegate()) services->clearThumbnailCache();
}

void StartupAppController::authenticationStatusChanged() {
    auto controller = _sessionController;
    if (!controller) return;
    const auto& session = controller->session();
    const std::string serverName = session->server()->name().value_or("");
    switch (controller->authenticationStatus()) {
        case SessionAuthenticationStatus::none:
        case SessionAuthenticationStatus::pending: break;
        case SessionAuthenticationStatus::required:
            Logger::logInfo("Authentication Required");
            if (session->authenticationChallenges() < 2) {
                const auto& warning = controller->backwardsCompatibilityWarning();
                showLogin(serverName,
                          warning ? std::optional(OrvixVersionCompatibility::titleForError(*warning)) : std::nullopt,
                          warning ? std::optional(warning->localizedDescription) : std::nullopt);
            } else {
                showLogin(serverName, LoginIncorrectTitle, LoginIncorrectMessage);
            }
            break;
        case SessionAuthenticationStatus::rejected: showLogin(serverName, LoginIncorrectTitle, LoginIncorrectMessage); break;
        case SessionAuthenticationStatus::oAuthRequired:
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
            break;
    }
}

void StartupAppController::showLogin(const std::string& serverName, std::optional<std::string> title,
                                     std::optional<std::string> message) {
    auto screen = TovLoginViewController::create(serverName);
    screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    screen->setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
    screen->setDelegate(std::static_pointer_cast<TovPresentedViewControllerDelegate>(self()));
    screen->setLoginAlertTitle(std::move(title));
    screen->setLoginAlertMessage(std::move(message));
    _loginViewController = screen;
    dismissCurrentAndPresentViewController(screen);
}
