// The app controller's part in collaborations: the share screen of the session (made once, shown again at each
// request), the delegate answers that screen asks for, and a participant's start from a collaboration link: a new
// imaging session and viewer, which joins the share when it appears.
#include <optional>
#include <string>

#include "Sharing/OrvixCollaborationLoginViewController.h"
#include "Logging/Logger.h"
#include "ImagingSession/CollaborationInfo.h"
#include "ImagingSession/ImagingServiceController.h"
#include "Servers/OrvixVersionCompatibility.h"
#include "Shell/OrvixMainViewController.h"
#include "Servers/Server.h"
#include "Shell/OrvixAppController.h"
#include "StudyBrowser/OrvixStudyBrowserWorkflowController.h"
#include "TovUIElements/ContentControllerPresentation.h"
#include "ViewerScreen/ImagingViewController.h"
#include "ui/NavigationItem.h"
#include "net/URL.h"
#include "ViewerScreen/ImagingViewController.h"
#include "ui/ViewController.h"

const std::shared_ptr<OrvixCollaborationInfoViewController>& OrvixAppController::collaborationInfoViewController() {
    if (!_collaborationInfoViewController && sessionController()) {
        auto screen = OrvixCollaborationInfoViewController::create(_appWorkflowController->imagingServiceController());
        screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        screen->setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
        screen->setCollaborationInfoViewDelegate(std::static_pointer_cast<OrvixCollaborationInfoViewControllerDelegate>(self()));
        screen->setDelegate(_appWorkflowController);
        _collaborationInfoViewController = std::move(screen);
    }
    return _collaborationInfoViewController;
}

void OrvixAppController::showCollaborationInfoView() {
    if (const auto& screen = collaborationInfoViewController()) dismissCurrentAndPresentViewController(screen);
}

void OrvixAppController::didPushAudioVideo() {
    if (const auto& viewer = imagingViewController()) viewer->startAudioVideo();
    dismissPresentedViewController(*orvixMainViewController());
}

bool OrvixAppController::serverSupportsSimplifiedUrlCollaborationLinks() {
    const auto& controller = sessionController();
    const auto& compatibility = controller ? controller->session()->server()->versionCompatibility() : nullptr;
    return compatibility && compatibility->serverSupportsSimplifiedUrlCollaborationLinks();
}

void OrvixAppController::didEndSession() {
    if (const auto& viewer = imagingViewController()) viewer->endAudioVideoSession();
}

void OrvixAppController::showCollaboration() {
    Logger::logInfo("Starting Collaboration Session");
    const auto& controller = sessionController();
    if (!controller) return;
    const base::Dictionary parameters = controller->session()->URLParameters().value_or(base::Dictionary{});
    if (parameters.find("user_email")) {
        signIntoCollaborationWithName(parameters["user_name"].textValue(), parameters["user_email"].textValue());
    } else {
        dismissCurrentAndPresentViewController(_appWorkflowController->getCollaborationLoginViewController());
    }
}

void OrvixAppController::signIntoCollaborationWithName(const std::string& name, const std::string& email) {
    const auto controller = sessionController();
    if (!controller) {
        Logger::logInfo("A collaboration sign-in without a session");
        return;
    }
    const auto& session = controller->session();
    // 1. The share of the launch URL on the session's server, with the participant's labels.
    auto info = CollaborationInfo::create();
    const auto serverURL = session->server()->url();
    info->setSharedURL(serverURL);
    std::string path = session->launchURL() ? session->launchURL()->path() : std::string();
    // The server's address text may end in "/" already; the share's path then joins it without a second one.
    if (serverURL && !serverURL->absoluteString().empty() && serverURL->absoluteString().back() == '/' &&
        !path.empty() && path.front() == '/')
        path.erase(0, 1);
    info->setSharedPath(path);
    const base::Dictionary parameters = session->URLParameters().value_or(base::Dictionary{});
    info->setSharedPassword(parameters["share_password"].textValue());
    info->setName(name);
    info->setEmail(email);
    // 2. A new imaging session for the session, in place of any earlier one.
    if (auto previous = std::as_const(*_appWorkflowController).imagingServiceController();
        previous && previous->ztClientIsConnected())
        previous->disconnectSynchronously(true);
    auto imaging = ImagingServiceController::create(session);
    _appWorkflowController->setImagingServiceController(imaging);
    // The share screen follows the imaging session it was made for: a new session makes a new one.
    _collaborationInfoViewController.reset();
    // 3. A new viewer on it, in place of any earlier one.
    dropImagingViewController();
    const auto& viewer = makeImagingViewController(imaging);
    // 4. The viewer joins the share when it appears.
    if (const auto& browser = studyBrowserWorkflowController())
        viewer->setStudyContentInImageViewerTracker(browser->studyContentInImageViewerTracker());
    viewer->setCollaborationInfo(info);
    viewer->navigationItem()->setLeftBarButtonItem(nullptr);
    viewer->setDelegate(std::static_pointer_cast<OrvixWorkflowControllerDelegate>(self()));
    // 5. Shown.
    showContentViewController(*orvixMainViewController(), viewer);
}
