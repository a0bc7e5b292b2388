/*
 * Turns the events of a collaboration into changes of the viewer: its layout, its input, its
 * navigation bar and the alerts it shows. Each handler locks the weak viewer and branches on its
 * collaborating type, since host, participant and plain user are treated differently. Two flags
 * remember what this viewer has seen or done, so that an end or a restore follows only a matching
 * start. The right to interact is kept in the collaboration model and passed on from there to the
 * layout controller and the bar button.
 */
#include "Orvix/ViewerScreen/ViewerCollaborationLink.h"

#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "Orvix/Dictation/BaseDictationViewController.h"
#include "Orvix/Dictation/OrvixDictationControlsViewController.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/ImagingSession/ZTCollaborationManager+Orvix.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/TovUIElements/OrvixMainNavigationItemController.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/Viewer/HostNotSharingImagesViewController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "Orvix/ViewerScreen/ViewerAlertPresenter.h"
#include "platform/base/Bundle.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr double kLayoutFadeInDuration = 0.5;
// This text and the next are lookup keys for localized() as well as the English wording.
constexpr const char* kEndedByHostMessage = "The collaboration session has been ended by the host.";
constexpr const char* kRemovedByHostMessage = "The host has removed you from the collaboration session.";

std::string localized(const std::string& text) { return base::Bundle::mainBundle()->localizedString(text); }

// Whether this client may turn its input on: the grant lives in a participant's own user information, which
// only the host writes; a host (or a user outside a collaboration) has no grant to wait for.
bool mayTurnInputOn(const ImagingServiceController& imaging, std::uint64_t type) {
    if (type != CollaboratingTypeParticipant) return true;
    const auto manager = imaging.framework() ? imaging.framework()->collaborationManager() : nullptr;
    // A missing framework, an uninitialised manager or a missing session id all count as no grant.
    // The grant of a participant marked as removed does not count either, even if it is still set.
    const auto own = manager && manager->isInitialized() ? manager->sessionId() : nullptr;
    return own && getSessionCanInteract(*manager, *own) && !getSessionIsRemoved(*manager, *own);
}

}  // namespace

ViewerCollaborationLink::ViewerCollaborationLink(std::weak_ptr<ImagingViewController> viewer)
    : _viewer(std::move(viewer)) {}

// ---------------------------------------------------------------------------------------------------- events

void ViewerCollaborationLink::collaborationStartedChanged(bool started) {
    const auto viewer = _viewer.lock();
    if (!viewer) return;
    // The metadata is refreshed on both a start and a stop, before the early return for a stop
    // that ends nothing.
    if (const auto& imaging = viewer->imagingServiceController()) imaging->updateMetadata();
    if (!started) {
        // The "false" of a session's first state, before any collaboration, ends nothing.
        if (!_collaborationHasStarted) return;
        // Cleared before the session is ended, so a repeated "false" does nothing. Of the sequence
        // false, true, false, false only the third call ends a session.
        _collaborationHasStarted = false;
        collaborationSessionEndedMessage(localized(kEndedByHostMessage));
        return;
    }
    _collaborationHasStarted = true;
    // The dictation controls make way for the shared session.
    const auto& features = viewer->featuresManager();
    const auto& dictation = features ? features->dictationViewController() : nullptr;
    const auto& controls = dictation ? dictation->dictationControlsController() : nullptr;
    // Only controls that have a parent are on screen as a child; without one there is nothing to
    // dismiss.
    if (controls && controls->parentViewController()) dismissContentViewController(*viewer, controls);
    // Only the host's navigation state is set here. A participant's is chosen in
    // updateCollaborationButtonVisibility, which also depends on the right to interact.
    if (viewer->collaboratingType() == CollaboratingTypeHost)
        if (auto items = viewer->navigationItemController())
            items->setNavigationState(OrvixNavigationStateCollaborationHost);
}

void ViewerCollaborationLink::collaborationSessionHasBeenRemoved() const {
    // A removal takes the same path as an end by the host and differs only in its message. It does
    // not look at _collaborationHasStarted, so it also works when no start was seen.
    collaborationSessionEndedMessage(localized(kRemovedByHostMessage));
}

