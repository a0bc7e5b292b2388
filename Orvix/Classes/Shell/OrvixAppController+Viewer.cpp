// The app controller's rows of the viewer: making it at a session's first load, handing it later series, image
// stacks and non-DICOM items, showing it over the main view and dropping it when the session is cleared.
#include <set>
#include <string>

#include "Logging/Logger.h"
#include "ImagingSession/ImagingServiceController.h"
#include "Models/Series.h"
#include "Shell/OrvixAppController.h"
#include "Shell/OrvixMainViewController.h"
#include "StudyBrowser/OrvixStudyBrowserViewController.h"
#include "StudyBrowser/OrvixStudyBrowserWorkflowController.h"
#include "TovUIElements/ContentControllerPresentation.h"
#include "Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "ViewerScreen/ImagingViewController.h"
#include "net/URL.h"

namespace {

// Compared as exact text with the imaging service's status in loadImagingSession.
constexpr const char* kReadyStatus = "Ready";

}  // namespace

// Stores the new viewer in the workflow controller, in place of the one held there, and returns
// that stored pointer by reference. Connecting the service and setting the delegate and tracker
// are left to the caller.
const std::shared_ptr<ImagingViewController>& OrvixAppController::makeImagingViewController(
    const std::shared_ptr<ImagingServiceController>& imaging) {
    const auto& controller = sessionController();
    _appWorkflowController->setImagingViewController(ImagingViewController::create(
        controller ? controller->session() : nullptr, imaging, _studyBrowserConfiguration, mainNavigationItemController()));
    return imagingViewController();
}

// Leaves everything as it was when there is no imaging service, so callers look at
// imagingViewController() again afterwards instead of assuming a viewer. The viewer is already in
// place when connect() is called.
void OrvixAppController::createAndConnectImagingViewController() {
    const auto& imaging = _appWorkflowController->imagingServiceController();
    if (!imaging) return;
    const auto& viewer = makeImagingViewController(imaging);
    imaging->connect();
    viewer->setDelegate(std::static_pointer_cast<OrvixWorkflowControllerDelegate>(self()));
    if (const auto& browser = studyBrowserWorkflowController())
        viewer->setStudyContentInImageViewerTracker(browser->studyContentInImageViewerTracker());
}

// With a viewer at hand, the key objects and then the volume go to it, provided its server is
// ready. Without one, a viewer is made and given the series to start from; the volume plays no
// part on that first load.
void OrvixAppController::loadImagingSession(const std::shared_ptr<Series>& series, const std::shared_ptr<Volume>& volume,
                                            const std::shared_ptr<ZTGuid>& cellGuid) {
    if (!sessionController()) return;
    const auto& browser = studyBrowserWorkflowController();
    // A lambda, so the lookup runs only on the paths that hand over key objects. No browser, no
    // series or no answer all give an empty set.
    auto keyObjects = [&]() -> std::set<std::string> {
        if (!browser || !series) return {};
        return browser->getKOSOPInstanceUIDsForSeries(*series).value_or(std::set<std::string>{});
    };
    if (const auto& viewer = imagingViewController()) {
        const auto& imaging = imagingServiceController();
        // A missing status compares unequal to "Ready" and so counts as not ready. The choice is
        // then only logged, yet the viewer is still brought to the front below.
        if (imaging && imaging->appStatus() == std::optional<std::string>(kReadyStatus)) {
            viewer->setKOSOPInstanceUIDs(keyObjects(), cellGuid);
            viewer->selectVolume(volume, series, cellGuid);
        } else {
            Logger::logInfo("A series chosen while the viewer's server is not ready is not loaded");
        }
    } else {
        createAndConnectImagingViewController();
        const auto& made = imagingViewController();
        if (!made) return;
        made->setSeries(series);
        made->setKOSOPInstanceUIDs(keyObjects(), cellGuid);
    }
    showImagingView();
}

