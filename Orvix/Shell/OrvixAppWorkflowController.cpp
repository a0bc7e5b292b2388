/*
 * Stands between a session's screens and the app controller. It makes the login, collaboration
 * login, image-exchange and app-state screens with itself as their delegate, and passes their
 * actions and dismissals up to its own delegate, which it holds weakly. The one action it carries
 * out itself is launching a URL, which starts a new session controller. That session controller is
 * the shared state: the URL launch controller and the imaging service controller are fed from it
 * on demand. The delegate must be set before the session controller, because its status
 * observation is registered only at that moment.
 */
#include "Orvix/Shell/OrvixAppWorkflowController.h"

#include "Orvix/Sharing/OrvixCollaborationLoginViewController.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Help/AppStateViewController.h"
#include "Orvix/Help/InformationDisplay.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Menu/ImageExchangeFormViewController.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/SessionControl/Session.h"
#include "Orvix/ServerScreens/TovLoginViewController.h"
#include "Orvix/Services/AppServices.h"
#include "platform/net/URL.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace orvix {

using namespace zentile;

OrvixAppWorkflowController::Ref OrvixAppWorkflowController::create() {
    auto controller = Ref(new OrvixAppWorkflowController);
    controller->init();
    return controller;
}

// Kept apart from construction because shared_from_this needs an owning shared_ptr, which create()
// has set up by the time it calls this.
void OrvixAppWorkflowController::init() {
    _ttfsLogger = TtfsLogger::create();
    _ttfsLogger->setDelegate(std::static_pointer_cast<OrvixAppWorkflowController>(shared_from_this()));
}

// Deregisters by the stored address, since the weakly held delegate may already be gone and could
// no longer supply it.
OrvixAppWorkflowController::~OrvixAppWorkflowController() {
    if (_sessionController && _observerAddress) {
        _sessionController->removeObserver(_observerAddress, SessionControllerAuthenticationStatusKey);
        _sessionController->removeObserver(_observerAddress, SessionControllerCompatibilityStatusKey);
    }
}

// Moves the observation of both status keys from the old session controller to the new one. Null
// is accepted and just ends the observation. Without a live delegate that is also a base::Object,
// the controller is stored but nobody observes it, and setting a delegate later does not make up
// for that.
void OrvixAppWorkflowController::setSessionController(SessionController::Ref controller) {
    if (_sessionController && _observerAddress) {
        _sessionController->removeObserver(_observerAddress, SessionControllerAuthenticationStatusKey);
        _sessionController->removeObserver(_observerAddress, SessionControllerCompatibilityStatusKey);
    }
    _observer.reset();
    _observerAddress = nullptr;
    _sessionController = std::move(controller);
    if (!_sessionController) return;
    auto delegate = _delegate.lock();
    auto observer = std::dynamic_pointer_cast<base::Object>(delegate);
    if (!observer) return;
    std::weak_ptr<OrvixWorkflowControllerDelegate> weak = delegate;
    // The callback holds the delegate weakly, so the session controller does not keep it alive
    // through this closure; reports arriving after its end are dropped.
    auto report = [weak](base::Object& object, const std::string& keyPath) {
        if (auto strong = weak.lock()) strong->observeValueForKeyPath(keyPath, object);
    };
    _sessionController->addObserver(observer, SessionControllerAuthenticationStatusKey, report);
    _sessionController->addObserver(observer, SessionControllerCompatibilityStatusKey, report);
    _observer = observer;
    // This is the address of the base::Object part, as given to addObserver. With several base
    // classes it can differ from the delegate interface's address, so removal has to use this one.
    _observerAddress = observer.get();
}

const OrvixURLLaunchController::Ref& OrvixAppWorkflowController::urlLaunchController() {
    if (!_urlLaunchController) {
        _urlLaunchController = OrvixURLLaunchController::create();
        _urlLaunchController->setDelegate(std::static_pointer_cast<OrvixAppWorkflowController>(shared_from_this()));
    }
    // Refreshed on every call, so a launch controller made for an earlier session gets the current
    // one, or null when there is none.
    _urlLaunchController->setSessionController(_sessionController);
    return _urlLaunchController;
}

std::shared_ptr<TovLoginViewController> OrvixAppWorkflowController::getLoginViewControllerForServer(
    const std::string& serverName) {
    auto screen = TovLoginViewController::create(serverName);
    screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    screen->setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
    screen->setDelegate(std::static_pointer_cast<OrvixAppWorkflowController>(shared_from_this()));
    return screen;
}

