/*
 * Routes requests between the workflow screens and the helpers for session, menu, viewer,
 * collaboration and dictation. Requests come as dictionaries through performAction, are sorted by
 * their type key, and are handled here or passed to a helper; what loading operations bring
 * arrives through processOperationResult. The main screen, its bar and the workflow controllers
 * are built by their getters on first use, so a mere read can create a screen.
 * clearViewAndWorkflowControllers takes the session's part down again, and the getters then build
 * fresh controllers for the next session.
 */
#include "Orvix/Shell/OrvixAppController.h"

#include <utility>

#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Help/AppStateViewController.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Menu/OrvixMenuImagingViewer.h"
#include "Orvix/Menu/OrvixMenuViewController.h"
#include "Orvix/Operations/LoadImageExchangeConfigurationOperation.h"
#include "Orvix/Operations/LoadStudyBrowserOperation.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/Search/OrvixSearchPanelViewController.h"
#include "Orvix/Search/SearchParameters.h"
#include "Orvix/ServerScreens/OrvixServerSelectionViewController.h"
#include "Orvix/ServerScreens/TovLoginViewController.h"
#include "Orvix/Servers/ServerEntryList.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/Shell/OrvixCollaborationInvitations.h"
#include "Orvix/Shell/OrvixDictationHandOff.h"
#include "Orvix/Shell/OrvixImageViewerMenu.h"
#include "Orvix/Shell/OrvixMainViewController.h"
#include "Orvix/Shell/OrvixScreenPresenter.h"
#include "Orvix/Shell/OrvixSessionLifecycle.h"
#include "Orvix/Shell/OrvixViewerOpening.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserViewController.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserWorkflowController.h"
#include "Orvix/StudyBrowser/PatientQueryController.h"
#include "Orvix/TovUIElements/OrvixProgressMonitorViewController.h"
#include "Orvix/TovUIElements/TextViewController.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/TovUIElements/WebViewController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "platform/base/DispatchQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"

namespace orvix {

using namespace zentile;

// Construction takes two steps because init hands out self(), which works only once a shared
// pointer owns the object.
OrvixAppController::Ref OrvixAppController::create() {
    auto controller = Ref(new OrvixAppController);
    controller->init();
    return controller;
}

// The helpers belong to this controller, so they get a weak pointer back to it; a strong one would
// form a cycle and neither side would ever be freed. Other methods use the helpers without a null
// test, so all of them have to be built here, before create returns the controller.
void OrvixAppController::init() {
    _appWorkflowController = OrvixAppWorkflowController::create();
    _appWorkflowController->setDelegate(std::static_pointer_cast<OrvixWorkflowControllerDelegate>(self()));
    const std::weak_ptr<OrvixAppController> weak = self();
    // The presenter gets a function and not the navigation controller itself, because the getter
    // behind it builds the main screen on first use. Asking at call time puts that off until a
    // screen is really shown. Both functions do nothing, or give null, once this controller is
    // gone.
    _screenPresenter = std::make_unique<OrvixScreenPresenter>(
        [weak]() -> std::shared_ptr<ui::NavigationController> {
            if (auto strong = weak.lock()) return strong->orvixMainNavigationController();
            return nullptr;
        },
        [weak] {
            if (auto strong = weak.lock()) strong->closeImageViewerMenu();
        });
    _sessionLifecycle = OrvixSessionLifecycle::create(weak);
    _imageViewerMenu = std::make_unique<OrvixImageViewerMenu>(weak);
    _viewerOpening = std::make_unique<OrvixViewerOpening>(weak);
    _collaborationInvitations = std::make_unique<OrvixCollaborationInvitations>(weak);
    _dictationHandOff = std::make_unique<OrvixDictationHandOff>(weak);
}

OrvixAppController::~OrvixAppController() {
    // The observation ends with the session controller's place in the workflow controller.
    if (_appWorkflowController) _appWorkflowController->setSessionController(nullptr);
}

std::shared_ptr<ui::ViewController> OrvixAppController::topViewController() const {
    // The root is held weakly here, so the search starts from a null pointer when the root no
    // longer exists.
    return OrvixScreenPresenter::topViewController(_rootViewController.lock());
}

// ---------------------------------------------------------------------------------------------------- controllers

const OrvixServerSelectionWorkflowController::Ref& OrvixAppController::serverSelectionWorkflowController() {
    // clearViewAndWorkflowControllers drops this controller, so the delegate is set on each new
    // one and not once in init.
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
        // A search controller built after a teardown starts with the configuration stored last,
        // which is null before the first one has arrived. One that already exists when a
        // configuration arrives is updated by startImageViewerUsingConfiguration.
        _searchWorkflowController->setStudyBrowserConfiguration(_studyBrowserConfiguration);
    }
    return _searchWorkflowController;
}

