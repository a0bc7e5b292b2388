/*
 * Leads the application from the choice of a server through sign-in to the session's screens, and
 * back again when the session ends. Requests arrive as dictionaries in performAction; a connect
 * request makes a session controller, whose authentication status leads to the login screen or to
 * an operation, and that operation's result starts the session's screens. Full screens are
 * presented over one navigation controller, while the study browser is content inside the main
 * view. Child controllers are made on first use and dropped by clearViewAndWorkflowControllers, so
 * the next session gets new ones. That teardown ends in endSessionAndItsServices, which
 * connectToServer calls alone to keep the server selection on screen.
 */
#include "Shell/OrvixAppController.h"
#include "Dictation/BaseDictationViewController.h"

#include <utility>
#include <vector>

#include "Appearance/BrandingStyle.h"
#include "Configuration/AppConfiguration.h"
#include "Logging/Logger.h"
#include "Logging/UserPreferences.h"
#include "Help/AppStateViewController.h"
#include "ImagingSession/ImagingServiceController.h"
#include "Operations/LoadImageExchangeConfigurationOperation.h"
#include "Operations/LoadStudyBrowserOperation.h"
#include "Operations/OrvixOperationService.h"
#include "ServerScreens/OrvixServerSelectionViewController.h"
#include "ServerScreens/TovLoginViewController.h"
#include "Servers/OrvixVersionCompatibility.h"
#include "Servers/ServerEntryList.h"
#include "Services/AppServices.h"
#include "Search/OrvixSearchPanelViewController.h"
#include "Search/SearchParameters.h"
#include "Shell/OrvixMainViewController.h"
#include "StudyBrowser/OrvixStudyBrowserViewController.h"
#include "StudyBrowser/OrvixStudyBrowserWorkflowController.h"
#include "StudyBrowser/PatientQueryController.h"
#include "TovUIElements/OrvixProgressMonitorViewController.h"
#include "TovUIElements/TextViewController.h"
#include "TovUIElements/ContentControllerPresentation.h"
#include "TovUIElements/WebViewController.h"
#include "ViewerScreen/ImagingViewController.h"
#include "base/DispatchQueue.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationItem.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"

namespace {

const char* const LoginIncorrectTitle = "Error";
const char* const LoginIncorrectMessage = "Login incorrect";
constexpr double OlderServerAlertDelay = 1.0;

std::shared_ptr<AppServices> applicationDelegate() { return AppServices::applicationDelegate(); }

}  // namespace

// Creation takes two steps because init() hands out self(), which works only once a shared pointer
// owns the object; called from the constructor it would fail.
OrvixAppController::Ref OrvixAppController::create() {
    auto controller = Ref(new OrvixAppController);
    controller->init();
    return controller;
}

void OrvixAppController::init() {
    _appWorkflowController = OrvixAppWorkflowController::create();
    _appWorkflowController->setDelegate(std::static_pointer_cast<OrvixWorkflowControllerDelegate>(self()));
}

OrvixAppController::~OrvixAppController() {
    // The observed controller is held weakly and may be gone already. The removal goes by the
    // plain pointer, since shared_from_this cannot be used any more in a destructor.
    if (auto observed = _contactingObserved.lock()) observed->removeObserver(this, SessionControllerContactingKey);
    // The observation ends with the session controller's place in the workflow controller.
    if (_appWorkflowController) _appWorkflowController->setSessionController(nullptr);
}

void OrvixAppController::notAvailable(const std::string& what) {
    Logger::logInfo(what + ": not available in this version of the application");
}

