#pragma once
// The hub of the application: the one entry of workflow and launch actions, the observer of the current session
// controller's "authenticationStatus" and "compatibilityStatus" (through the app workflow controller), the
// requester of the session's study-browser and image-exchange configurations, and the one place where a session's
// screens and controllers are cleared at its end.
//
// The window's root screen presents the main navigation controller (the brand's bars over the main view
// controller, the study-browser, search and menu buttons arranged by the navigation item controller); the session's
// modal screens (server selection, login, alerts) are presented on the main view controller, one at a time.
//
// Actions: performAction takes a dictionary with "WorkflowActionType" (performWorkflowAction) or
// "URLLaunchActionType" (performURLLaunchAction); anything else is only logged. No action dictionary is logged
// whole: the sign-in action carries the password.
//
// The viewer screen is made at the session's first series or non-DICOM load (or a dataset launch) and kept in the
// app workflow controller until the session is cleared; the viewer's operations do nothing while no viewer exists.
//
// While the session of a picked server contacts it, the server selection (when on display) shows that row
// connecting, with a "Cancel" that ends the attempt (action 11).
//
// It holds the navigation controller and the app workflow controller; the root screen and the screens it presents
// hold it weakly. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Sharing/OrvixCollaborationInfoViewController.h"
#include "Models/StudyBrowserConfiguration.h"
#include "Models/OrvixOperationServiceClientProtocol.h"
#include "Search/OrvixSearchWorkflowController.h"
#include "ServerScreens/OrvixServerSelectionWorkflowController.h"
#include "SessionControl/Session.h"
#include "SessionControl/SessionController.h"
#include "Shell/OrvixAppWorkflowController.h"
#include "TovUIElements/OrvixMainNavigationItemController.h"
#include "TovUIElements/OrvixWorkflowControllerDelegate.h"
#include "StudyBrowser/OrvixStudyBrowserViewControllerDelegate.h"
#include "base/Object.h"
#include "base/Value.h"

class BaseDictationViewController;
class ImagingServiceController;
class OrvixMenuImagingViewer;
class OrvixMenuViewController;
class ImagingViewController;
class OrvixMainViewController;
class TovLayoutViewController;
class OrvixStudyBrowserWorkflowController;
class TovLoginViewController;
namespace ui {
class AlertController;
class NavigationController;
class ViewController;
}

// The values of "WorkflowActionType" every workflow controller shares.
enum WorkflowAction : std::int64_t {
    WorkflowActionConnectToServer = 2,
    WorkflowActionShowSearch = 4,
    WorkflowActionShowModalitySelection = 5,
    WorkflowActionShowRepositorySelection = 6,
    WorkflowActionShowHelp = 7,
    WorkflowActionAuthenticate = 8,
    WorkflowActionJoinCollaboration = 9,
    WorkflowActionLoadSearchResults = 10,
    WorkflowActionReturnToServerSelection = 11,
    WorkflowActionCancelCollaborationLogin = 12,
    WorkflowActionEndSession = 13,
    WorkflowActionShowImageExchangeForm = 14,
    WorkflowActionShowCine = 15,
    WorkflowActionShowCollaborationInfo = 16,
    WorkflowActionShowImageQuality = 17,
    WorkflowActionToggleInteractionMode = 18,
    WorkflowActionShowAppState = 19,
    WorkflowActionDismissMenus = 20,
    WorkflowActionShowAlert = 21,
    WorkflowActionRestrictNavigation = 22,
    WorkflowActionClearControllers = 23,
    WorkflowActionLogTimeToFirstSlice = 24,
    WorkflowActionToggleDictationOverlay = 25,
};

// The values of "URLLaunchActionType" the app controller takes (2 is the app workflow controller's own).
inline constexpr std::int64_t URLLaunchActionImageViewer = 0;
inline constexpr std::int64_t URLLaunchActionStudyBrowser = 1;

// The keys of the actions it reads.
inline constexpr const char* NavigationStateActionKey = "navigationState";
inline constexpr const char* ActionParamKey = "ActionParam";
inline constexpr const char* AlertTagKey = "AlertTag";
inline constexpr const char* AlertTitleKey = "AlertTitle";
inline constexpr const char* AlertMessageKey = "AlertMessage";
inline constexpr const char* AlertPositiveActionTitleKey = "AlertPositiveActionTitle";

