/*
 * Reacts to the remote session's events and to the application's life cycle on behalf of the
 * viewer. A connection creates the acetate tools and starts a fresh stream notice, while a refused
 * one passes the status check into an error path that disconnects before it shows an alert. The
 * background and termination handlers act only while the client is connected. The stream notice is
 * the only state kept here besides the weak viewer.
 */
#include "Orvix/ViewerScreen/ViewerSessionLink.h"

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Device/TOVDelayedBackgroundTask.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Viewer/StreamWaitNotice.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ViewerScreen/ViewerAlertPresenter.h"
#include "platform/base/Bundle.h"
#include "platform/ui/Device.h"

namespace orvix {

using namespace zentile;

namespace {

std::string localized(const std::string& text) { return base::Bundle::mainBundle()->localizedString(text); }

}  // namespace

ViewerSessionLink::ViewerSessionLink(std::weak_ptr<ImagingViewController> viewer) : _viewer(std::move(viewer)) {}

void ViewerSessionLink::imagingServiceConnected() {
    const auto viewer = _viewer.lock();
    if (!viewer) return;
    if (const auto& layout = viewer->layoutViewController()) layout->createAcetateToolset();
    // A new connection may find the previous notice still running; it is stopped first so that it
    // does not run beside its replacement.
    if (_streamWaitNotice) _streamWaitNotice->stop();
    const auto& imaging = viewer->imagingServiceController();
    if (const auto& framework = imaging ? imaging->framework() : nullptr) {
        _streamWaitNotice = StreamWaitNotice::create(framework->client(), viewer->view());
        _streamWaitNotice->start();
    }
    viewer->updateCollaborationButtonVisibility();
}

void ViewerSessionLink::imagingServiceDidConnectWithStatusCode(std::int64_t statusCode) const {
    if (statusCode == 200 || statusCode == ImagingServiceConnectionCancelledStatusCode) return;
    if (statusCode == 503) {
        onConnectionErrorWithTitle(localized("User Limit Reached"),
                                   localized("Maximum number of concurrent user sessions reached."));
    } else {
        onConnectionErrorWithTitle(localized("Server Error"), localized("Could not connect to server."));
    }
}

void ViewerSessionLink::onConnectionErrorWithTitle(const std::string& title, const std::string& message) const {
    const auto viewer = _viewer.lock();
    if (!viewer) return;
    // A missing service or layout skips only its own step, so the alert still appears when the
    // session was only partly set up.
    if (const auto& imaging = viewer->imagingServiceController()) imaging->disconnect();
    if (const auto& layout = viewer->layoutViewController()) layout->stopProgressSpinner();
    ViewerAlertPresenter::showAlert(*viewer, ViewerAlertPresenter::kConnectionFailureAlertTag, title, message);
}

void ViewerSessionLink::applicationDidEnterBackground() const {
    const auto viewer = _viewer.lock();
    const auto& imaging = viewer ? viewer->imagingServiceController() : nullptr;
    if (!imaging || !imaging->ztClientIsConnected()) return;
    if (!ui::Device::currentDevice()->isMultitaskingSupported()) return;
    // The block is empty because there is no work to do: the task is wanted for its interval, not
    // for its result.
    TOVDelayedBackgroundTask::performBackgroundTaskWithBlock(
        [] {}, AppConfiguration::sharedAppConfiguration()->backgroundConnectionKeepAliveTimeInterval());
}

void ViewerSessionLink::applicationWillTerminate() const {
    const auto viewer = _viewer.lock();
    const auto& imaging = viewer ? viewer->imagingServiceController() : nullptr;
    if (imaging && imaging->ztClientIsConnected()) imaging->disconnect();
}

void ViewerSessionLink::stopStreamWaitNotice() {
    if (_streamWaitNotice) _streamWaitNotice->stop();
    // Once the notice is dropped, a second call finds none and does nothing.
    _streamWaitNotice.reset();
}

}  // namespace orvix