// Follows the chain of presented controllers to its end: with a root that presents the login,
// which presents the help, the result is the help. Null when the root controller no longer exists,
// and the root itself when it presents nothing.
std::shared_ptr<ui::ViewController> OrvixAppController::topViewController() const {
    auto top = _rootViewController.lock();
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

// ---------------------------------------------------------------------------------------------------- controllers

const OrvixServerSelectionWorkflowController::Ref& OrvixAppController::serverSelectionWorkflowController() {
    // The teardown resets this member, so the next call after a session's end builds a new
    // controller with a new delegate link.
    if (!_serverSelectionWorkflowController) {
        _serverSelectionWorkflowController = OrvixServerSelectionWorkflowController::create();
        _serverSelectionWorkflowController->setDelegate(std::static_pointer_cast<OrvixWorkflowControllerDelegate>(self()));
    }
    return _serverSelectionWorkflowController;
}

const OrvixSearchWorkflowController::Ref& OrvixAppController::searchWorkflowController() {
    if (!_searchWorkflowController) {
        _searchWorkflowController = OrvixSearchWorkflowController::create();
        _searchWorkflowController->setupSearchWorkflowController();
        _searchWorkflowController->setDelegate(std::static_pointer_cast<OrvixWorkflowControllerDelegate>(self()));
        // Before the first sign-in this configuration is still null.
        // startImageViewerUsingConfiguration hands the real one over later, to the controller made
        // here.
        _searchWorkflowController->setStudyBrowserConfiguration(_studyBrowserConfiguration);
    }
    return _searchWorkflowController;
}

// Returns null while there is no session, so callers must test the result. It is a reference to
// the member itself: after a teardown the same reference reads null, and it must not be kept
// across one.
const std::shared_ptr<OrvixStudyBrowserWorkflowController>& OrvixAppController::studyBrowserWorkflowController() {
    if (!_studyBrowserWorkflowController && sessionController()) {
        auto controller = OrvixStudyBrowserWorkflowController::create(sessionController(),
                                                                       _appWorkflowController->imagingServiceController());
        // The spinner is placed in the main view and handed to the query controller before the
        // browser is returned, so the first search a caller starts already has it.
        auto spinner = OrvixProgressMonitorViewController::create("Loading...");
        showContentViewController(*orvixMainViewController(), spinner);
        controller->patientQueryController()->setProgressSpinner(spinner);
        controller->setStudyBrowserViewControllerDelegate(std::static_pointer_cast<OrvixStudyBrowserViewControllerDelegate>(self()));
        // Stored last, when the query's spinner and the delegate are in place, so the member does
        // not refer to a half-wired controller.
        _studyBrowserWorkflowController = std::move(controller);
    }
    return _studyBrowserWorkflowController;
}

const std::shared_ptr<OrvixMainViewController>& OrvixAppController::orvixMainViewController() {
    if (!_orvixMainViewController) {
        _orvixMainViewController = OrvixMainViewController::create();
        BrandingStyle::applyViewStyle(*_orvixMainViewController->view());
        // What the main screen pushes (a report page) goes back with "Done".
        _orvixMainViewController->navigationItem()->setBackBarButtonItem(
            ui::BarButtonItem::create("Done", ui::BarButtonItemStyle::Plain));
    }
    return _orvixMainViewController;
}

const std::shared_ptr<ui::NavigationController>& OrvixAppController::orvixMainNavigationController() {
    if (!_orvixMainNavigationController) {
        // The member is set before the bar is filled. The call to mainNavigationItemController()
        // below creates the item controller if need be, which is why the lines after it can use
        // that member directly.
        _orvixMainNavigationController = ui::NavigationController::create(orvixMainViewController());
        BrandingStyle::applyNavigationControllerStyle(*_orvixMainNavigationController);
        mainNavigationItemController()->resetNavigationBar();  // the bar's title
        setupNavigationItems();
        _mainNavigationItemController->setNavigationState(OrvixNavigationStateNormal);
        // The study browser and the search need a session: until one is set up only the menu is usable.
        _mainNavigationItemController->enableNavigationBar(false);
    }
    return _orvixMainNavigationController;
}

const OrvixMainNavigationItemController::Ref& OrvixAppController::mainNavigationItemController() {
    if (!_mainNavigationItemController) {
        // On the bar's top item, the main view controller's.
        _mainNavigationItemController = OrvixMainNavigationItemController::create(orvixMainViewController()->navigationItem());
    }
    return _mainNavigationItemController;
}

// Called when the bar is first built and again after a teardown has reset it. The buttons hold
// this controller through a weak target, so the bar, which the controller owns, does not keep its
// owner alive.
void OrvixAppController::setupNavigationItems() {
    const auto target = std::weak_ptr<base::Object>(shared_from_this());
    auto imageItem = [&](const char* imageName, void (OrvixAppController::*action)(), const char* actionName) {
        return ui::BarButtonItem::createWithImage(ui::Image::imageNamed(imageName), ui::BarButtonItemStyle::Plain, target,
                                                  base::Selector(action, actionName));
    };
    auto& items = mainNavigationItemController();
    items->addBarButtonItem(imageItem("StudyBrowser", &OrvixAppController::toggleStudyBrowser, "toggleStudyBrowser"),
                            StudyBrowserButtonKey);
    items->addBarButtonItem(ui::BarButtonItem::createWithSystemItem(
                                ui::BarButtonSystemItem::Search, target,
                                base::Selector(&OrvixAppController::showSearch, "showSearch")),
                            SearchButtonKey);
    items->addBarButtonItem(imageItem("Menu", &OrvixAppController::toggleImageViewerMenu, "toggleImageViewerMenu"),
                            MenuButtonKey);
}

// ---------------------------------------------------------------------------------------------------- actions

void OrvixAppController::performAction(const base::Dictionary& action) {
    if (action.find(WorkflowActionTypeKey)) {
        performWorkflowAction(action);
    } else if (action.find(URLLaunchActionTypeKey)) {
        performURLLaunchAction(action);
    } else {
        Logger::logInfo("Invalid action request sent to app controller");
    }
}

void OrvixAppController::performURLLaunchAction(const base::Dictionary& action) {
    switch (action[URLLaunchActionTypeKey].integerValue(-1)) {
        case URLLaunchActionStudyBrowser: launchStudyBrowserWithUrlParams(action["urlParams"]); break;
        case URLLaunchActionImageViewer: launchImageViewerFromPath(action["datasetPath"].textValue()); break;
        default: Logger::logInfo("Unhandled URL launch action request sent to app controller"); break;
    }
}

void OrvixAppController::performWorkflowAction(const base::Dictionary& action) {
    const base::Value& type = action[WorkflowActionTypeKey];
    // A type that is not a number becomes -1 instead of being converted, so a text such as "3"
    // does not set off the action with that value.
    const std::int64_t value = type.isNumber() ? type.integerValue(-1) : -1;
    switch (value) {
        case WorkflowActionConnectToServer: connectToServer(action); break;
        case WorkflowActionShowSearch: showSearch(); break;
        case WorkflowActionShowHelp:
            // With a session set up the help replaces the current screen. _sessionSetUp is cleared
            // by the teardown, so after a session's end the help goes over the server selection
            // again.
            if (_sessionSetUp) {
                dismissCurrentAndPresentViewController(_appWorkflowController->getHelpPagesViewController());
            } else {
                // Before sign-in the server selection or the login stays under the help, to come back when it
                // closes: nothing else would lead on from an empty main screen.
                std::shared_ptr<ui::ViewController> top = orvixMainNavigationController();
                while (top->presentedViewController()) top = top->presentedViewController();
                top->presentViewController(_appWorkflowController->getHelpPagesViewController(), false);
            }
            break;
        case WorkflowActionAuthenticate:
            if (const auto& controller = sessionController())
                controller->authenticateSessionWithUserName(action[LoginUserNameKey].textValue(),
                                                            action[LoginPasswordKey].textValue());
            break;
        case WorkflowActionJoinCollaboration:
            signIntoCollaborationWithName(action["UserName"].textValue(), action["Email"].textValue());
            break;
        case WorkflowActionLoadSearchResults: {
            // The screen that asked for the search is closed before the parameters are read, so it
            // also goes when they are missing and the request ends in the log.
            dismissPresentedViewController(*orvixMainViewController());
            auto parameters = action["SearchParameters"].objectAs<SearchParameters>();
            if (!parameters) {
                Logger::logError("A search without its parameters");
                break;
            }
            loadSearchResultsWithParameterDictionary(parameters->parameterDictionary());
            break;
        }
        case WorkflowActionReturnToServerSelection:
        case WorkflowActionCancelCollaborationLogin:
        case WorkflowActionEndSession:
            // The teardown must come before the new screen: it resets the server selection's
            // workflow controller, and in the other order the screen just shown would lose the
            // controller behind it.
            clearViewAndWorkflowControllers();
            showServerSelection();
            break;
        case WorkflowActionShowImageExchangeForm: showImageExchangeFormView(); break;
        case WorkflowActionShowCine:
            if (const auto& viewer = imagingViewController()) viewer->showCine();
            break;
        case WorkflowActionShowCollaborationInfo: showCollaborationInfoView(); break;
        case WorkflowActionShowImageQuality:
            if (const auto& viewer = imagingViewController()) viewer->jpegQualityMenuSelected();
            break;
        case WorkflowActionToggleInteractionMode:
            if (const auto& viewer = imagingViewController()) viewer->toggleInteractionMode();
            break;
        case WorkflowActionShowAppState: showAppStateView(); break;
        case WorkflowActionDismissMenus: dismissImageViewerMenu(); break;
        case WorkflowActionShowAlert: {
            std::weak_ptr<OrvixAppController> weak = self();
            // Showing the alert replaces the current screen and ends the session, so it is queued
            // and does not run inside the call that asked for it. The dictionary is captured by
            // value because the block outlives this call.
            base::DispatchQueue::main()->async([weak, action] {
                if (auto strong = weak.lock()) strong->showAlertWithActionParameters(action);
            });
            break;
        }
        case WorkflowActionRestrictNavigation: {
            const base::Value& state = action[NavigationStateActionKey];
            mainNavigationItemController()->setSearchIsRestricted(true);
            // A state that is missing or not a number is taken as 0. The restriction on the search
            // is set in either case.
            mainNavigationItemController()->setNavigationState(
                static_cast<std::uint64_t>(state.isNumber() ? state.integerValue(0) : 0));
            break;
        }
        case WorkflowActionClearControllers: clearViewAndWorkflowControllers(); break;
        case WorkflowActionLogTimeToFirstSlice: {
            const base::Value& seconds = action[ActionParamKey];
            if (!seconds.isNumber()) {
                Logger::logInfo("A time to first slice without a number of seconds");
                break;
            }
            // Only an imaging session that exists has a time to first slice to report.
            if (const auto& imaging = std::as_const(*_appWorkflowController).imagingServiceController())
                imaging->cmdLogTtfs(static_cast<float>(seconds.doubleValue()));
            break;
        }
        case WorkflowActionToggleDictationOverlay:
            if (const auto& viewer = imagingViewController()) viewer->toggleDictationOverlay();
            break;
        default: Logger::logInfo("Unhandled workflow action request sent to app controller"); break;
    }
}

// A bad request returns before anything is changed: an entry that is missing or an address that
// cannot be parsed leaves the running session as it was. Only after both checks is the old session
// ended and the new one made.
void OrvixAppController::connectToServer(const base::Dictionary& action) {
    const base::Value* value = action.find(ServerEntryActionKey);
    auto entry = value ? value->objectAs<ServerEntry>() : nullptr;
    if (!entry) {
        Logger::logError("A request to connect without a server entry");
        return;
    }
    // The entry's secure flag picks the scheme. An entry without an address leaves the bare
    // scheme, and the parser decides what becomes of it.
    const std::string text = (entry->isSecureConnection() ? "https://" : "http://") + entry->serverAddress().value_or("");
    auto url = net::URL::parse(text);
    if (!url) {
        Logger::logError("The server's address does not read as an address: " + entry->serverName().value_or(""));
        return;
    }
    // A new server ends the session with the previous one first, so that nothing of it outlives the switch (its
    // sign-in at the server included); the screens stay, the server selection that asked among them.
    if (sessionController()) endSessionAndItsServices();
    auto controller = SessionController::create(*url, false);
    _appWorkflowController->setSessionController(controller);
    // The server gets its name before the session starts, because authenticationStatusChanged
    // reads it for the title of the login screen.
    controller->session()->server()->setName(entry->serverName());
    // The entry and the observer must be in place before startSession(): contactingChanged uses
    // the entry to mark the server being contacted, and a change raised before the observer exists
    // would be missed.
    _connectingEntry = entry;
    observeContacting(controller);
    controller->startSession();
}

// Moves the observation from the previous session controller to the given one, so at most one is
// observed at a time. Null just ends the observation, as the session's teardown needs.
void OrvixAppController::observeContacting(const SessionController::Ref& controller) {
    if (auto observed = _contactingObserved.lock()) observed->removeObserver(this, SessionControllerContactingKey);
    _contactingObserved = controller;
    if (!controller) return;
    std::weak_ptr<OrvixAppController> weak = self();
    controller->addObserver(shared_from_this(), SessionControllerContactingKey, [weak](base::Object&, const std::string&) {
        if (auto strong = weak.lock()) strong->contactingChanged();
    });
}

void OrvixAppController::contactingChanged() {
    // Looks at the first controller presented on the navigation controller, so the server
    // selection is also found with an alert over it. With another screen there, nothing needs
    // marking.
    auto selection = std::dynamic_pointer_cast<OrvixServerSelectionViewController>(
        orvixMainNavigationController()->presentedViewController());
    if (!selection) return;
    const auto& controller = sessionController();
    // The entry is marked only while the current session controller is the one observed and is
    // contacting its server. In all other cases null clears the mark, so a change from a replaced
    // controller cannot mark the wrong entry.
    const bool contacting = controller && controller == _contactingObserved.lock() && controller->isContacting();
    selection->setConnectingEntry(contacting ? _connectingEntry : nullptr);
}

// ---------------------------------------------------------------------------------------------------- screens

void OrvixAppController::presentViewController(const std::shared_ptr<ui::ViewController>& controller) {
    if (controller) orvixMainNavigationController()->presentViewController(controller, true);
}

// Replaces everything presented on the navigation controller with one screen, apart from alerts,
// which are carried over. A null controller leaves the old screen as it is.
void OrvixAppController::dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>& controller) {
    if (!controller) return;
    // A menu open over the old screen goes with it.
    closeImageViewerMenu();
    // Without animation the old screen (and whatever it presents) is gone when the dismissal returns, so the new
    // one can follow at once, before anything else can present in between.
    const auto& presenter = orvixMainNavigationController();
    // An alert over the old screen (why it is being replaced, such as a failed login) stays in view over the new one.
    std::vector<std::shared_ptr<ui::ViewController>> alerts;
    // The alerts are collected before the dismissal, because the chain of presented controllers
    // cannot be walked once it is gone. The new controller itself is left out, or it would be
    // presented twice.
    for (auto shown = presenter->presentedViewController(); shown; shown = shown->presentedViewController())
        if (shown != controller && std::dynamic_pointer_cast<ui::AlertController>(shown)) alerts.push_back(shown);
    if (presenter->presentedViewController()) presenter->dismissViewControllerAnimated(false);
    presenter->presentViewController(controller, false);
    // The alerts are stacked again in their old order: with A over the old screen and B over A,
    // the new screen presents A, and A presents B.
    auto top = controller;
    for (const auto& alert : alerts) {
        top->presentViewController(alert, false);
        top = alert;
    }
}