class OrvixAppController : public base::Object,
                           public OrvixWorkflowControllerDelegate,
                           public OrvixStudyBrowserViewControllerDelegate,
                           public OrvixCollaborationInfoViewControllerDelegate,
                           public OrvixOperationServiceClientProtocol {
public:
    using Ref = std::shared_ptr<OrvixAppController>;
    static Ref create();
    ~OrvixAppController() override;

    // The window's root screen, from which the screen on top is found (held weakly: the delegate owns it).
    std::shared_ptr<ui::ViewController> rootViewController() const { return _rootViewController.lock(); }
    void setRootViewController(std::weak_ptr<ui::ViewController> root) { _rootViewController = std::move(root); }
    // Made on first use: the brand's style, the main view controller as its root, the bar's buttons.
    const std::shared_ptr<ui::NavigationController>& orvixMainNavigationController();
    const std::shared_ptr<OrvixMainViewController>& orvixMainViewController();
    const OrvixMainNavigationItemController::Ref& mainNavigationItemController();
    const OrvixAppWorkflowController::Ref& appWorkflowController() const { return _appWorkflowController; }
    const OrvixServerSelectionWorkflowController::Ref& serverSelectionWorkflowController();
    // Made on first use: asks for the server's search rules, then reports to this controller; dropped at the
    // session's end.
    const OrvixSearchWorkflowController::Ref& searchWorkflowController();
    // Made on first use for the current session, with the progress display "Loading..." shown on the main view
    // controller for its patient query controller; none without a session. Dropped when the session is cleared.
    const std::shared_ptr<OrvixStudyBrowserWorkflowController>& studyBrowserWorkflowController();
    // The app workflow controller's.
    const SessionController::Ref& sessionController() const { return _appWorkflowController->sessionController(); }
    const OrvixURLLaunchController::Ref& urlLaunchController() { return _appWorkflowController->urlLaunchController(); }
    const std::shared_ptr<ImagingServiceController>& imagingServiceController() const {
        return _appWorkflowController->imagingServiceController();
    }
    // The app workflow controller's; never made here on demand.
    const std::shared_ptr<ImagingViewController>& imagingViewController() const {
        return _appWorkflowController->imagingViewController();
    }
    // The login screen shown last (kept after it closes; it then holds no password).
    const std::shared_ptr<TovLoginViewController>& loginViewController() const { return _loginViewController; }
    const StudyBrowserConfiguration::Ref& studyBrowserConfiguration() const { return _studyBrowserConfiguration; }
    // The share screen, made on first use for the session's imaging service controller (none without a session);
    // dropped when the session is cleared.
    const std::shared_ptr<OrvixCollaborationInfoViewController>& collaborationInfoViewController();
    // The screen on top: what the root presents at the end of the chain, else the root.
    std::shared_ptr<ui::ViewController> topViewController() const;

    // ---- actions
    void performWorkflowAction(const base::Dictionary& action);
    void performURLLaunchAction(const base::Dictionary& action);

    // ---- screens
    void presentViewController(const std::shared_ptr<ui::ViewController>& controller);
    // Always in a later pass of the main run loop.
    void pushViewControllerUsingMainThread(const std::shared_ptr<ui::ViewController>& controller);
    void showStartupScreen();
    // The application-state viewer of the imaging session's framework (an empty one without an imaging session),
    // pushed on the main navigation.
    void showAppStateView();
    void showLoginForDefaultServer();
    void showServerSelection();
    void showLoginWithServerName(const std::string& serverName, std::optional<std::string> title,
                                 std::optional<std::string> message);
    void showSearch();
    void showCollaborationInfoView();
    // The study browser leaves (without animation) and the viewer is shown over the main view.
    void showImagingView();
    void toggleStudyBrowser();
    // The viewer's menu (OrvixAppController+Menu.cpp): shown over the main view, or dismissed, by the menu button.
    void toggleImageViewerMenu();
    // Workflow action 20: the menu's panels go, the menu leaves the main view and is marked not visible.
    void dismissImageViewerMenu();
    // Made on first use with the imaging session and the viewer's layout; its delegate is this controller.
    const std::shared_ptr<OrvixMenuViewController>& orvixMenuViewController();
    // The menu loses its delegate and is dropped (the session's screens are cleared).
    void dropImageViewerMenu();
    // An open panel's view above the screens presented over the main screen.
    void raiseImageViewerMenu();
    // What the menu asks of the viewer on display; none while no viewer exists.
    std::shared_ptr<OrvixMenuImagingViewer> menuImagingViewer() const;
    // Workflow action 14: a new image-exchange form for the viewer's server, with the study browser's list of
    // loaded studies, presented over the current screen.
    void showImageExchangeFormView();
    void closeImageViewerMenu() override;
    void closeImageViewerMenuAndStudyBrowser() override;
    void toggleToolbarVisibility();
    void setupNavigationItems();
    void displayLegacyBrackwellOlderServerAlert();
    // Opens the session controller's identity-provider page (kept to http and https by that controller).
    void openSystemBrowserForOAuth();

    // ---- the session
    void startImageViewerUsingConfiguration(const base::Dictionary& defaults);
    void parseAndStoreImageExchangeConfig(const base::Array& configuration);
    // Shows the alert and ends the session at once; its "OK" shows the start-up screen.
    void showAlertWithActionParameters(const base::Dictionary& parameters);
    void alertNoSeries() override;
    void cleanUpFailedImageViewerURLLaunch() override;
    void enableRestrictedMode(bool restricted) override;
    void clearViewAndWorkflowControllers();
    // ---- collaboration as a participant (OrvixAppController+Collaboration.cpp)
    // The name and e-mail address from the launch URL's "user_name" and "user_email", else the sign-in screen.
    void showCollaboration();
    // Joins the share of the session's launch URL under that name in a new imaging session.
    void signIntoCollaborationWithName(const std::string& name, const std::string& email);
    // Launch action 0: a new imaging session and viewer for the current session, titled with the path's last
    // component; nothing is shown or connected.
    void launchImageViewerFromPath(const std::string& path);
    // The study search of workflow action 10 with its query: the bar stays disabled until the browser has shown
    // the answer (didUpdateStudyBrowserView).
    void loadSearchResultsWithParameterDictionary(const base::Dictionary& parameters);
    // Launch action 1: the bar's title from the launch URL's "title", and a search with all of its parameters
    // (the value passed is not read).
    void launchStudyBrowserWithUrlParams(const base::Value& urlParams);

    // ---- set-up from the study-browser configuration (OrvixAppController+SessionSetup.cpp)
    // Status 0 for a loaded configuration, 1 for a failed request.
    void setupSessionWithSession(const Session::Ref& session, const StudyBrowserConfiguration::Ref& configuration,
                                 std::int64_t operationStatus);
    void setupImageExchangeWithSession(const Session::Ref& session, const base::Array& configuration);

    // OrvixWorkflowControllerDelegate
    void dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>& controller) override;
    void dismissPresentedViewController(ui::ViewController& controller) override;
    bool respondsToPerformAction() const override { return true; }
    void performAction(const base::Dictionary& action) override;
    void observeValueForKeyPath(const std::string& keyPath, base::Object& object) override;
    // OrvixStudyBrowserViewControllerDelegate (the viewer's rows: OrvixAppController+Viewer.cpp)
    // The first load of a session makes the viewer and connects it; later ones go to it only while the server's
    // application is "Ready" (dropped otherwise). The viewer is shown either way.
    void loadImagingSession(const std::shared_ptr<Series>& series, const std::shared_ptr<Volume>& volume,
                            const std::shared_ptr<ZTGuid>& cellGuid) override;
    void didSelectVolume(const std::shared_ptr<Volume>& volume, const std::shared_ptr<ZTGuid>& cellGuid) override;
    void didLoadNonDicomInstance(const std::shared_ptr<NonDicomInstance>& instance,
                                 const std::shared_ptr<ZTGuid>& cellGuid) override;
    void didUpdateStudyBrowserView() override;
    // A report's text or page, pushed on the main navigation titled with the patient.
    void showReportWithText(const std::string& text, const std::string& title) override;
    void showReportWithURL(const net::URL& url, const std::string& title) override;
    void endDictationAndCloseStudy(const ui::IndexPath& indexPath) override;
    // ---- dictation (OrvixAppController+Dictation.cpp)
    // The dictation screen the provider answers, else that of the viewer's features manager; none without one.
    std::shared_ptr<BaseDictationViewController> dictationViewController() const;
    void setDictationViewControllerProvider(std::function<std::shared_ptr<BaseDictationViewController>()> provider) {
        _dictationViewControllerProvider = std::move(provider);
    }
    // The viewer's cine screen, when it has one, closes itself (OrvixAppController+Menu.cpp).
    void closeCine() override;
    // The screen's closeDictationControls, then its resetReport; an active or unsaved report is kept as it is.
    void closeDictation() override;
    // The viewer's unsaved report, its sections' text included, as a draft of its study for the user and server.
    void keepUnsavedReportAsDraft();
    // The screen's endSession and closeDictationControls, then its report and its draft are discarded.
    void endDictation() override;
    // endDictation, then the series the tracker holds pending is selected in the browser.
    void endDictationAndLoadSeries() override;
    // OrvixCollaborationInfoViewControllerDelegate
    void didPushAudioVideo() override;
    bool serverSupportsSimplifiedUrlCollaborationLinks() override;
    void didEndSession() override;
    // OrvixOperationServiceClientProtocol
    void processOperationResult(const base::Dictionary& result) override;