const std::shared_ptr<InformationDisplay>& OrvixAppWorkflowController::informationDisplay() {
    if (!_informationDisplay) {
        _informationDisplay = InformationDisplay::create();
        _informationDisplay->setDelegate(std::static_pointer_cast<OrvixAppWorkflowController>(shared_from_this()));
    }
    return _informationDisplay;
}

std::shared_ptr<ui::ViewController> OrvixAppWorkflowController::getHelpPagesViewController() {
    return informationDisplay()->getInformationDisplayController();
}

std::shared_ptr<AppStateViewController> OrvixAppWorkflowController::getAppStateViewControllerWithFramework(
    const std::shared_ptr<ZTFramework>& framework) {
    auto page = AppStateViewController::create(framework);
    page->setDelegate(std::static_pointer_cast<OrvixAppWorkflowController>(shared_from_this()));
    return page;
}

std::shared_ptr<ImageExchangeFormViewController> OrvixAppWorkflowController::getImageExchangeViewControllerForServer(
    const std::optional<base::Dictionary>&) {
    auto form = ImageExchangeFormViewController::create();
    form->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    form->setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
    form->setDelegate(std::static_pointer_cast<OrvixAppWorkflowController>(shared_from_this()));
    // Reads the field, not the accessor, so that opening the form never creates an imaging service
    // controller. The imaging session takes precedence over the session controller's; with
    // neither, or no server, the form is returned without actions.
    std::shared_ptr<Session> session = _imagingServiceController ? _imagingServiceController->session() : nullptr;
    if (!session && _sessionController) session = _sessionController->session();
    if (const auto server = session ? session->server() : nullptr) {
        std::vector<std::string> ids;
        for (const auto& id : server->imageExchangeActions()) ids.push_back(id.textValue());
        form->setActionIds(std::move(ids));
        form->setActionNames(server->imageExchangeNames());
    }
    return form;
}

std::shared_ptr<OrvixCollaborationLoginViewController> OrvixAppWorkflowController::getCollaborationLoginViewController() {
    auto screen = OrvixCollaborationLoginViewController::create();
    screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    screen->setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
    screen->setDelegate(std::static_pointer_cast<OrvixAppWorkflowController>(shared_from_this()));
    return screen;
}

// Made once from the session of that moment and null while there is no session controller. A later
// setSessionController leaves an existing one in place.
const std::shared_ptr<ImagingServiceController>& OrvixAppWorkflowController::imagingServiceController() {
    if (!_imagingServiceController && _sessionController)
        _imagingServiceController = ImagingServiceController::create(_sessionController->session());
    return _imagingServiceController;
}

// Rotation is held back only while an existing imaging service controller is loading.
bool OrvixAppWorkflowController::shouldAutorotate() const {
    return !_imagingServiceController || !_imagingServiceController->isAppInLoadingState();
}

void OrvixAppWorkflowController::dismissPresentedViewController(ui::ViewController& controller) {
    if (auto delegate = _delegate.lock()) delegate->dismissPresentedViewController(controller);
}

// The launch key decides alone: a dictionary that also has a workflow type is still treated as a
// launch action.
void OrvixAppWorkflowController::performAction(const base::Dictionary& action) {
    if (action.find(URLLaunchActionTypeKey)) {
        performURLLaunchAction(action);
    } else {
        sendActionToDelegate(action);
    }
}

// Types 0 and 1 go on to the delegate, as does a value that falls back to -1. A launch URL may
// come as a URL value or as text; if neither parses, the current session stays untouched.
void OrvixAppWorkflowController::performURLLaunchAction(const base::Dictionary& action) {
    if (action[URLLaunchActionTypeKey].integerValue(-1) != URLLaunchActionLaunchURL) {
        sendActionToDelegate(action);
        return;
    }
    const base::Value& launch = action[LaunchURLActionKey];
    std::optional<net::URL> url =
        launch.url() ? net::URL::parse(launch.url()->absoluteString) : net::URL::parse(launch.textValue());
    if (!url) {
        Logger::logError("A launch action without a launch URL");
        return;
    }
    // Replaces the session first, so the delegate is already observing the new one when the launch
    // controller receives it.
    setSessionController(SessionController::create(*url, true));
    urlLaunchController()->setSessionController(_sessionController);
}

void OrvixAppWorkflowController::sendActionToDelegate(const base::Dictionary& action) {
    auto delegate = _delegate.lock();
    if (!delegate) return;
    if (delegate->respondsToPerformAction()) {
        delegate->performAction(action);
    } else {
        // No screen in particular (a screen of none): the app controller closes what it presents.
        delegate->dismissPresentedViewController(*ui::ViewController::create());
    }
}

}  // namespace orvix