// With a controller that another presented screen shows, that one alone is closed. In every other
// case the argument does not matter: whatever the navigation controller presents goes, which is
// how callers close the current screen by passing the main view controller.
void OrvixAppController::dismissPresentedViewController(ui::ViewController& controller) {
    const auto& presenter = orvixMainNavigationController();
    // A screen shown over another presented one (the help over the login) goes alone.
    if (auto over = controller.presentingViewController();
        over && over != presenter && over->presentedViewController().get() == &controller) {
        over->dismissViewControllerAnimated(false);
        return;
    }
    if (presenter->presentedViewController()) presenter->dismissViewControllerAnimated(false);
}

void OrvixAppController::pushViewControllerUsingMainThread(const std::shared_ptr<ui::ViewController>& controller) {
    if (!controller) return;
    std::weak_ptr<OrvixAppController> weak = self();
    // The push is queued on the main queue, so callers may be on another thread and the page
    // appears after this call has returned. The block owns the page until then, but holds this
    // controller weakly.
    base::DispatchQueue::main()->async([weak, controller] {
        if (auto strong = weak.lock()) strong->orvixMainNavigationController()->pushViewController(controller, true);
    });
}

void OrvixAppController::showAppStateView() {
    // Without an imaging session the page is made with a null framework. The const access asks for
    // the imaging controller as it stands, as in the other places that must not bring one about.
    const auto& imaging = std::as_const(*_appWorkflowController).imagingServiceController();
    pushViewControllerUsingMainThread(
        _appWorkflowController->getAppStateViewControllerWithFramework(imaging ? imaging->framework() : nullptr));
}

