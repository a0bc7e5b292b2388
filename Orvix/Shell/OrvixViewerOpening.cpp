/*
 * Makes, feeds, shows and drops the viewer screen. Its only state is a weak reference to the app
 * controller, which is locked anew in each step that needs it; once the app is gone those steps do
 * nothing. A series load goes straight to a viewer that already exists, or else makes one,
 * connects its imaging service and hands the series over before showing it. Because the making can
 * fail, callers read the viewer back from the app controller and test it.
 */
#include "Orvix/Shell/OrvixViewerOpening.h"

#include <optional>
#include <set>
#include <string>

#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/Shell/OrvixMainViewController.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserWorkflowController.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"

namespace orvix {

using namespace zentile;

namespace {

// Compared as a whole and with its case, so a status that is absent or spelled otherwise counts as
// not ready.
constexpr const char* kReadyStatus = "Ready";

}  // namespace

std::shared_ptr<ImagingViewController> OrvixViewerOpening::makeImagingViewController(
    const std::shared_ptr<ImagingServiceController>& imaging) const {
    const auto app = _app.lock();
    if (!app) return nullptr;
    const auto& controller = app->sessionController();
    // Stored before it is returned, so a caller that asks the app controller for the viewer right
    // afterwards gets this one. Without a session controller the viewer is made with a null
    // session.
    app->appWorkflowController()->setImagingViewController(
        ImagingViewController::create(controller ? controller->session() : nullptr, imaging,
                                      app->studyBrowserConfiguration(), app->mainNavigationItemController()));
    return app->imagingViewController();
}

void OrvixViewerOpening::createAndConnectImagingViewController() const {
    const auto app = _app.lock();
    if (!app) return;
    // Without an imaging service no viewer is made and nothing is reported, which is why the
    // callers look for the viewer again.
    const auto& imaging = app->appWorkflowController()->imagingServiceController();
    if (!imaging) return;
    const auto viewer = makeImagingViewController(imaging);
    imaging->connect();
    viewer->setDelegate(std::static_pointer_cast<OrvixWorkflowControllerDelegate>(app));
    if (const auto& browser = app->studyBrowserWorkflowController())
        viewer->setStudyContentInImageViewerTracker(browser->studyContentInImageViewerTracker());
}

void OrvixViewerOpening::loadImagingSession(const std::shared_ptr<Series>& series, const std::shared_ptr<Volume>& volume,
                                            const std::shared_ptr<ZTGuid>& cellGuid) const {
    const auto app = _app.lock();
    if (!app || !app->sessionController()) return;
    const auto& browser = app->studyBrowserWorkflowController();
    // A lambda, so that the lookup runs only on the branches that use it. No browser, no series or
    // no answer from the browser all give an empty set.
    auto keyObjects = [&]() -> std::set<std::string> {
        if (!browser || !series) return {};
        return browser->getKOSOPInstanceUIDsForSeries(*series).value_or(std::set<std::string>{});
    };
    if (const auto& viewer = app->imagingViewController()) {
        const auto& imaging = app->imagingServiceController();
        if (imaging && imaging->appStatus() == std::optional<std::string>(kReadyStatus)) {
            viewer->setKOSOPInstanceUIDs(keyObjects(), cellGuid);
            viewer->selectVolume(volume, series, cellGuid);
        } else {
            Logger::logInfo("A series chosen while the viewer's server is not ready is not loaded");
        }
    } else {
        createAndConnectImagingViewController();
        // Read back because the call above returns nothing. If no viewer came of it, the return
        // also skips the showing.
        const auto& made = app->imagingViewController();
        if (!made) return;
        made->setSeries(series);
        made->setKOSOPInstanceUIDs(keyObjects(), cellGuid);
    }
    showImagingView();
}

// Unlike a load, this neither makes a viewer nor puts one on the main view: with none there, only
// the study browser is hidden.
void OrvixViewerOpening::didSelectVolume(const std::shared_ptr<Volume>& volume,
                                         const std::shared_ptr<ZTGuid>& cellGuid) const {
    const auto app = _app.lock();
    if (!app) return;
    app->hideStudyBrowser(true);
    if (const auto& viewer = app->imagingViewController()) viewer->selectVolume(volume, cellGuid);
}

void OrvixViewerOpening::didLoadNonDicomInstance(const std::shared_ptr<NonDicomInstance>& instance,
                                                 const std::shared_ptr<ZTGuid>& cellGuid) const {
    const auto app = _app.lock();
    if (!app || !app->sessionController()) return;
    // Made before the showing, since showImagingView has nothing to add to the main view without a
    // viewer.
    if (!app->imagingViewController()) createAndConnectImagingViewController();
    showImagingView();
    if (const auto& viewer = app->imagingViewController()) viewer->loadNonDicomInstance(instance, cellGuid);
}

void OrvixViewerOpening::showImagingView() const {
    const auto app = _app.lock();
    if (!app) return;
    app->hideStudyBrowser(false);
    const auto& viewer = app->imagingViewController();
    // The browser is hidden before this test, so a viewer already on the main view is uncovered
    // but not added a second time.
    if (!viewer || viewer->parentViewController().get() == app->orvixMainViewController().get()) return;
    // An open menu would stay under the viewer, out of sight, until the menu button only closed it.
    app->closeImageViewerMenu();
    showContentViewController(*app->orvixMainViewController(), viewer);
}

// "/data/ct/" is trimmed to "/data/ct", its last slash is at 5, and the title is "ct". "scan" has
// no slash and stays whole, as does an empty path.
std::string OrvixViewerOpening::datasetTitle(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.find_last_of('/');
    // The size test is for "/": cutting after its slash would leave an empty title.
    return slash == std::string::npos || trimmed.size() == 1 ? trimmed : trimmed.substr(slash + 1);
}

void OrvixViewerOpening::launchImageViewerFromPath(const std::string& path) const {
    const auto app = _app.lock();
    if (!app) return;
    const auto& controller = app->sessionController();
    if (!controller) {
        Logger::logInfo("A dataset launch without a session");
        return;
    }
    auto imaging = ImagingServiceController::create(controller->session());
    app->appWorkflowController()->setImagingServiceController(imaging);
    const auto viewer = makeImagingViewController(imaging);
    if (const auto& browser = app->studyBrowserWorkflowController())
        viewer->setStudyContentInImageViewerTracker(browser->studyContentInImageViewerTracker());
    viewer->setTitle(datasetTitle(path));
}

void OrvixViewerOpening::dropImagingViewController() const {
    const auto app = _app.lock();
    if (!app) return;
    // A copy, so the viewer stays alive through the steps below whatever they release.
    const auto viewer = app->imagingViewController();
    if (!viewer) return;
    viewer->stopAudioVideo();
    // A viewer from a dataset launch may never have been shown, and then has no parent to leave.
    if (viewer->parentViewController()) dismissContentViewController(*app->orvixMainViewController(), viewer);
    // Cut before the reference goes, so a viewer that something else still holds has no delegate
    // left to call.
    viewer->setDelegate({});
    app->appWorkflowController()->setImagingViewController(nullptr);
}

}  // namespace orvix