void ViewerCollaborationLink::collaborationSessionEndedMessage(const std::string& message) const {
    const auto viewer = _viewer.lock();
    if (!viewer) return;
    const auto& imaging = viewer->imagingServiceController();
    // A host or plain user keeps the viewer open: the bar returns to its normal state, and the
    // metadata and the dictation button are refreshed. No alert is shown, so the message goes
    // unused here.
    if (viewer->collaboratingType() != CollaboratingTypeParticipant) {
        if (auto items = viewer->navigationItemController()) items->setNavigationState(OrvixNavigationStateNormal);
        if (imaging) imaging->updateMetadata();
        viewer->updateDictationButtonVisibility();
        return;
    }
    // From here on the participant's viewer is taken apart: the model leaves the collaboration,
    // the layout's view is detached, and then the connection is closed. The alert comes last, and
    // the locked pointer keeps the viewer alive for it.
    if (imaging && imaging->collaborationModel())
        imaging->collaborationModel()->setCollaboratingType(CollaboratingTypeNone);
    if (const auto& layout = viewer->layoutViewController()) layout->detachView();
    viewer->disconnectAndCleanup();
    ViewerAlertPresenter::showAlert(*viewer, ViewerAlertPresenter::kSessionEndedAlertTag, localized("Session Ended"),
                                    message);
}

void ViewerCollaborationLink::collaborationFailedWithMessage(const std::string& message) const {
    const auto viewer = _viewer.lock();
    if (!viewer) return;
    // A failure stops the spinner but does not disconnect or clean up the viewer, unlike the end
    // of a session. The message is shown as received, without a lookup.
    if (const auto& layout = viewer->layoutViewController()) layout->stopProgressSpinner();
    ViewerAlertPresenter::showAlert(*viewer, ViewerAlertPresenter::kCollaborationFailedAlertTag,
                                    localized("Collaboration Failed"), message);
}

// ---------------------------------------------------------------------------------------------------- rights

void ViewerCollaborationLink::collaboratingTypeChanged(std::uint64_t type) {
    const auto viewer = _viewer.lock();
    if (!viewer) return;
    // The visibility belongs to the shared session, which every participant's pictures show: a participant that
    // leaves or is removed (its type falls to none) leaves it as the host set it. Only the host hides it, and shows
    // it again once its collaboration no longer runs.
    if (const auto controller = viewer->layoutController()) {
        if (type == CollaboratingTypeHost) {
            controller->cmdSetConfidentialMetadataVisibility(false);
            // Remembers that the hiding was this viewer's doing. Going from host to none sends
            // "visible" once and clears the flag; going from participant to none finds it unset
            // and sends nothing. Without a layout controller the flag is left as it is, so a
            // restore still owed is not forgotten.
            _hidConfidentialMetadataAsHost = true;
        } else if (type == CollaboratingTypeNone && _hidConfidentialMetadataAsHost) {
            controller->cmdSetConfidentialMetadataVisibility(true);
            _hidConfidentialMetadataAsHost = false;
        }
    }
    if (auto tracker = viewer->studyContentInImageViewerTracker()) tracker->setCollaboratingType(type);
    updateCollaborationButtonVisibility();
}

void ViewerCollaborationLink::collaborationCanInteractChanged(bool canInteract) const {
    const auto viewer = _viewer.lock();
    if (!viewer) return;
    const auto& imaging = viewer->imagingServiceController();
    const auto model = imaging ? imaging->collaborationModel() : nullptr;
    // A host's right is not a grant anyone writes: its own user information holds none, which must not take the
    // host's input away when its share starts.
    if (model && viewer->collaboratingType() == CollaboratingTypeHost && !canInteract) {
        canInteract = true;
        // The model is corrected too, not just the local value, so that later readers such as the
        // toggle see the host's right. Should this write report a change back here, canInteract is
        // true by then and the branch is not entered again.
        model->setCollaborationCanInteract(true);
    }
    if (const auto controller = viewer->layoutController()) {
        controller->setCanInteract(canInteract);
        controller->updateInputTransmissionEnabled();
    }
    // The button depends on both the type and the right, so this handler and
    // collaboratingTypeChanged each refresh it.
    updateCollaborationButtonVisibility();
    viewer->closeImageViewerMenuAndStudyBrowser();
}

// ---------------------------------------------------------------------------------------------------- what a participant sees