void OrvixAppController::showReportWithText(const std::string& text, const std::string& title) {
    auto page = TextViewController::createWithText(text);
    page->setTitle(title);
    pushViewControllerUsingMainThread(page);
}

void OrvixAppController::showReportWithURL(const net::URL& url, const std::string& title) {
    pushViewControllerUsingMainThread(WebViewController::createForURL(url, title));
}

// The server selection is put up first even when the default server is to be used:
// contactingChanged has a screen to mark the entry on, and the user has somewhere to be if the
// connection fails.
void OrvixAppController::showStartupScreen() {
    Logger::logInfo("Showing startup screen...");
    showServerSelection();
    if (!UserPreferences::shouldPromptForServer()) showLoginForDefaultServer();
}

void OrvixAppController::showServerSelection() {
    dismissCurrentAndPresentViewController(serverSelectionWorkflowController()->getServerSelectionViewController());
}

// Connects by way of performAction, with the same dictionary that a connect request carries, so
// the checks of connectToServer apply here too. Without a default server it falls back to the
// server selection.
void OrvixAppController::showLoginForDefaultServer() {
    auto list = ServerEntryList::create();
    list->loadConfiguredServerList();
    if (auto entry = list->defaultServer()) {
        base::Dictionary action{{WorkflowActionTypeKey, static_cast<std::int64_t>(WorkflowActionConnectToServer)}};
        // The entry is widened to the base object type, which is the form the dictionary's values
        // take; connectToServer gets the entry back with objectAs.
        std::shared_ptr<base::Object> object = entry;
        action.set(ServerEntryActionKey, base::Value(std::move(object)));
        performAction(action);
    } else {
        showServerSelection();
    }
}

