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
// hold it weakly. The work behind its operations is done by collaborators of its own, each holding the controller
// weakly: the presentation of screens and alerts (OrvixScreenPresenter), the session's start and end
// (OrvixSessionLifecycle), the viewer's menu (OrvixImageViewerMenu), the viewer's opening (OrvixViewerOpening),
// collaboration invitations (OrvixCollaborationInvitations) and the dictation hand-off (OrvixDictationHandOff).
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Sharing/OrvixCollaborationInfoViewController.h"
#include "Orvix/Models/StudyBrowserConfiguration.h"
#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "Orvix/Search/OrvixSearchWorkflowController.h"
#include "Orvix/ServerScreens/OrvixServerSelectionWorkflowController.h"
#include "Orvix/SessionControl/Session.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Orvix/Shell/OrvixAppWorkflowController.h"
#include "Orvix/TovUIElements/OrvixMainNavigationItemController.h"
#include "Orvix/TovUIElements/OrvixWorkflowControllerDelegate.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserViewControllerDelegate.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace ui {
class AlertController;
class NavigationController;
class ViewController;
}

namespace orvix {

class BaseDictationViewController;
class ImagingServiceController;
class OrvixCollaborationInvitations;
class OrvixDictationHandOff;
class OrvixImageViewerMenu;
class OrvixMenuImagingViewer;
class OrvixMenuViewController;
class ImagingViewController;
class OrvixMainViewController;
class OrvixScreenPresenter;
class OrvixSessionLifecycle;
class OrvixStudyBrowserWorkflowController;
class OrvixViewerOpening;
class TovLoginViewController;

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
    // The app workflow controller's (the imaging service controller made there on demand, the viewer never).
    const SessionController::Ref& sessionController() const { return _appWorkflowController->sessionController(); }
    const OrvixURLLaunchController::Ref& urlLaunchController() { return _appWorkflowController->urlLaunchController(); }
    const std::shared_ptr<ImagingServiceController>& imagingServiceController() const {
        return _appWorkflowController->imagingServiceController();
    }
    const std::shared_ptr<ImagingViewController>& imagingViewController() const {
        return _appWorkflowController->imagingViewController();
    }
    // The login screen shown last (kept after it closes; it then holds no password).
    const std::shared_ptr<TovLoginViewController>& loginViewController() const { return _loginViewController; }
    const StudyBrowserConfiguration::Ref& studyBrowserConfiguration() const { return _studyBrowserConfiguration; }
    // The share screen and the menu, of their collaborators.
    const std::shared_ptr<OrvixCollaborationInfoViewController>& collaborationInfoViewController();
    const std::shared_ptr<OrvixMenuViewController>& orvixMenuViewController();
    std::shared_ptr<OrvixMenuImagingViewer> menuImagingViewer() const;
    // The screen on top: what the root presents at the end of the chain, else the root.
    std::shared_ptr<ui::ViewController> topViewController() const;

    // ---- the collaborators
    OrvixSessionLifecycle& sessionLifecycle() const { return *_sessionLifecycle; }
    OrvixImageViewerMenu& imageViewerMenu() const { return *_imageViewerMenu; }
    const OrvixViewerOpening& viewerOpening() const { return *_viewerOpening; }
    OrvixCollaborationInvitations& collaborationInvitations() const { return *_collaborationInvitations; }

    // ---- actions
    void performWorkflowAction(const base::Dictionary& action);
    void performURLLaunchAction(const base::Dictionary& action);

    // ---- screens (OrvixScreenPresenter; the viewer's menu: OrvixImageViewerMenu)
    void presentViewController(const std::shared_ptr<ui::ViewController>& controller);
    void pushViewControllerUsingMainThread(const std::shared_ptr<ui::ViewController>& controller);
    void showStartupScreen();
    // The application-state viewer of the imaging session's framework, pushed on the main navigation.
    void showAppStateView();
    void showLoginForDefaultServer();
    void showServerSelection();
    void showLoginWithServerName(const std::string& serverName, std::optional<std::string> title,
                                 std::optional<std::string> message);
    void showSearch();
    void showCollaborationInfoView();
    void showImagingView();
    void toggleStudyBrowser();
    // The study browser, when made and on display, leaves the main view and is marked not visible.
    void hideStudyBrowser(bool animated);
    void toggleImageViewerMenu();
    void dismissImageViewerMenu();
    void showImageExchangeFormView();
    void closeImageViewerMenu() override;
    void closeImageViewerMenuAndStudyBrowser() override;
    bool imageViewerMenuOrStudyBrowserIsShown() override;
    void toggleToolbarVisibility();
    void setupNavigationItems();
    void displayLegacyBrackwellOlderServerAlert();
    void openSystemBrowserForOAuth();