private:
    OrvixAppController() = default;
    void init();
    Ref self() { return std::static_pointer_cast<OrvixAppController>(shared_from_this()); }
    std::shared_ptr<OrvixOperationServiceClientProtocol> asClient() {
        return std::static_pointer_cast<OrvixOperationServiceClientProtocol>(self());
    }
    void connectToServer(const base::Dictionary& action);
    // The session's end without its screens: the session controller ends and goes, with the imaging session, the
    // operation service and the idle timeout.
    void endSessionAndItsServices();
    // The server selection on display shows the attempt to reach the picked server while the session contacts it.
    void observeContacting(const SessionController::Ref& controller);
    void contactingChanged();
    void authenticationStatusChanged(SessionController& controller);
    void compatibilityStatusChanged(SessionController& controller);
    void requestOperation(std::int64_t kind);
    // A new viewer for the imaging session, set in the app workflow controller (replacing any earlier one).
    const std::shared_ptr<ImagingViewController>& makeImagingViewController(
        const std::shared_ptr<ImagingServiceController>& imaging);
    // The viewer of the first load: made, connected, told the delegate and the tracker.
    void createAndConnectImagingViewController();
    // Steps 14 and 15 of clearing: the viewer stops its call, leaves the main view and is dropped.
    void dropImagingViewController();
    // A request whose screen or controller is not part of the program yet.
    static void notAvailable(const std::string& what);

    std::weak_ptr<ui::ViewController> _rootViewController;
    std::shared_ptr<ui::NavigationController> _orvixMainNavigationController;
    std::shared_ptr<OrvixMainViewController> _orvixMainViewController;
    OrvixMainNavigationItemController::Ref _mainNavigationItemController;
    OrvixServerSelectionWorkflowController::Ref _serverSelectionWorkflowController;
    OrvixSearchWorkflowController::Ref _searchWorkflowController;
    std::shared_ptr<OrvixStudyBrowserWorkflowController> _studyBrowserWorkflowController;
    std::shared_ptr<OrvixCollaborationInfoViewController> _collaborationInfoViewController;
    OrvixAppWorkflowController::Ref _appWorkflowController;
    std::shared_ptr<TovLoginViewController> _loginViewController;
    StudyBrowserConfiguration::Ref _studyBrowserConfiguration;
    // A signed-in session is set up (its study-browser configuration came); the bar's browser and search need one.
    bool _sessionSetUp = false;
    std::weak_ptr<SessionController> _contactingObserved;  // whose "contacting" is observed
    ServerEntry::Ref _connectingEntry;                      // the entry the current session was started for
    std::function<std::shared_ptr<BaseDictationViewController>()> _dictationViewControllerProvider;
    std::shared_ptr<OrvixMenuViewController> _orvixMenuViewController;
};