// Without a title and a message the login screen has no alert text to show, as at a first prompt
// without a warning. The screen is also kept in _loginViewController.
void OrvixAppController::showLoginWithServerName(const std::string& serverName, std::optional<std::string> title,
                                                 std::optional<std::string> message) {
    auto screen = _appWorkflowController->getLoginViewControllerForServer(serverName);
    screen->setLoginAlertTitle(std::move(title));
    screen->setLoginAlertMessage(std::move(message));
    _loginViewController = screen;
    dismissCurrentAndPresentViewController(screen);
}

void OrvixAppController::showSearch() {
    dismissCurrentAndPresentViewController(searchWorkflowController()->getSearchPanelViewController());
}

// The browser's own visible flag decides the direction, so each path must leave it in step with
// what the main view shows. Without a session there is no browser and the call does nothing.
void OrvixAppController::toggleStudyBrowser() {
    const auto& workflow = studyBrowserWorkflowController();
    if (!workflow) return;
    const auto& browser = workflow->studyBrowserViewController();
    if (browser->isVisible()) {
        dismissContentViewControllerAnimated(*orvixMainViewController(), browser);
        browser->setIsVisible(false);
    } else {
        browser->setIsVisible(true);
        showContentViewControllerAnimated(*orvixMainViewController(), browser);
    }
}

void OrvixAppController::didUpdateStudyBrowserView() {
    // Undoes the lock that loadSearchResultsWithParameterDictionary puts on the bar. It stands
    // before the returns below, so the bar also comes back when the browser is already visible.
    mainNavigationItemController()->enableNavigationBar(true);
    const auto& workflow = studyBrowserWorkflowController();
    if (!workflow) return;
    const auto& browser = workflow->studyBrowserViewController();
    if (browser->isVisible()) return;
    showContentViewControllerAnimated(*orvixMainViewController(), browser);
    browser->setIsVisible(true);
}

void OrvixAppController::endDictationAndCloseStudy(const ui::IndexPath& indexPath) {
    // Dictation ends before the study is closed, so that it does not go on over a study that is no
    // longer in the browser.
    endDictation();
    const auto& workflow = studyBrowserWorkflowController();
    if (!workflow) return;
    const auto& browser = workflow->studyBrowserViewController();
    browser->closeStudyAtIndexPath(indexPath);
    browser->reloadTable();
}

void OrvixAppController::loadSearchResultsWithParameterDictionary(const base::Dictionary& parameters) {
    const auto& workflow = studyBrowserWorkflowController();
    if (!workflow) return;
    workflow->patientQueryController()->loadSearchResults(parameters);
    // The bar stays disabled while the search runs; didUpdateStudyBrowserView enables it again
    // when the browser has its update.
    mainNavigationItemController()->enableNavigationBar(false);
}