// Closes a visible study browser first, then passes the volume to the viewer if there is one; no
// viewer is made here.
void OrvixAppController::didSelectVolume(const std::shared_ptr<Volume>& volume, const std::shared_ptr<ZTGuid>& cellGuid) {
    // Checked before the browser is asked for, so that the getter is reached only once a browser
    // exists.
    if (_studyBrowserWorkflowController && _studyBrowserWorkflowController->studyBrowserIsCreated()) {
        const auto& browser = _studyBrowserWorkflowController->studyBrowserViewController();
        if (browser->isVisible()) {
            dismissContentViewControllerAnimated(*orvixMainViewController(), browser);
            // The flag is set by hand next to the dismissal; keep the two together, because the
            // next call decides by isVisible() whether there is something to dismiss.
            browser->setIsVisible(false);
        }
    }
    if (const auto& viewer = imagingViewController()) viewer->selectVolume(volume, cellGuid);
}

void OrvixAppController::didLoadNonDicomInstance(const std::shared_ptr<NonDicomInstance>& instance,
                                                 const std::shared_ptr<ZTGuid>& cellGuid) {
    if (!sessionController()) return;
    if (!imagingViewController()) createAndConnectImagingViewController();
    showImagingView();
    // Looked up again because the creation above may have made no viewer. The item is loaded after
    // the view is shown.
    if (const auto& viewer = imagingViewController()) viewer->loadNonDicomInstance(instance, cellGuid);
}

// Can be called repeatedly: a browser already hidden is left alone, and a viewer already on the
// main screen is not shown a second time.
void OrvixAppController::showImagingView() {
    if (_studyBrowserWorkflowController && _studyBrowserWorkflowController->studyBrowserIsCreated()) {
        const auto& browser = _studyBrowserWorkflowController->studyBrowserViewController();
        if (browser->isVisible()) {
            dismissContentViewControllerIsAnimated(*orvixMainViewController(), browser, false);
            browser->setIsVisible(false);
        }
    }
    const auto& viewer = imagingViewController();
    // Compares the identity of the parent, so a viewer that sits under another parent or none goes
    // on to be shown.
    if (!viewer || viewer->parentViewController().get() == orvixMainViewController().get()) return;
    // An open menu would stay under the viewer, out of sight, until the menu button only closed it.
    closeImageViewerMenu();
    showContentViewController(*orvixMainViewController(), viewer);
}

void OrvixAppController::launchImageViewerFromPath(const std::string& path) {
    const auto& controller = sessionController();
    if (!controller) {
        Logger::logInfo("A dataset launch without a session");
        return;
    }
    // Installed before the viewer is made, so that the workflow controller and the viewer hold the
    // same new service.
    auto imaging = ImagingServiceController::create(controller->session());
    _appWorkflowController->setImagingServiceController(imaging);
    const auto& viewer = makeImagingViewController(imaging);
    if (const auto& browser = studyBrowserWorkflowController())
        viewer->setStudyContentInImageViewerTracker(browser->studyContentInImageViewerTracker());
    // Trailing slashes go first, or the last component would be empty. The size check keeps a lone
    // "/" from being trimmed away.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.find_last_of('/');
    // "/data/head/" was trimmed to "/data/head", its last slash is at 5, and the title is "head".
    // Text without a slash is used whole, and so is "/", which would otherwise give an empty
    // title.
    viewer->setTitle(slash == std::string::npos || trimmed.size() == 1 ? trimmed : trimmed.substr(slash + 1));
}

void OrvixAppController::dropImagingViewController() {
    // A copy, not a reference: it keeps the viewer alive through the teardown, even when the
    // workflow controller lets go of its own pointer at the end.
    const auto viewer = imagingViewController();
    if (!viewer) return;
    viewer->stopAudioVideo();
    // Only a viewer with a parent is dismissed; one that was made but not yet shown has nothing to
    // be removed from.
    if (viewer->parentViewController()) dismissContentViewController(*orvixMainViewController(), viewer);
    viewer->setDelegate({});
    _appWorkflowController->setImagingViewController(nullptr);
}