    // ---- the session (OrvixSessionLifecycle; collaboration: OrvixCollaborationInvitations)
    void startImageViewerUsingConfiguration(const base::Dictionary& defaults);
    void parseAndStoreImageExchangeConfig(const base::Array& configuration);
    // Shows the alert and ends the session at once; its "OK" shows the start-up screen.
    void showAlertWithActionParameters(const base::Dictionary& parameters);
    void alertNoSeries() override;
    void cleanUpFailedImageViewerURLLaunch() override;
    void enableRestrictedMode(bool restricted) override;
    void clearViewAndWorkflowControllers();
    void showCollaboration();
    void signIntoCollaborationWithName(const std::string& name, const std::string& email);
    void launchImageViewerFromPath(const std::string& path);
    // The study search of workflow action 10 with its query: the bar stays disabled until the browser has shown
    // the answer (didUpdateStudyBrowserView).
    void loadSearchResultsWithParameterDictionary(const base::Dictionary& parameters);
    // Launch action 1: the bar's title from the launch URL's "title", and a search with all of its parameters
    // (the value passed is not read).
    void launchStudyBrowserWithUrlParams(const base::Value& urlParams);
    void setupSessionWithSession(const Session::Ref& session, const StudyBrowserConfiguration::Ref& configuration,
                                 std::int64_t operationStatus);
    void setupImageExchangeWithSession(const Session::Ref& session, const base::Array& configuration);

    // OrvixWorkflowControllerDelegate
    void dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>& controller) override;
    void dismissPresentedViewController(ui::ViewController& controller) override;
    bool respondsToPerformAction() const override { return true; }
    void performAction(const base::Dictionary& action) override;
    void observeValueForKeyPath(const std::string& keyPath, base::Object& object) override;
    // OrvixStudyBrowserViewControllerDelegate (the viewer's rows: OrvixViewerOpening; dictation: OrvixDictationHandOff)
    void loadImagingSession(const std::shared_ptr<Series>& series, const std::shared_ptr<Volume>& volume,
                            const std::shared_ptr<zentile::ZTGuid>& cellGuid) override;
    void didSelectVolume(const std::shared_ptr<Volume>& volume, const std::shared_ptr<zentile::ZTGuid>& cellGuid) override;
    void didLoadNonDicomInstance(const std::shared_ptr<NonDicomInstance>& instance,
                                 const std::shared_ptr<zentile::ZTGuid>& cellGuid) override;
    void didUpdateStudyBrowserView() override;
    // A report's text or page, pushed on the main navigation titled with the patient.
    void showReportWithText(const std::string& text, const std::string& title) override;
    void showReportWithURL(const net::URL& url, const std::string& title) override;
    void endDictationAndCloseStudy(const ui::IndexPath& indexPath) override;
    std::shared_ptr<BaseDictationViewController> dictationViewController() const;
    void setDictationViewControllerProvider(std::function<std::shared_ptr<BaseDictationViewController>()> provider);
    void closeCine() override;
    void closeDictation() override;
    void keepUnsavedReportAsDraft();
    void endDictation() override;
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

    std::weak_ptr<ui::ViewController> _rootViewController;
    std::shared_ptr<ui::NavigationController> _orvixMainNavigationController;
    std::shared_ptr<OrvixMainViewController> _orvixMainViewController;
    OrvixMainNavigationItemController::Ref _mainNavigationItemController;
    OrvixServerSelectionWorkflowController::Ref _serverSelectionWorkflowController;
    OrvixSearchWorkflowController::Ref _searchWorkflowController;
    std::shared_ptr<OrvixStudyBrowserWorkflowController> _studyBrowserWorkflowController;
    OrvixAppWorkflowController::Ref _appWorkflowController;
    std::shared_ptr<TovLoginViewController> _loginViewController;
    StudyBrowserConfiguration::Ref _studyBrowserConfiguration;
    std::unique_ptr<OrvixScreenPresenter> _screenPresenter;
    std::shared_ptr<OrvixSessionLifecycle> _sessionLifecycle;
    std::unique_ptr<OrvixImageViewerMenu> _imageViewerMenu;          // holds the menu screen
    std::unique_ptr<OrvixViewerOpening> _viewerOpening;
    std::unique_ptr<OrvixCollaborationInvitations> _collaborationInvitations;  // holds the share screen
    std::unique_ptr<OrvixDictationHandOff> _dictationHandOff;
};

}  // namespace orvix
