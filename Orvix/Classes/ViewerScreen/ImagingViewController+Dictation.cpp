// The viewer's dictation overlay and report screen. The features manager's dictation screen (there only when the
// server's configuration names a supported dictation service) owns the floating controls; the viewer shows them
// over itself, keeps them out of the way of split layouts and non-DICOM items, and presents the report form.
// Without a dictation screen every operation here does nothing and the queries answer false.
#include "Dictation/BaseDictationViewController.h"
#include "Dictation/OrvixDictationControlsViewController.h"
#include "Models/Series.h"
#include "Servers/Server.h"
#include "SessionControl/Session.h"
#include "net/URLCredential.h"
#include "Models/StudyBrowserConfiguration.h"
#include "TovUIElements/ContentControllerPresentation.h"
#include "ViewerScreen/ImagingViewController.h"
#include "ViewerScreen/OrvixFeaturesManager.h"
#include "Viewer/OrvixLayoutController.h"
#include "Viewer/TovLayoutViewController.h"
#include "ui/Button.h"
#include "ui/View.h"

namespace {

std::shared_ptr<BaseDictationViewController> dictationScreenOf(const std::shared_ptr<OrvixFeaturesManager>& features) {
    return features ? features->dictationViewController() : nullptr;
}

}  // namespace

bool ImagingViewController::dictationIsAvailable() {
    const auto configuration = studyBrowserConfiguration();
    return configuration && configuration->dictationInformation() && !configuration->dictationInformation()->empty();
}

bool ImagingViewController::dictationIsActive() {
    const auto dictation = dictationScreenOf(_featuresManager);
    return dictation && (dictation->hasActiveSession() || dictation->hasUnsavedReport());
}

void ImagingViewController::toggleDictationOverlay() {
    const auto dictation = dictationScreenOf(_featuresManager);
    if (!dictation) return;
    // A report dictated over the viewer belongs to the reader signed in now, whatever ends the session later.
    dictation->setDraftOwner(draftUser(), draftServer());
    const auto& controls = dictation->dictationControlsController();
    if (controls->parentViewController())
        dismissContentViewController(*this, controls);
    else
        showContentViewController(*this, controls);
}

void ImagingViewController::updateDictationButtonVisibility() {
    const auto dictation = dictationScreenOf(_featuresManager);
    if (!dictation) return;
    const auto& controls = dictation->dictationControlsController();
    // Only the controls over the viewer are in the way; over the report form they stay.
    if (controls->parentViewController().get() != this) return;
    const auto controller = layoutController();
    const bool nonDicom = _layoutViewController && _layoutViewController->isNonDicomVisible();
    if (nonDicom || (controller && controller->isSplitView())) dismissContentViewController(*this, controls);
}

void ImagingViewController::displayDictationViewController() {
    const auto dictation = dictationScreenOf(_featuresManager);
    if (!dictation) return;
    changeInteractionModeToNavigation();
    if (!dictation->presentingViewController())
        if (const auto loaded = dictation->viewIfLoaded()) loaded->removeFromSuperview();
    const auto& controls = dictation->dictationControlsController();
    if (const auto button = controls->reportButton()) button->setEnabled(false);
    dictation->setStudy(_series);
    dictation->setDraftOwner(draftUser(), draftServer());
    dismissContentViewController(*this, controls);
    dismissCurrentAndPresentViewController(dictation);
}

std::string ImagingViewController::draftUser() const {
    const auto& credentials = _session ? _session->credentials() : nullptr;
    return credentials ? credentials->user() : std::string();
}

std::string ImagingViewController::draftServer() const {
    const auto url = _server ? _server->url() : std::nullopt;
    return url ? url->absoluteString() : std::string();
}

void ImagingViewController::dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>& controller) {
    if (!controller) return;
    auto presenter = parentViewController();
    if (!presenter) presenter = me();
    // What the parent presents is presented by the root-most screen of its line, which holds one at a time.
    auto host = presenter;
    while (!host->presentedViewController() && host->parentViewController()) host = host->parentViewController();
    const auto current = host->presentedViewController();
    if (!current || current == controller) {
        if (!current) presenter->presentViewController(controller, true);
        return;
    }
    std::weak_ptr<ui::ViewController> weakPresenter = presenter;
    host->dismissViewControllerAnimated(true, [weakPresenter, controller] {
        if (const auto strong = weakPresenter.lock()) strong->presentViewController(controller, true);
    });
}