// The argument is not read: the search criteria and the title come from the parameters of the
// session's own URL. A session without any gives an empty dictionary, and so a search without
// criteria.
void OrvixAppController::launchStudyBrowserWithUrlParams(const base::Value&) {
    const auto& controller = sessionController();
    if (!controller) {
        Logger::logInfo("A study browser launch without a session");
        return;
    }
    const auto& workflow = studyBrowserWorkflowController();
    if (!workflow) return;
    const base::Dictionary parameters = controller->session()->URLParameters().value_or(base::Dictionary{});
    mainNavigationItemController()->updateTitle(parameters["title"].textValue());
    workflow->patientQueryController()->loadSearchResults(parameters);
}

void OrvixAppController::closeImageViewerMenuAndStudyBrowser() {
    // Asks the member and not the accessor, which would build a browser during a session just to
    // close it. Only a visible browser is toggled, since toggling a hidden one would show it.
    if (_studyBrowserWorkflowController && _studyBrowserWorkflowController->studyBrowserIsCreated() &&
        _studyBrowserWorkflowController->studyBrowserViewController()->isVisible())
        toggleStudyBrowser();
    closeImageViewerMenu();
}

void OrvixAppController::toggleToolbarVisibility() {
    const auto& navigation = orvixMainNavigationController();
    navigation->setToolbarHidden(!navigation->isToolbarHidden());
}

void OrvixAppController::displayLegacyBrackwellOlderServerAlert() {
    auto alert = ui::AlertController::alertControllerWithTitle(
        "Warning: Older Server",
        "The server is older than this mobile client. Some client functionality may be unavailable.",
        ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle("OK", ui::AlertActionStyle::Cancel));
    // Over whatever the session shows by then (the search panel), which a presentation on the main screen would
    // be refused for.
    std::shared_ptr<ui::ViewController> host = orvixMainNavigationController();
    while (auto presented = host->presentedViewController()) host = presented;
    host->presentViewController(alert, true);
}

// Sign-in goes on in the system's browser, and no screen changes here. Without a session or an
// address to open, the call does nothing.
void OrvixAppController::openSystemBrowserForOAuth() {
    const auto& controller = sessionController();
    if (!controller || !controller->oAuthUrl()) return;
    if (auto services = applicationDelegate()) services->openURL(*controller->oAuthUrl());
}

// ---------------------------------------------------------------------------------------------------- session events

void OrvixAppController::observeValueForKeyPath(const std::string& keyPath, base::Object& object) {
    auto* controller = dynamic_cast<SessionController*>(&object);
    if (!controller) return;
    Logger::logInfo("URL launch mode: " +
                    std::to_string(static_cast<long>(controller->session()->urlLaunchMode())));
    if (keyPath == SessionControllerAuthenticationStatusKey) {
        authenticationStatusChanged(*controller);
    } else if (keyPath == SessionControllerCompatibilityStatusKey) {
        compatibilityStatusChanged(*controller);
    }
}

void OrvixAppController::authenticationStatusChanged(SessionController& controller) {
    const auto& session = controller.session();
    const std::string serverName = session->server()->name().value_or("");
    switch (controller.authenticationStatus()) {
        case SessionAuthenticationStatus::none:
        case SessionAuthenticationStatus::pending: break;
        case SessionAuthenticationStatus::accepted:
        // Both a successful sign-in and a server that asks for none lead to the same operation.
        // Its result comes back to processOperationResult, which starts the session's screens.
        case SessionAuthenticationStatus::notRequired: requestOperation(static_cast<std::int64_t>(OrvixOperation::StudyBrowser)); break;
        case SessionAuthenticationStatus::required:
            Logger::logInfo("Authentication Required");
            // The number of challenges tells a first prompt from a failed attempt: with 0 or 1 the
            // login opens plainly or with a compatibility warning, while with 2 a sign-in has
            // already been turned down and "Login incorrect" is shown.
            if (session->authenticationChallenges() < 2) {
                const auto& warning = controller.backwardsCompatibilityWarning();
                showLoginWithServerName(
                    serverName, warning ? std::optional(OrvixVersionCompatibility::titleForError(*warning)) : std::nullopt,
                    warning ? std::optional(warning->localizedDescription) : std::nullopt);
            } else {
                showLoginWithServerName(serverName, LoginIncorrectTitle, LoginIncorrectMessage);
            }
            break;
        case SessionAuthenticationStatus::oAuthRequired: openSystemBrowserForOAuth(); break;
        case SessionAuthenticationStatus::rejected:
            showLoginWithServerName(serverName, LoginIncorrectTitle, LoginIncorrectMessage);
            break;
    }
}

// Acts only when the server is incompatible and the sign-in was accepted. With any other
// authentication status the session is left alone, since the login screen carries the warning in
// that case.
void OrvixAppController::compatibilityStatusChanged(SessionController& controller) {
    if (controller.compatibilityStatus() != VersionCompatibilityStatus::incompatible ||
        controller.authenticationStatus() != SessionAuthenticationStatus::accepted)
        return;
    // Operations are cancelled before the teardown, so that they do not go on working for a
    // session that is being taken apart.
    OrvixOperationService::cancelAllOperations();
    clearViewAndWorkflowControllers();
    showServerSelection();
}

