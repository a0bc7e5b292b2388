/*
 * Carries a session from the chosen server to its end for an app controller it holds weakly.
 * connectToServer creates, observes and starts a session controller; the status changes handed to
 * sessionStatusChanged then lead to a study browser request, a login or a return to the server
 * selection. startWithConfiguration sets the session up and chooses the screens by launch mode,
 * and endSessionAndItsServices takes everything down, also before a switch of server. The entry
 * being connected and the observed controller together decide which server the selection screen
 * marks as connecting.
 */
#include "Orvix/Shell/OrvixSessionLifecycle.h"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Operations/LoadImageExchangeConfigurationOperation.h"
#include "Orvix/Operations/LoadStudyBrowserOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/ServerScreens/OrvixServerSelectionViewController.h"
#include "Orvix/ServerScreens/OrvixServerSelectionWorkflowController.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/Shell/OrvixMainViewController.h"
#include "Orvix/Shell/OrvixViewerOpening.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "platform/base/DispatchQueue.h"
#include "platform/net/URL.h"
#include "platform/ui/NavigationController.h"

namespace orvix {

using namespace zentile;

namespace {

// Used both for a rejected sign-in and for a sign-in asked for again once the challenge count has
// reached 2.
const char* const LoginIncorrectTitle = "Error";
const char* const LoginIncorrectMessage = "Login incorrect";
constexpr double OlderServerAlertDelay = 1.0;

}  // namespace

// The object must be owned by a shared pointer, because observeContacting calls shared_from_this
// on it.
std::shared_ptr<OrvixSessionLifecycle> OrvixSessionLifecycle::create(std::weak_ptr<OrvixAppController> app) {
    return std::shared_ptr<OrvixSessionLifecycle>(new OrvixSessionLifecycle(std::move(app)));
}

OrvixSessionLifecycle::~OrvixSessionLifecycle() {
    // The raw pointer identifies the observer here, since shared_from_this no longer works in a
    // destructor. A controller that has already gone leaves nothing to remove.
    if (auto observed = _contactingObserved.lock()) observed->removeObserver(this, SessionControllerContactingKey);
}

// ---------------------------------------------------------------------------------------------------- the start

void OrvixSessionLifecycle::connectToServer(const base::Dictionary& action) {
    const auto app = _app.lock();
    if (!app) return;
    // The entry travels in the action dictionary. A missing key or an object of another type ends
    // in the same null, and the method returns before the running session is touched.
    const base::Value* value = action.find(ServerEntryActionKey);
    auto entry = value ? value->objectAs<ServerEntry>() : nullptr;
    if (!entry) {
        Logger::logError("A request to connect without a server entry");
        return;
    }
    // The scheme comes from the entry's security setting and the address is appended unchanged, so
    // a port given with it becomes part of the URL. The parsing comes before the old session is
    // ended: an address that cannot be read leaves that session running.
    const std::string text = (entry->isSecureConnection() ? "https://" : "http://") + entry->serverAddress().value_or("");
    auto url = net::URL::parse(text);
    if (!url) {
        Logger::logError("The server's address does not read as an address: " + entry->serverName().value_or(""));
        return;
    }
    // A new server ends the session with the previous one first, so that nothing of it outlives the switch (its
    // sign-in at the server included); the screens stay, the server selection that asked among them.
    if (app->sessionController()) endSessionAndItsServices();
    auto controller = SessionController::create(*url, false);
    app->appWorkflowController()->setSessionController(controller);
    controller->session()->server()->setName(entry->serverName());
    // Set after the old session has ended, which resets this field, and before startSession, so
    // that a contacting change raised inside that call already finds its entry and its observer.
    _connectingEntry = entry;
    observeContacting(controller);
    controller->startSession();
}

// At most one controller is observed at a time: the previous one is released first, and a null
// controller only stops the observing.
void OrvixSessionLifecycle::observeContacting(const SessionController::Ref& controller) {
    if (auto observed = _contactingObserved.lock()) observed->removeObserver(this, SessionControllerContactingKey);
    _contactingObserved = controller;
    if (!controller) return;
    // The callback captures this object weakly, so the callback itself does not keep it alive, and
    // a change that arrives after its end is ignored.
    std::weak_ptr<OrvixSessionLifecycle> weak = std::static_pointer_cast<OrvixSessionLifecycle>(shared_from_this());
    controller->addObserver(shared_from_this(), SessionControllerContactingKey, [weak](base::Object&, const std::string&) {
        if (auto strong = weak.lock()) strong->contactingChanged();
    });
}

// Works the mark out from the present state instead of from the notification, so it can also be
// called directly, as the end of a session does.
void OrvixSessionLifecycle::contactingChanged() const {
    const auto app = _app.lock();
    if (!app) return;
    // Only a server selection presented directly by the navigation controller is updated; with any
    // other screen there, or none, the cast gives null.
    auto selection = std::dynamic_pointer_cast<OrvixServerSelectionViewController>(
        app->orvixMainNavigationController()->presentedViewController());
    if (!selection) return;
    const auto& controller = app->sessionController();
    // The app's current controller must also be the observed one, so a controller that has been
    // replaced cannot mark the new entry. In every other case null is passed, which takes the
    // place of an earlier entry.
    const bool contacting = controller && controller == _contactingObserved.lock() && controller->isContacting();
    selection->setConnectingEntry(contacting ? _connectingEntry : nullptr);
}

// The key path only selects the handler, which reads the new value from the controller itself. A
// change under any other key is logged and goes no further.
void OrvixSessionLifecycle::sessionStatusChanged(const std::string& keyPath, SessionController& controller) {
    Logger::logInfo("URL launch mode: " + std::to_string(static_cast<long>(controller.session()->urlLaunchMode())));
    if (keyPath == SessionControllerAuthenticationStatusKey) {
        authenticationStatusChanged(controller);
    } else if (keyPath == SessionControllerCompatibilityStatusKey) {
        compatibilityStatusChanged(controller);
    }
}

void OrvixSessionLifecycle::authenticationStatusChanged(SessionController& controller) const {
    const auto app = _app.lock();
    if (!app) return;
    const auto& session = controller.session();
    const std::string serverName = session->server()->name().value_or("");
    switch (controller.authenticationStatus()) {
        case SessionAuthenticationStatus::none:
        case SessionAuthenticationStatus::pending: break;
        case SessionAuthenticationStatus::accepted:
        case SessionAuthenticationStatus::notRequired:
            // Only the request is made here; the change of screens is left to
            // startWithConfiguration.
            requestOperation(static_cast<std::int64_t>(OrvixOperation::StudyBrowser));
            break;
        case SessionAuthenticationStatus::required:
            Logger::logInfo("Authentication Required");
            // With a count of 0 or 1 the login opens with the compatibility warning as its title
            // and message, or with neither when there is no warning. From 2 on an earlier attempt
            // is taken to have failed, and the error text replaces the warning.
            if (session->authenticationChallenges() < 2) {
                const auto& warning = controller.backwardsCompatibilityWarning();
                app->showLoginWithServerName(
                    serverName, warning ? std::optional(OrvixVersionCompatibility::titleForError(*warning)) : std::nullopt,
                    warning ? std::optional(warning->localizedDescription) : std::nullopt);
            } else {
                app->showLoginWithServerName(serverName, LoginIncorrectTitle, LoginIncorrectMessage);
            }
            break;
        case SessionAuthenticationStatus::oAuthRequired: app->openSystemBrowserForOAuth(); break;
        case SessionAuthenticationStatus::rejected:
            app->showLoginWithServerName(serverName, LoginIncorrectTitle, LoginIncorrectMessage);
            break;
    }
}

void OrvixSessionLifecycle::compatibilityStatusChanged(SessionController& controller) const {
    // Both conditions must hold: an incompatible server found while the sign-in is still pending
    // changes nothing here.
    if (controller.compatibilityStatus() != VersionCompatibilityStatus::incompatible ||
        controller.authenticationStatus() != SessionAuthenticationStatus::accepted)
        return;
    const auto app = _app.lock();
    if (!app) return;
    // The operations are cancelled first, while the screens and controllers they were started for
    // still exist.
    OrvixOperationService::cancelAllOperations();
    app->clearViewAndWorkflowControllers();
    app->showServerSelection();
}

void OrvixSessionLifecycle::openSystemBrowserForOAuth() const {
    const auto app = _app.lock();
    // The conditional makes a temporary shared pointer, which the reference keeps alive to the end
    // of the method, so the controller outlasts the opening of its URL.
    const auto& controller = app ? app->sessionController() : nullptr;
    if (!controller || !controller->oAuthUrl()) return;
    if (auto services = AppServices::applicationDelegate()) services->openURL(*controller->oAuthUrl());
}

void OrvixSessionLifecycle::requestOperation(std::int64_t kind) const {
    const auto app = _app.lock();
    if (!app) return;
    // The app controller, not this object, is passed as the operation's client.
    OrvixOperationService::getSharedInstance()->performOperationWithParams(
        {{OperationTypeKey, kind}}, std::static_pointer_cast<OrvixOperationServiceClientProtocol>(app));
}

// ---------------------------------------------------------------------------------------------------- the set-up

void OrvixSessionLifecycle::startWithConfiguration(const Session::Ref& session,
                                                   const StudyBrowserConfiguration::Ref& configuration,
                                                   std::int64_t operationStatus) {
    const auto app = _app.lock();
    if (!app || !session) return;
    // 2. Idle timeout, restricted mode and the first image-exchange request; 3. the second request.
    app->setupSessionWithSession(session, configuration, operationStatus);
    requestOperation(static_cast<std::int64_t>(OrvixOperation::ImageExchangeConfig));

    // A collaboration participant is handled first and returns, so the compatibility check below
    // does not apply to that launch.
    const URLLaunchMode mode = session->urlLaunchMode();
    if (mode == URLLaunchMode::collaboration) {
        // 5. A participant joins.
        Logger::logInfo("Starting participant collaboration...");
        app->mainNavigationItemController()->setNavigationState(OrvixNavigationStateCollaborationParticipant);
        app->showCollaboration();
        return;
    }
    // 4. Every other launch.
    const auto& compatibility = session->server()->versionCompatibility();
    // A server without compatibility data passes. For an incompatible one the method stops before
    // any screen is changed, by which time the set-up and the requests above have already been
    // made.
    if (compatibility && compatibility->checkClientServerCompatibility() == VersionCompatibilityStatus::incompatible)
        return;
    Logger::logInfo("Authentication Accepted");
    switch (mode) {
        case URLLaunchMode::none:
        case URLLaunchMode::addServer:
        case URLLaunchMode::removeServer: {
            // The screens of the session take the place of the login screen.
            app->dismissPresentedViewController(*app->orvixMainViewController());
            app->toggleStudyBrowser();
            app->showSearch();
            if (compatibility && compatibility->delayBrackwellOlderServerAlert()) {
                // The delayed block holds the app controller weakly, so waiting for the alert does
                // not prolong its life.
                std::weak_ptr<OrvixAppController> weak = app;
                base::DispatchQueue::main()->after(OlderServerAlertDelay, [weak] {
                    if (auto strong = weak.lock()) strong->displayLegacyBrackwellOlderServerAlert();
                });
            }
            break;
        }
        case URLLaunchMode::imageViewer:
        case URLLaunchMode::studyList:
        case URLLaunchMode::seriesList: {
            // The launch carries on once whatever is presented has gone.
            std::weak_ptr<OrvixAppController> weak = app;
            // The session is checked again when the block runs, because it may have ended since
            // the block was made.
            auto carryOn = [weak] {
                if (auto strong = weak.lock(); strong && strong->sessionController())
                    strong->urlLaunchController()->parseLaunchedURL();
            };
            const auto& navigation = app->orvixMainNavigationController();
            if (navigation->presentedViewController()) {
                navigation->dismissViewControllerAnimated(false, carryOn);
            } else {
                // With nothing presented there is no dismissal whose completion could run the
                // block, so it is queued on the main queue instead.
                base::DispatchQueue::main()->async(carryOn);
            }
            break;
        }
        // A redirect gets no screens here, and collaboration has already returned above.
        case URLLaunchMode::redirect:
        case URLLaunchMode::collaboration: break;
    }
}

void OrvixSessionLifecycle::setupSessionWithSession(const Session::Ref& session,
                                                    const StudyBrowserConfiguration::Ref& configuration,
                                                    std::int64_t operationStatus) {
    if (!session) return;
    // A session opened by a launch URL becomes restricted when the server restricts such launches.
    if (session->launchedFromURL())
        session->setRestrictedMode(session->restrictedMode() || (configuration && configuration->restrictedURLLaunchMode()));

    // The server's logout timer, when it gives a usable one (none, not a number or below 0 counts as none).
    const std::optional<double> timer = configuration ? configuration->inactivityLogoutTimer() : std::nullopt;
    // A timer of 900 from an operation with status 0 is used, and so is 0. A timer of -5, an
    // infinite one, or any timer from an operation with another status gives way to the client's
    // own timeout.
    const bool serverTimer = operationStatus == 0 && timer && std::isfinite(*timer) && *timer >= 0;
    // Only a number that cannot be used is logged, such as -5 or infinity. A missing timer, one
    // that is not a number, and a failed operation fall back without this message.
    if (timer && !std::isnan(*timer) && !serverTimer && operationStatus == 0)
        Logger::logInfo("The server's logout timer is not a usable number of seconds");
    // The timer is dereferenced only when serverTimer is true, which includes that it has a value.
    const double seconds = serverTimer ? *timer : AppConfiguration::sharedAppConfiguration()->clientIdleTimeout();
    if (auto services = AppServices::applicationDelegate()) services->updateIdleTimeoutSettings(seconds);
    Logger::logInfo(serverTimer ? "Load Studybrowser did finish: setting idleTimeout to server value"
                                : "Load Studybrowser did finish: setting idleTimeout to app default");

    requestOperation(static_cast<std::int64_t>(OrvixOperation::ImageExchangeConfig));

    // A collaboration URL always restricts. Another launch URL does so only when the session is in
    // restricted mode, and a session in restricted mode without a launch URL is not restricted by
    // this test.
    const bool restricted =
        (session->restrictedMode() && session->launchedFromURL()) || session->launchedFromCollaborationURL();
    // Search is only ever switched off here; an unrestricted session keeps the setting it came
    // with.
    if (restricted) session->setAllowSearch(false);
    _sessionSetUp = true;
    const auto app = _app.lock();
    if (!app) return;
    // A menu opened before sign-in belonged to the screens that are gone now.
    app->closeImageViewerMenu();
    app->mainNavigationItemController()->enableNavigationBar(true);
    // Called with false as well as true, so each set-up states the mode anew.
    app->enableRestrictedMode(restricted);
}

void OrvixSessionLifecycle::setupImageExchangeWithSession(const Session::Ref& session, const base::Array& configuration) {
    if (!session || !session->server()) return;
    // The two lists run in parallel: the name and the identifier at one index belong to the same
    // action. An entry is therefore taken whole or skipped whole. Of three entries whose second
    // has no text identifier, both lists keep two, and index 1 holds the third entry.
    std::vector<std::string> names;
    base::Array actions;
    for (const base::Value& entry : configuration) {
        const base::Dictionary* action = entry.dictionary();
        if (!action) continue;
        const base::Value& name = (*action)["name"];
        const base::Value& identifier = (*action)["id"];
        if (!name.isText() || !identifier.isText()) continue;
        names.push_back(name.textValue());
        actions.push_back(identifier);
    }
    // Both lists are handed over even when they are empty, so a configuration without usable
    // entries leaves no earlier actions in place.
    session->server()->setImageExchangeActions(std::move(actions));
    session->server()->setImageExchangeNames(std::move(names));
}

// ---------------------------------------------------------------------------------------------------- the end

void OrvixSessionLifecycle::endSessionAndItsServices() {
    const auto app = _app.lock();
    if (!app) return;
    const auto& workflow = app->appWorkflowController();
    // A strong copy, not a reference, so the controller outlives its removal from the workflow
    // controller further down.
    auto controller = app->sessionController();
    if (controller) controller->endSession();
    // The const getter is called, and a null answer means there is no imaging service to
    // disconnect. An existing one is disconnected before the workflow controller lets go of it.
    if (auto imaging = std::as_const(*workflow).imagingServiceController()) {
        imaging->disconnectSynchronously(true);
        workflow->setImagingServiceController(nullptr);
    }
    app->viewerOpening().dropImagingViewController();
    workflow->setSessionController(nullptr);
    observeContacting(nullptr);
    _connectingEntry.reset();
    // Called by hand because the observer has just been removed and no notification will come.
    // With the session controller already null, contacting works out as false and the selection
    // screen loses its connecting mark.
    contactingChanged();
    OrvixOperationService::destroyInstance();
    // Replaces the timeout that setupSessionWithSession set for the session now ended.
    if (auto services = AppServices::applicationDelegate()) services->updateIdleTimeoutSettings(0);
}

}  // namespace orvix