const std::shared_ptr<OrvixStudyBrowserWorkflowController>& OrvixAppController::studyBrowserWorkflowController() {
    // Without a session controller nothing is built and the returned pointer is null, so callers
    // have to test it. The next call after a session exists tries again.
    if (!_studyBrowserWorkflowController && sessionController()) {
        auto controller = OrvixStudyBrowserWorkflowController::create(sessionController(),
                                                                       _appWorkflowController->imagingServiceController());
        // The first successful call has a visible effect: the spinner appears on the main screen
        // at once, before any query has started. Code that merely wants to know whether a browser
        // exists therefore reads the member and not this getter.
        auto spinner = OrvixProgressMonitorViewController::create("Loading...");
        showContentViewController(*orvixMainViewController(), spinner);
        controller->patientQueryController()->setProgressSpinner(spinner);
        controller->setStudyBrowserViewControllerDelegate(std::static_pointer_cast<OrvixStudyBrowserViewControllerDelegate>(self()));
        // The member is set last, so it never holds a controller that still lacks its spinner or
        // its delegate.
        _studyBrowserWorkflowController = std::move(controller);
    }
    return _studyBrowserWorkflowController;
}

const std::shared_ptr<OrvixMainViewController>& OrvixAppController::orvixMainViewController() {
    if (!_orvixMainViewController) {
        // The main screen outlasts a session: clearViewAndWorkflowControllers empties its toolbar
        // and bar but keeps the object, so this style and the back button are set once.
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
        // The main view controller is the root of the stack, which is why popping to the root in
        // the teardown leads back to it.
        _orvixMainNavigationController = ui::NavigationController::create(orvixMainViewController());
        BrandingStyle::applyNavigationControllerStyle(*_orvixMainNavigationController);
        // The bar is reset, then filled, then given its state. The teardown repeats this order,
        // because the state has to meet the new buttons and a reset after the filling would come
        // too late.
        mainNavigationItemController()->resetNavigationBar();  // the bar's title
        setupNavigationItems();
        // The member can be used directly because the getter two steps above has built it.
        _mainNavigationItemController->setNavigationState(OrvixNavigationStateNormal);
        // The study browser and the search need a session: until one is set up only the menu is usable.
        _mainNavigationItemController->enableNavigationBar(false);
    }
    return _orvixMainNavigationController;
}

const OrvixMainNavigationItemController::Ref& OrvixAppController::mainNavigationItemController() {
    // The item controller is tied to the main view controller's navigation item, not to whichever
    // screen is on top, so its buttons and title belong to the main screen even while a report
    // page is pushed over it.
    if (!_mainNavigationItemController) {
        // On the bar's top item, the main view controller's.
        _mainNavigationItemController = OrvixMainNavigationItemController::create(orvixMainViewController()->navigationItem());
    }
    return _mainNavigationItemController;
}

void OrvixAppController::setupNavigationItems() {
    // The buttons hold their target weakly. They hang on a bar that this controller owns through
    // its main screen, so a strong target would keep the controller alive through its own buttons.
    const auto target = std::weak_ptr<base::Object>(shared_from_this());
    // Makes one image button; the selector takes the member function and its name as text, so the
    // two have to be changed together.
    auto imageItem = [&](const char* imageName, void (OrvixAppController::*action)(), const char* actionName) {
        return ui::BarButtonItem::createWithImage(ui::Image::imageNamed(imageName), ui::BarButtonItemStyle::Plain, target,
                                                  base::Selector(action, actionName));
    };
    // Runs when the navigation controller is first built and again in each teardown. Both times
    // the bar has been reset just before, so that the three buttons are not added to a bar that
    // still has them.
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
    // The workflow key is looked for first, so an action that carries both keys runs as a workflow
    // action and its URL launch part is not read. An action with neither key is logged and
    // dropped.
    if (action.find(WorkflowActionTypeKey)) {
        performWorkflowAction(action);
    } else if (action.find(URLLaunchActionTypeKey)) {
        performURLLaunchAction(action);
    } else {
        Logger::logInfo("Invalid action request sent to app controller");
    }
}