// This controller is passed as the operation's client, and so receives the result in
// processOperationResult.
void OrvixAppController::requestOperation(std::int64_t kind) {
    OrvixOperationService::getSharedInstance()->performOperationWithParams({{OperationTypeKey, kind}}, asClient());
}

// ---------------------------------------------------------------------------------------------------- results

void OrvixAppController::processOperationResult(const base::Dictionary& result) {
    // The study browser's defaults are looked for first, and a result that holds them is not
    // searched for the image-exchange configuration. A result with neither is ignored.
    if (const base::Dictionary* defaults = result[StudyBrowserDefaultsResultKey].dictionary()) {
        startImageViewerUsingConfiguration(*defaults);
    } else if (const base::Array* configuration = result[ImageExchangeConfigResultKey].array()) {
        parseAndStoreImageExchangeConfig(*configuration);
    }
}

void OrvixAppController::parseAndStoreImageExchangeConfig(const base::Array& configuration) {
    if (const auto& controller = sessionController()) setupImageExchangeWithSession(controller->session(), configuration);
}

// Runs when the server's defaults have arrived after sign-in, and opens what the launch mode asks
// for. The controller and session are held by value, so both last to the end of this method even
// if a step lets go of them.
void OrvixAppController::startImageViewerUsingConfiguration(const base::Dictionary& defaults) {
    const auto controller = sessionController();
    if (!controller) return;  // the session ended while its configuration was on the way
    const auto session = controller->session();
    // 1. The configuration, also the search's.
    _studyBrowserConfiguration = defaults[StudyBrowserConfigurationKey].objectAs<StudyBrowserConfiguration>();
    // Defaults without a configuration are replaced with a newly made one, so the search and the
    // session setup below do not get null.
    if (!_studyBrowserConfiguration) _studyBrowserConfiguration = StudyBrowserConfiguration::create();
    searchWorkflowController()->setStudyBrowserConfiguration(_studyBrowserConfiguration);
    // 2. Idle timeout, restricted mode and the first image-exchange request; 3. the second request.
    const base::Value& status = defaults[OperationStatusKey];
    // A status that is missing or not a number is passed on as 1.
    setupSessionWithSession(session, _studyBrowserConfiguration, status.isNumber() ? status.integerValue(1) : 1);
    requestOperation(static_cast<std::int64_t>(OrvixOperation::ImageExchangeConfig));

    const URLLaunchMode mode = session->urlLaunchMode();
    // Collaboration leaves before the compatibility check, so a participant's screens do not
    // depend on its outcome.
    if (mode == URLLaunchMode::collaboration) {
        // 5. A participant joins.
        Logger::logInfo("Starting participant collaboration...");
        mainNavigationItemController()->setNavigationState(OrvixNavigationStateCollaborationParticipant);
        showCollaboration();
        return;
    }
    // 4. Every other launch.
    const auto& compatibility = session->server()->versionCompatibility();
    // A server without compatibility information passes this test. An incompatible one opens no
    // screen here; compatibilityStatusChanged takes the user back to the server selection.
    if (compatibility && compatibility->checkClientServerCompatibility() == VersionCompatibilityStatus::incompatible)
        return;
    Logger::logInfo("Authentication Accepted");
    switch (mode) {
        case URLLaunchMode::none:
        case URLLaunchMode::addServer:
        case URLLaunchMode::removeServer: {
            // The screens of the session take the place of the login screen.
            dismissPresentedViewController(*orvixMainViewController());
            // The browser goes into the main view first and the search panel is then presented
            // over it.
            toggleStudyBrowser();
            showSearch();
            if (compatibility && compatibility->delayBrackwellOlderServerAlert()) {
                std::weak_ptr<OrvixAppController> weak = self();
                // The delay of 1.0 second lets the session's screens come up first, so the alert
                // finds them and goes on top. The weak reference covers an application controller
                // that is gone by then.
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
            std::weak_ptr<OrvixAppController> weak = self();
            // The session is checked again when the block runs, because it may have ended between
            // the request and the end of the dismissal.
            auto carryOn = [weak] {
                if (auto strong = weak.lock(); strong && strong->sessionController())
                    strong->urlLaunchController()->parseLaunchedURL();
            };
            const auto& navigation = orvixMainNavigationController();
            if (navigation->presentedViewController()) {
                navigation->dismissViewControllerAnimated(false, carryOn);
            } else {
                // With nothing to dismiss there is no completion to wait for, so the launch is
                // queued and still begins after this method has returned.
                base::DispatchQueue::main()->async(carryOn);
            }
            break;
        }
        // Neither opens a screen here. Collaboration has already returned above, and its case
        // completes the switch.
        case URLLaunchMode::redirect:
        case URLLaunchMode::collaboration: break;
    }
}

// ---------------------------------------------------------------------------------------------------- the session's end

void OrvixAppController::showAlertWithActionParameters(const base::Dictionary& parameters) {
    auto alert = ui::AlertController::alertControllerWithTitle(parameters[AlertTitleKey].text(),
                                                               parameters[AlertMessageKey].text(),
                                                               ui::AlertControllerStyle::Alert);
    std::weak_ptr<OrvixAppController> weak = self();
    alert->addAction(ui::AlertAction::actionWithTitle("OK", ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
        if (auto strong = weak.lock()) strong->showStartupScreen();
    }));
    dismissCurrentAndPresentViewController(alert);
    // The session ends as the alert shows, not when it is answered.
    clearViewAndWorkflowControllers();
}