void ViewerCollaborationLink::collaborationHostSharingImagesChanged(bool sharing) {
    const auto viewer = _viewer.lock();
    // A host or plain user never gets the notice, and its layout is not touched.
    if (!viewer || viewer->collaboratingType() != CollaboratingTypeParticipant) return;
    const auto& layout = viewer->layoutViewController();
    // There may be no layout view yet. The notice is still shown and removed without one; only the
    // hiding and fading are skipped.
    const auto layoutView = layout ? layout->view() : nullptr;
    if (!sharing) {
        // Hidden on every "not sharing", even a repeated one, so a layout that became visible in
        // between is covered again.
        if (layoutView) layoutView->setHidden(true);
        // One notice at a time: a repeated "not sharing" keeps the one shown.
        if (_hostNotSharingImagesMessage) return;
        _hostNotSharingImagesMessage = HostNotSharingImagesViewController::create();
        // The notice is sized to the viewer only if the viewer's view is loaded; the mask then
        // keeps it filling that view when the size changes.
        if (const auto root = viewer->viewIfLoaded()) {
            _hostNotSharingImagesMessage->view()->setFrame(root->bounds());
            _hostNotSharingImagesMessage->view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth |
                                                                      ui::AutoresizingFlexibleHeight);
        }
        showContentViewController(*viewer, _hostNotSharingImagesMessage);
        return;
    }
    // Only a layout that was taken away fades back in: a repeated "sharing" leaves the one shown alone.
    if (!_hostNotSharingImagesMessage && (!layoutView || !layoutView->isHidden())) return;
    // The notice is taken off the viewer while the member still holds it. Clearing the member then
    // lets a later "not sharing" create a new one.
    if (_hostNotSharingImagesMessage) {
        dismissContentViewController(*viewer, _hostNotSharingImagesMessage);
        _hostNotSharingImagesMessage.reset();
    }
    if (!layoutView) return;
    // Made transparent before it is unhidden, so the pictures do not flash at full strength before
    // the fade. The animation's closure shares ownership of the view.
    layoutView->setAlpha(0.0);
    layoutView->setHidden(false);
    ui::ViewAnimation::animateWithDuration(kLayoutFadeInDuration, [layoutView] { layoutView->setAlpha(1.0); });
}

void ViewerCollaborationLink::collaborationSessionDidChange(double aspectRatio) const {
    const auto viewer = _viewer.lock();
    if (const auto& layout = viewer ? viewer->layoutViewController() : nullptr) layout->setTargetAspectRatio(aspectRatio);
}

// ---------------------------------------------------------------------------------------------------- the button

void ViewerCollaborationLink::updateCollaborationButtonVisibility() const {
    const auto viewer = _viewer.lock();
    if (!viewer) return;
    const auto type = viewer->collaboratingType();
    auto items = viewer->navigationItemController();
    if (!items) return;
    const auto& imaging = viewer->imagingServiceController();
    // Anyone in a collaboration who may interact gets the enabled button, with a navigation state
    // by role; a participant who may not gets the disabled one. In the remaining cases, type none
    // or a host not allowed to interact, the bar is left alone: the return to the normal state
    // happens in collaborationSessionEndedMessage.
    if (imaging && imaging->isAllowedToInteract() && type != CollaboratingTypeNone) {
        // Both buttons are added under the same key, here and in toggleCollaborationAcetate, so a
        // change of key has to be made in all these places.
        items->addBarButtonItem(viewer->interactionEnabledButton(), CollaborationAcetateButtonKey);
        items->setNavigationState(type == CollaboratingTypeHost ? OrvixNavigationStateCollaborationHost
                                                                : OrvixNavigationStateCollaborationParticipantWithAcetate);
    } else if (type == CollaboratingTypeParticipant) {
        items->addBarButtonItem(viewer->interactionDisabledButton(), CollaborationAcetateButtonKey);
        items->setNavigationState(OrvixNavigationStateCollaborationParticipant);
    }
}

void ViewerCollaborationLink::toggleCollaborationAcetate() const {
    const auto viewer = _viewer.lock();
    if (!viewer) return;
    const auto& imaging = viewer->imagingServiceController();
    const auto model = imaging ? imaging->collaborationModel() : nullptr;
    if (!model) return;
    // The wish is the opposite of what the model holds now. Only a wish to turn input on is
    // checked against the grant.
    bool canInteract = !model->collaborationCanInteract();
    if (canInteract && !mayTurnInputOn(*imaging, viewer->collaboratingType())) {
        Logger::logInfo("The collaboration input stays off: the host has not granted it");
        // A refusal carries on instead of returning, so the model, the button and the layout
        // controller are all set to off. For a participant without a grant whose model says false,
        // the wish is true, becomes false here, and the disabled button is set again.
        canInteract = false;
    }
    model->setCollaborationCanInteract(canInteract);
    if (auto items = viewer->navigationItemController()) {
        items->addBarButtonItem(canInteract ? viewer->interactionEnabledButton() : viewer->interactionDisabledButton(),
                                CollaborationAcetateButtonKey);
        // No navigation state is set on this path, so the bar is told to update itself.
        items->updateNavigationBar();
    }
    if (const auto controller = viewer->layoutController()) {
        controller->updateInputTransmissionEnabled();
        controller->setCanInteract(canInteract);
    }
}

}  // namespace orvix