void OrvixAppController::performURLLaunchAction(const base::Dictionary& action) {
    // The fallback -1 is meant for the default branch, so an action without a readable type is
    // logged and starts nothing.
    switch (action[URLLaunchActionTypeKey].integerValue(-1)) {
        case URLLaunchActionStudyBrowser: launchStudyBrowserWithUrlParams(action["urlParams"]); break;
        case URLLaunchActionImageViewer: launchImageViewerFromPath(action["datasetPath"].textValue()); break;
        default: Logger::logInfo("Unhandled URL launch action request sent to app controller"); break;
    }
}

void OrvixAppController::performWorkflowAction(const base::Dictionary& action) {
    const base::Value& type = action[WorkflowActionTypeKey];
    // The kind is tested before the number is read, so a type stored as text becomes -1 and goes
    // to the default branch, whatever digits the text holds.
    const std::int64_t value = type.isNumber() ? type.integerValue(-1) : -1;
    switch (value) {
        case WorkflowActionConnectToServer: _sessionLifecycle->connectToServer(action); break;
        case WorkflowActionShowSearch: showSearch(); break;
        case WorkflowActionShowHelp:
            if (_sessionLifecycle->isSetUp()) {
                dismissCurrentAndPresentViewController(_appWorkflowController->getHelpPagesViewController());
            } else {
                // Before sign-in the server selection or the login stays under the help, to come back when it
                // closes: nothing else would lead on from an empty main screen.
                _screenPresenter->presentOnTop(_appWorkflowController->getHelpPagesViewController(), false);
            }
            break;
        case WorkflowActionAuthenticate:
            // Without a session controller the sign-in request is dropped without a message, since
            // there is no session that could take the name and the password.
            if (const auto& controller = sessionController())
                controller->authenticateSessionWithUserName(action[LoginUserNameKey].textValue(),
                                                            action[LoginPasswordKey].textValue());
            break;
        case WorkflowActionJoinCollaboration:
            signIntoCollaborationWithName(action["UserName"].textValue(), action["Email"].textValue());
            break;
        case WorkflowActionLoadSearchResults: {
            // The presented screen closes before the parameters are looked at, so it goes away
            // even when the action turns out to carry none and no search starts.
            dismissPresentedViewController(*orvixMainViewController());
            // The result is null both when the entry is absent and when it holds an object of
            // another type, so the one test below covers both cases.
            auto parameters = action["SearchParameters"].objectAs<SearchParameters>();
            if (!parameters) {
                Logger::logError("A search without its parameters");
                break;
            }
            loadSearchResultsWithParameterDictionary(parameters->parameterDictionary());
            break;
        }
        // Three endings share the teardown and the return to the server selection. The draft is
        // kept ahead of the shared part because the teardown ends the session and drops the
        // controllers around it; moved below, the report's surroundings would already be gone.
        case WorkflowActionEndSession:
            // The reader who logs out is told where an unsaved report went; the program's own ends tell in
            // their own alerts.
            if (action[WorkflowActionByReaderKey].boolValue()) _dictationHandOff->keepUnsavedReportAsDraft(true);
            [[fallthrough]];
        case WorkflowActionReturnToServerSelection:
        case WorkflowActionCancelCollaborationLogin:
            clearViewAndWorkflowControllers();
            showServerSelection();
            break;
        case WorkflowActionShowImageExchangeForm: showImageExchangeFormView(); break;
        case WorkflowActionShowCine:
            // The viewer commands in this switch test for a viewer and do nothing without one, so
            // a menu entry chosen before a study is open has no effect.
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
            // The alert is queued and not shown here because showing it also tears the session
            // down, and one of the controllers dropped then may still be on the call stack that
            // sent this action. The action is copied into the block, since the caller's dictionary
            // may be gone by the time it runs, and the weak pointer lets the block do nothing if
            // this controller is gone too.
            std::weak_ptr<OrvixAppController> weak = self();
            base::DispatchQueue::main()->async([weak, action] {
                if (auto strong = weak.lock()) strong->showAlertWithActionParameters(action);
            });
            break;
        }
        case WorkflowActionRestrictNavigation: {
            // A state that is missing or not a number counts as 0. The search restriction is
            // switched on in either case.
            const base::Value& state = action[NavigationStateActionKey];
            mainNavigationItemController()->setSearchIsRestricted(true);
            mainNavigationItemController()->setNavigationState(
                static_cast<std::uint64_t>(state.isNumber() ? state.integerValue(0) : 0));
            break;
        }
        // This clears and shows nothing afterwards, unlike the session endings above, so the
        // sender has to bring up the next screen itself.
        case WorkflowActionClearControllers: clearViewAndWorkflowControllers(); break;
        case WorkflowActionLogTimeToFirstSlice: {
            const base::Value& seconds = action[ActionParamKey];
            // An absent number ends here with a log entry, so that it is not reported as a
            // measured time.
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

// ---------------------------------------------------------------------------------------------------- screens

void OrvixAppController::presentViewController(const std::shared_ptr<ui::ViewController>& controller) {
    _screenPresenter->presentViewController(controller);
}

void OrvixAppController::dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>& controller) {
    _screenPresenter->dismissCurrentAndPresentViewController(controller);
}

void OrvixAppController::dismissPresentedViewController(ui::ViewController& controller) {
    _screenPresenter->dismissPresentedViewController(controller);
}

void OrvixAppController::pushViewControllerUsingMainThread(const std::shared_ptr<ui::ViewController>& controller) {
    _screenPresenter->pushViewControllerUsingMainThread(controller);
}

void OrvixAppController::displayLegacyBrackwellOlderServerAlert() { _screenPresenter->showOlderServerAlert(); }

void OrvixAppController::showAppStateView() {
    // as_const selects the const form of the getter, so this reads the imaging service that is
    // there. The page gets a null framework when there is none.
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

// The server selection is presented first in either case. When the preferences do not ask for a
// prompt, the connection to the default server starts in the same call, with the selection already
// in place as the screen to choose from.
void OrvixAppController::showStartupScreen() {
    Logger::logInfo("Showing startup screen...");
    showServerSelection();
    if (!UserPreferences::shouldPromptForServer()) showLoginForDefaultServer();
}

void OrvixAppController::showServerSelection() {
    dismissCurrentAndPresentViewController(serverSelectionWorkflowController()->getServerSelectionViewController());
}

void OrvixAppController::showLoginForDefaultServer() {
    auto list = ServerEntryList::create();
    list->loadConfiguredServerList();
    if (auto entry = list->defaultServer()) {
        // The default server goes through performAction as an ordinary connect request, so it
        // takes the same path as any other connection.
        base::Dictionary action{{WorkflowActionTypeKey, static_cast<std::int64_t>(WorkflowActionConnectToServer)}};
        // The entry is widened to the base object type that a Value is made from; the receiver has
        // to cast it back to a server entry.
        std::shared_ptr<base::Object> object = entry;
        action.set(ServerEntryActionKey, base::Value(std::move(object)));
        performAction(action);
    } else {
        // With no default server configured the reader has to choose, even though the preferences
        // ask for no prompt.
        showServerSelection();
    }
}

void OrvixAppController::showLoginWithServerName(const std::string& serverName, std::optional<std::string> title,
                                                 std::optional<std::string> message) {
    auto screen = _appWorkflowController->getLoginViewControllerForServer(serverName);
    // Title and message are set on every call, also when they are nullopt, so a text from an
    // earlier failed sign-in does not stay on the screen. Both have to be in place before the
    // screen is presented below.
    screen->setLoginAlertTitle(std::move(title));
    screen->setLoginAlertMessage(std::move(message));
    _loginViewController = screen;
    dismissCurrentAndPresentViewController(screen);
}

void OrvixAppController::showSearch() {
    dismissCurrentAndPresentViewController(searchWorkflowController()->getSearchPanelViewController());
}

void OrvixAppController::toggleStudyBrowser() {
    const auto& workflow = studyBrowserWorkflowController();
    // There is no workflow without a session, and the button then does nothing.
    if (!workflow) return;
    const auto& browser = workflow->studyBrowserViewController();
    // The visible flag is kept by hand beside the transitions. Each place that shows or dismisses
    // the browser also has to set it, or the next toggle goes the wrong way and shows a browser
    // that is already there.
    if (browser->isVisible()) {
        dismissContentViewControllerAnimated(*orvixMainViewController(), browser);
        browser->setIsVisible(false);
    } else {
        browser->setIsVisible(true);
        showContentViewControllerAnimated(*orvixMainViewController(), browser);
    }
}

void OrvixAppController::didUpdateStudyBrowserView() {
    // The bar comes back on first, before the early returns, because a search switched it off and
    // its results have now arrived. This has to happen even when the browser is already visible
    // and there is nothing left to show.
    mainNavigationItemController()->enableNavigationBar(true);
    const auto& workflow = studyBrowserWorkflowController();
    if (!workflow) return;
    const auto& browser = workflow->studyBrowserViewController();
    if (browser->isVisible()) return;
    showContentViewControllerAnimated(*orvixMainViewController(), browser);
    browser->setIsVisible(true);
}

void OrvixAppController::loadSearchResultsWithParameterDictionary(const base::Dictionary& parameters) {
    const auto& workflow = studyBrowserWorkflowController();
    if (!workflow) return;
    workflow->patientQueryController()->loadSearchResults(parameters);
    // The bar is off while the search runs, which keeps the reader from starting another from it;
    // didUpdateStudyBrowserView switches it on again.
    mainNavigationItemController()->enableNavigationBar(false);
}

// The argument is not read: the parameters come from the session itself, which is why a session
// controller is required first.
void OrvixAppController::launchStudyBrowserWithUrlParams(const base::Value&) {
    const auto& controller = sessionController();
    if (!controller) {
        Logger::logInfo("A study browser launch without a session");
        return;
    }
    const auto& workflow = studyBrowserWorkflowController();
    if (!workflow) return;
    // A session without URL parameters gives an empty dictionary, and the query is still started
    // with it. The dictionary is a copy, so it stays valid whatever happens to the session during
    // the load.
    const base::Dictionary parameters = controller->session()->URLParameters().value_or(base::Dictionary{});
    mainNavigationItemController()->updateTitle(parameters["title"].textValue());
    workflow->patientQueryController()->loadSearchResults(parameters);
}

void OrvixAppController::hideStudyBrowser(bool animated) {
    // The member is read in place of the getter, since the getter would create the workflow
    // controller and put up its spinner just to hide a browser. The second test does the same for
    // the browser itself, so that asking to hide it does not build it.
    if (!_studyBrowserWorkflowController || !_studyBrowserWorkflowController->studyBrowserIsCreated()) return;
    const auto& browser = _studyBrowserWorkflowController->studyBrowserViewController();
    if (!browser->isVisible()) return;
    if (animated) {
        dismissContentViewControllerAnimated(*orvixMainViewController(), browser);
    } else {
        dismissContentViewControllerIsAnimated(*orvixMainViewController(), browser, false);
    }
    // The flag is cleared at once, also for the animated case, so a toggle during the animation
    // already counts the browser as hidden.
    browser->setIsVisible(false);
}

void OrvixAppController::closeImageViewerMenuAndStudyBrowser() {
    hideStudyBrowser(true);
    closeImageViewerMenu();
}

bool OrvixAppController::imageViewerMenuOrStudyBrowserIsShown() {
    // As in hideStudyBrowser, the three tests run from the outside in, so that asking the question
    // creates neither the workflow controller nor the browser.
    const bool browser = _studyBrowserWorkflowController && _studyBrowserWorkflowController->studyBrowserIsCreated() &&
                         _studyBrowserWorkflowController->studyBrowserViewController()->isVisible();
    return browser || _imageViewerMenu->isShown();
}

void OrvixAppController::toggleToolbarVisibility() {
    const auto& navigation = orvixMainNavigationController();
    // The getter builds the navigation controller if need be, so the toolbar can be switched
    // before the main screen has been shown.
    navigation->setToolbarHidden(!navigation->isToolbarHidden());
}

// ---------------------------------------------------------------------------------------------------- the menu

const std::shared_ptr<OrvixMenuViewController>& OrvixAppController::orvixMenuViewController() {
    // The menu calls below go to the helper that init built; nothing about the menu is stored
    // here, so its state has to be changed through the helper.
    return _imageViewerMenu->orvixMenuViewController();
}
std::shared_ptr<OrvixMenuImagingViewer> OrvixAppController::menuImagingViewer() const {
    return _imageViewerMenu->menuImagingViewer();
}
void OrvixAppController::toggleImageViewerMenu() { _imageViewerMenu->toggleImageViewerMenu(); }
void OrvixAppController::dismissImageViewerMenu() { _imageViewerMenu->dismissImageViewerMenu(); }
void OrvixAppController::closeImageViewerMenu() { _imageViewerMenu->closeImageViewerMenu(); }
void OrvixAppController::closeCine() { _imageViewerMenu->closeCine(); }
void OrvixAppController::showImageExchangeFormView() { _imageViewerMenu->showImageExchangeFormView(); }

// ---------------------------------------------------------------------------------------------------- the viewer

void OrvixAppController::loadImagingSession(const std::shared_ptr<Series>& series, const std::shared_ptr<Volume>& volume,
                                            const std::shared_ptr<ZTGuid>& cellGuid) {
    // The viewer calls pass their arguments on unchanged; which cell a series, volume or instance
    // goes to is given by the cell's guid, carried along from the caller.
    _viewerOpening->loadImagingSession(series, volume, cellGuid);
}
void OrvixAppController::didSelectVolume(const std::shared_ptr<Volume>& volume, const std::shared_ptr<ZTGuid>& cellGuid) {
    _viewerOpening->didSelectVolume(volume, cellGuid);
}
void OrvixAppController::didLoadNonDicomInstance(const std::shared_ptr<NonDicomInstance>& instance,
                                                 const std::shared_ptr<ZTGuid>& cellGuid) {
    _viewerOpening->didLoadNonDicomInstance(instance, cellGuid);
}
void OrvixAppController::showImagingView() { _viewerOpening->showImagingView(); }
void OrvixAppController::launchImageViewerFromPath(const std::string& path) {
    _viewerOpening->launchImageViewerFromPath(path);
}

// ---------------------------------------------------------------------------------------------------- collaboration

const std::shared_ptr<OrvixCollaborationInfoViewController>& OrvixAppController::collaborationInfoViewController() {
    return _collaborationInvitations->collaborationInfoViewController();
}
void OrvixAppController::showCollaborationInfoView() { _collaborationInvitations->showCollaborationInfoView(); }
void OrvixAppController::didPushAudioVideo() { _collaborationInvitations->didPushAudioVideo(); }
bool OrvixAppController::serverSupportsSimplifiedUrlCollaborationLinks() {
    return _collaborationInvitations->serverSupportsSimplifiedUrlCollaborationLinks();
}
void OrvixAppController::didEndSession() { _collaborationInvitations->didEndSession(); }
void OrvixAppController::showCollaboration() { _collaborationInvitations->showCollaboration(); }
void OrvixAppController::signIntoCollaborationWithName(const std::string& name, const std::string& email) {
    _collaborationInvitations->signIntoCollaborationWithName(name, email);
}

// ---------------------------------------------------------------------------------------------------- dictation

std::shared_ptr<BaseDictationViewController> OrvixAppController::dictationViewController() const {
    return _dictationHandOff->dictationViewController();
}
void OrvixAppController::setDictationViewControllerProvider(
    std::function<std::shared_ptr<BaseDictationViewController>()> provider) {
    // The provider replaces whatever the helper was given before, and is moved because it may own
    // captured state.
    _dictationHandOff->setDictationViewControllerProvider(std::move(provider));
}
void OrvixAppController::closeDictation() { _dictationHandOff->closeDictation(); }
void OrvixAppController::endDictation() { _dictationHandOff->endDictation(); }
void OrvixAppController::endDictationAndLoadSeries() { _dictationHandOff->endDictationAndLoadSeries(); }
void OrvixAppController::endDictationAndCloseStudy(const ui::IndexPath& indexPath) {
    _dictationHandOff->endDictationAndCloseStudy(indexPath);
}
// Uses the helper's default for the argument that the reader's own log-out sets to true in
// performWorkflowAction.
void OrvixAppController::keepUnsavedReportAsDraft() { _dictationHandOff->keepUnsavedReportAsDraft(); }

// ---------------------------------------------------------------------------------------------------- the session

void OrvixAppController::openSystemBrowserForOAuth() { _sessionLifecycle->openSystemBrowserForOAuth(); }

void OrvixAppController::observeValueForKeyPath(const std::string& keyPath, base::Object& object) {
    // Status changes come in as a plain object; one that is not a session controller is ignored.
    // The lifecycle gets the very controller that reported, which need not be the current one if a
    // change arrives around a session's end.
    if (auto* controller = dynamic_cast<SessionController*>(&object))
        _sessionLifecycle->sessionStatusChanged(keyPath, *controller);
}

void OrvixAppController::processOperationResult(const base::Dictionary& result) {
    // The kind of result is told by its key together with its shape: a dictionary for the study
    // browser's defaults, an array for the image exchange. A result with both starts the viewer
    // alone, and one with neither is dropped without a message.
    if (const base::Dictionary* defaults = result[StudyBrowserDefaultsResultKey].dictionary()) {
        startImageViewerUsingConfiguration(*defaults);
    } else if (const base::Array* configuration = result[ImageExchangeConfigResultKey].array()) {
        parseAndStoreImageExchangeConfig(*configuration);
    }
}

void OrvixAppController::parseAndStoreImageExchangeConfig(const base::Array& configuration) {
    // The configuration is loaded separately from the session, so it can arrive after the session
    // has ended; it is then dropped.
    if (const auto& controller = sessionController()) setupImageExchangeWithSession(controller->session(), configuration);
}

void OrvixAppController::setupSessionWithSession(const Session::Ref& session,
                                                 const StudyBrowserConfiguration::Ref& configuration,
                                                 std::int64_t operationStatus) {
    _sessionLifecycle->setupSessionWithSession(session, configuration, operationStatus);
}

void OrvixAppController::setupImageExchangeWithSession(const Session::Ref& session, const base::Array& configuration) {
    OrvixSessionLifecycle::setupImageExchangeWithSession(session, configuration);
}

void OrvixAppController::startImageViewerUsingConfiguration(const base::Dictionary& defaults) {
    // This takes its own shared pointer where other methods bind a reference. The set-up below
    // runs through many controllers, and the session controller has to stay alive to its end even
    // if the workflow controller lets go of it meanwhile.
    const auto controller = sessionController();
    if (!controller) return;  // the session ended while its configuration was on the way
    // 1. The configuration, also the search's.
    _studyBrowserConfiguration = defaults[StudyBrowserConfigurationKey].objectAs<StudyBrowserConfiguration>();
    // A missing configuration, or an object of another type, is replaced by a fresh one, so the
    // steps below can rely on a pointer that is not null.
    if (!_studyBrowserConfiguration) _studyBrowserConfiguration = StudyBrowserConfiguration::create();
    // The search controller may date from before this session's configuration arrived, so it is
    // given the new one explicitly and not just at its creation.
    searchWorkflowController()->setStudyBrowserConfiguration(_studyBrowserConfiguration);
    // 2. to 5.: the set-up and the first screens.
    const base::Value& status = defaults[OperationStatusKey];
    // A status that is missing or not a number is passed on as 1.
    _sessionLifecycle->startWithConfiguration(controller->session(), _studyBrowserConfiguration,
                                              status.isNumber() ? status.integerValue(1) : 1);
}

// ---------------------------------------------------------------------------------------------------- the session's end

void OrvixAppController::showAlertWithActionParameters(const base::Dictionary& parameters) {
    std::weak_ptr<OrvixAppController> weak = self();
    // The answer to the alert leads to the startup screen. By then the teardown below has run, so
    // the startup screen builds a new server selection and does not meet the controllers of the
    // ended session.
    _screenPresenter->showAlert(parameters[AlertTitleKey].text(), parameters[AlertMessageKey].text(), [weak] {
        if (auto strong = weak.lock()) strong->showStartupScreen();
    });
    // The session ends as the alert shows, not when it is answered.
    clearViewAndWorkflowControllers();
}

void OrvixAppController::alertNoSeries() {
    // This calls the alert directly and not through performAction, so the session is already torn
    // down when the call returns. The queued alert action leaves it standing until the main queue
    // gets to it.
    showAlertWithActionParameters({{WorkflowActionTypeKey, static_cast<std::int64_t>(WorkflowActionShowAlert)},
                                   {AlertTagKey, 3},
                                   {AlertTitleKey, "Load Failure"},
                                   {AlertMessageKey, "No series to load."},
                                   {AlertPositiveActionTitleKey, "OK"}});
}

void OrvixAppController::cleanUpFailedImageViewerURLLaunch() {
    // The order matters: the teardown drops the server selection's controller and ends the
    // session, so run second it would undo the startup screen and any connection to the default
    // server that it has just begun.
    clearViewAndWorkflowControllers();
    showStartupScreen();
}

void OrvixAppController::enableRestrictedMode(bool restricted) {
    // The search restriction follows the argument, but the navigation state does not: it goes back
    // to normal for an ordinary session or none at all, and is left as it was for a session
    // launched from a collaboration URL.
    mainNavigationItemController()->setSearchIsRestricted(restricted);
    const auto& controller = sessionController();
    if (!controller || !controller->session()->launchedFromCollaborationURL())
        mainNavigationItemController()->setNavigationState(OrvixNavigationStateNormal);
}

void OrvixAppController::clearViewAndWorkflowControllers() {
    // Dictation is told first, while the viewer, the study browser and the session controller
    // still exist and it can finish its work with them.
    _dictationHandOff->sessionWillEnd();
    // Both getters build what is missing, so the teardown also works before the first session,
    // when it simply leaves a fresh main screen.
    const auto& navigation = orvixMainNavigationController();
    const auto& items = mainNavigationItemController();
    // The pop is not animated, so the main screen is on top before its bar is reset in the next
    // step.
    navigation->popToRootViewControllerAnimated(false);                     // 1
    items->resetNavigationBar();                                            // 2
    // The reset has taken the buttons away, so they are added again before the state is applied to
    // them.
    setupNavigationItems();                                                 // 3
    items->setNavigationState(OrvixNavigationStateNormal);                  // 4
    // performWorkflowAction asks the lifecycle whether a session is set up to choose how the help
    // is shown, so this mark must not outlast the session.
    _sessionLifecycle->forgetSetUp();
    // The new buttons would lead to a browser and a search without a session; the bar stays off
    // until didUpdateStudyBrowserView switches it on.
    items->enableNavigationBar(false);
    // The application delegate may be missing, and the thumbnails are then left alone. Clearing
    // them here keeps one session's images from showing up in the next.
    if (auto services = AppServices::applicationDelegate()) services->clearThumbnailCache();  // 5
    // Closing has to come before the menu and the study browser's controller are dropped below.
    // hideStudyBrowser finds the browser through that controller, so after the reset its view
    // would stay on the main screen with nothing left to dismiss it.
    closeImageViewerMenuAndStudyBrowser();                                  // 6
    navigation->setToolbarHidden(true);                                     // 7
    orvixMainViewController()->setToolbarItems({});                         // 8
    // The viewer loses its hold on the bar, so it can no longer change the buttons that were just
    // set up for the next session.
    if (const auto& viewer = imagingViewController()) viewer->setNavigationItemController({});  // 9
    // The menu was closed two steps of the same teardown earlier; here the helper lets go of it,
    // so the next session gets a new one.
    _imageViewerMenu->dropImageViewerMenu();                                // 10
    // The workflow controllers are dropped and not reset in place: their getters build new ones
    // when next asked. Code that holds a reference returned by one of these getters must not use
    // it across this call, since it refers to the member and reads null afterwards.
    _serverSelectionWorkflowController.reset();                             // 11
    _searchWorkflowController.reset();
    _collaborationInvitations->dropCollaborationInfoViewController();
    // The study browser's controller was created with the session controller and the imaging
    // service, so it goes before these two are ended.
    _studyBrowserWorkflowController.reset();
    // The session ends last because the steps above still reach the viewer and the browser that
    // work on it. After this call sessionController() has to be tested again before use.
    _sessionLifecycle->endSessionAndItsServices();                          // 12 to 18
}

}  // namespace orvix