void OrvixAppController::alertNoSeries() {
    showAlertWithActionParameters({{WorkflowActionTypeKey, static_cast<std::int64_t>(WorkflowActionShowAlert)},
                                   {AlertTagKey, 3},
                                   {AlertTitleKey, "Load Failure"},
                                   {AlertMessageKey, "No series to load."},
                                   {AlertPositiveActionTitleKey, "OK"}});
}

// The teardown comes first, so the startup screen gets newly made controllers and a connection
// begun from it is not ended again by the cleanup.
void OrvixAppController::cleanUpFailedImageViewerURLLaunch() {
    clearViewAndWorkflowControllers();
    showStartupScreen();
}

// Sets the restriction on the search, then puts the bar in its normal state. A session launched
// from a collaboration URL keeps its state, so a participant does not lose the bar chosen at
// joining; no session at all counts as a normal one.
void OrvixAppController::enableRestrictedMode(bool restricted) {
    mainNavigationItemController()->setSearchIsRestricted(restricted);
    const auto& controller = sessionController();
    if (!controller || !controller->session()->launchedFromCollaborationURL())
        mainNavigationItemController()->setNavigationState(OrvixNavigationStateNormal);
}

// Takes the application back to its state before a session. It pops pushed pages but does not
// itself choose the next screen, so callers present one before or after it. The screens are
// cleared while the session still exists, and the session goes last.
void OrvixAppController::clearViewAndWorkflowControllers() {
    // Whatever ends the session, nobody may be there to ask about an unsaved report: it is kept as a draft.
    keepUnsavedReportAsDraft();
    // The report form goes with the session: what it still shows must not speak of itself.
    if (const auto dictation = dictationViewController()) dictation->sessionDidEnd();
    const auto& navigation = orvixMainNavigationController();
    const auto& items = mainNavigationItemController();
    navigation->popToRootViewControllerAnimated(false);                     // 1
    items->resetNavigationBar();                                            // 2
    // The reset has taken the buttons off the bar, so they are added again before the state is set
    // and the bar disabled, in the same order as when it was first built.
    setupNavigationItems();                                                 // 3
    items->setNavigationState(OrvixNavigationStateNormal);                  // 4
    _sessionSetUp = false;
    items->enableNavigationBar(false);
    if (auto services = applicationDelegate()) services->clearThumbnailCache();  // 5
    // Has to run while the browser's workflow controller is still there: after the reset below,
    // there would be nothing left through which to take the browser out of the main view.
    closeImageViewerMenuAndStudyBrowser();                                  // 6
    navigation->setToolbarHidden(true);                                     // 7
    orvixMainViewController()->setToolbarItems({});                         // 8
    // The viewer lets go of the bar's item controller here, before endSessionAndItsServices drops
    // the viewer itself.
    if (const auto& viewer = imagingViewController()) viewer->setNavigationItemController({});  // 9
    dropImageViewerMenu();                                                  // 10
    // Resetting these is enough, because the accessors build new ones when next asked. The study
    // browser's must go in any case: it was made with the session and imaging controllers that end
    // below.
    _serverSelectionWorkflowController.reset();                             // 11
    _searchWorkflowController.reset();
    _collaborationInfoViewController.reset();
    _studyBrowserWorkflowController.reset();
    endSessionAndItsServices();                                             // 12 to 18
}

// Ends the session without touching the server selection, so connectToServer can use it when
// switching servers. A session or an imaging controller that is not there is skipped. The local
// copy keeps the session controller alive until the end, after its owner has let go of it.
void OrvixAppController::endSessionAndItsServices() {
    auto controller = sessionController();
    if (controller) controller->endSession();                               // 12
    if (auto imaging = std::as_const(*_appWorkflowController).imagingServiceController()) {  // 13
        // The disconnection is synchronous, so it is over before the imaging controller is
        // released and the viewer dropped.
        imaging->disconnectSynchronously(true);
        _appWorkflowController->setImagingServiceController(nullptr);
    }
    dropImagingViewController();                                            // 14, 15
    _appWorkflowController->setSessionController(nullptr);                  // 16
    observeContacting(nullptr);
    _connectingEntry.reset();
    // Called by hand, because the observation has just ended and no change will be reported any
    // more. With the session controller gone it clears the mark on the server selection, should
    // that be on screen.
    contactingChanged();
    // The shared operation service goes with the session, and the next requestOperation asks for
    // the instance anew.
    OrvixOperationService::destroyInstance();                               // 17
    if (auto services = applicationDelegate()) services->updateIdleTimeoutSettings(0);  // 18
}
