/*
 * Links the app controller's current session with the collaboration screens and the viewer's call.
 * The share screen is kept between requests but belongs to one imaging session, so
 * signIntoCollaborationWithName, which replaces that session, also discards the screen.
 * showCollaboration takes the participant's identity from the launch URL or leads to a sign-in
 * screen. The app controller is locked anew at each use, and the methods that need it allow for
 * its being gone.
 */
#include "Orvix/Shell/OrvixCollaborationInvitations.h"

#include <optional>
#include <utility>

#include "Orvix/ImagingSession/CollaborationInfo.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/Sharing/OrvixCollaborationInfoViewController.h"
#include "Orvix/Sharing/OrvixCollaborationLoginViewController.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/Shell/OrvixMainViewController.h"
#include "Orvix/Shell/OrvixViewerOpening.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserWorkflowController.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "platform/net/URL.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"

namespace orvix {

using namespace zentile;

// Nothing is stored while the app controller or its session is missing, so the result is null and
// a later call tries again. A screen already made is returned without a look at the session, so
// code that changes the imaging session must drop the screen too.
const std::shared_ptr<OrvixCollaborationInfoViewController>&
OrvixCollaborationInvitations::collaborationInfoViewController() {
    const auto app = _app.lock();
    if (!_collaborationInfoViewController && app && app->sessionController()) {
        const auto& workflow = app->appWorkflowController();
        // This is the overload that makes the imaging service controller when there is none, so a
        // request for the share screen can be what creates it.
        auto screen = OrvixCollaborationInfoViewController::create(workflow->imagingServiceController());
        screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        screen->setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
        // The screen has two receivers: the app controller answers its collaboration questions,
        // and the workflow controller takes its closing and its general actions.
        screen->setCollaborationInfoViewDelegate(std::static_pointer_cast<OrvixCollaborationInfoViewControllerDelegate>(app));
        screen->setDelegate(workflow);
        _collaborationInfoViewController = std::move(screen);
    }
    return _collaborationInfoViewController;
}

void OrvixCollaborationInvitations::showCollaborationInfoView() {
    const auto app = _app.lock();
    if (!app) return;
    if (const auto screen = collaborationInfoViewController()) app->dismissCurrentAndPresentViewController(screen);
}

void OrvixCollaborationInvitations::didPushAudioVideo() const {
    const auto app = _app.lock();
    if (!app) return;
    // Without a viewer there is no call to start, but the presented screen is still closed.
    if (const auto& viewer = app->imagingViewController()) viewer->startAudioVideo();
    app->dismissPresentedViewController(*app->orvixMainViewController());
}

bool OrvixCollaborationInvitations::serverSupportsSimplifiedUrlCollaborationLinks() const {
    const auto app = _app.lock();
    // The conditional yields a shared_ptr of its own, whose life the reference extends, so the
    // session controller is held until the method returns.
    const auto& controller = app ? app->sessionController() : nullptr;
    const auto& compatibility = controller ? controller->session()->server()->versionCompatibility() : nullptr;
    // A missing app controller, session or compatibility record counts as no support.
    return compatibility && compatibility->serverSupportsSimplifiedUrlCollaborationLinks();
}

void OrvixCollaborationInvitations::didEndSession() const {
    const auto app = _app.lock();
    if (!app) return;
    // Ends only the viewer's call; unlike didPushAudioVideo, it leaves the presented screen alone.
    if (const auto& viewer = app->imagingViewController()) viewer->endAudioVideoSession();
}

void OrvixCollaborationInvitations::showCollaboration() {
    Logger::logInfo("Starting Collaboration Session");
    const auto app = _app.lock();
    const auto& controller = app ? app->sessionController() : nullptr;
    if (!controller) return;
    const base::Dictionary parameters = controller->session()->URLParameters().value_or(base::Dictionary{});
    // The e-mail address alone decides: a link that carries only "user_name" still leads to the
    // sign-in screen, and its name is not passed on. A session without URL parameters counts as an
    // empty dictionary and goes the same way.
    if (parameters.find("user_email")) {
        signIntoCollaborationWithName(parameters["user_name"].textValue(), parameters["user_email"].textValue());
    } else {
        app->dismissCurrentAndPresentViewController(app->appWorkflowController()->getCollaborationLoginViewController());
    }
}

std::string OrvixCollaborationInvitations::sharedPath(const std::string& serverAddress, std::string launchPath) {
    // An address ending in "/" with the path "/a/b" gives "a/b"; without that ending the path
    // stays "/a/b". At most one slash is removed, and none is added when both sides lack it.
    if (!serverAddress.empty() && serverAddress.back() == '/' && !launchPath.empty() && launchPath.front() == '/')
        launchPath.erase(0, 1);
    return launchPath;
}

// The order matters: the earlier imaging session is disconnected before its successor is made, the
// earlier viewer is dropped before the new one is made, and the new viewer has its share details
// before it is shown, because its appearing starts the join.
void OrvixCollaborationInvitations::signIntoCollaborationWithName(const std::string& name, const std::string& email) {
    const auto app = _app.lock();
    // A copy rather than a reference, so the session controller stays alive while its session is
    // used down to the end of the method.
    const auto controller = app ? app->sessionController() : nullptr;
    if (!controller) {
        Logger::logInfo("A collaboration sign-in without a session");
        return;
    }
    const auto& session = controller->session();
    const auto& workflow = app->appWorkflowController();
    // 1. The share of the launch URL on the session's server, with the participant's labels.
    auto info = CollaborationInfo::create();
    const auto serverURL = session->server()->url();
    info->setSharedURL(serverURL);
    // Without a server URL the address is empty and the launch path stays as it is; without a
    // launch URL the shared path is empty.
    info->setSharedPath(sharedPath(serverURL ? serverURL->absoluteString() : std::string(),
                                   session->launchURL() ? session->launchURL()->path() : std::string()));
    const base::Dictionary parameters = session->URLParameters().value_or(base::Dictionary{});
    info->setSharedPassword(parameters["share_password"].textValue());
    info->setName(name);
    info->setEmail(email);
    // 2. A new imaging session for the session, in place of any earlier one.
    if (auto previous = std::as_const(*workflow).imagingServiceController(); previous && previous->ztClientIsConnected())
        previous->disconnectSynchronously(true);
    auto imaging = ImagingServiceController::create(session);
    // From here on the workflow controller hands out this one instead of making its own, so a
    // share screen made later works on the same imaging session as the viewer.
    workflow->setImagingServiceController(imaging);
    // The share screen follows the imaging session it was made for: a new session makes a new one.
    _collaborationInfoViewController.reset();
    // 3. A new viewer on it, in place of any earlier one.
    const auto& opening = app->viewerOpening();
    opening.dropImagingViewController();
    const auto viewer = opening.makeImagingViewController(imaging);
    // 4. The viewer joins the share when it appears.
    if (const auto& browser = app->studyBrowserWorkflowController())
        viewer->setStudyContentInImageViewerTracker(browser->studyContentInImageViewerTracker());
    viewer->setCollaborationInfo(info);
    viewer->navigationItem()->setLeftBarButtonItem(nullptr);
    viewer->setDelegate(std::static_pointer_cast<OrvixWorkflowControllerDelegate>(app));
    // 5. Shown.
    showContentViewController(*app->orvixMainViewController(), viewer);
}

}  // namespace orvix
