// The viewer in a shared (collaboration) session: its events, the rights, what a participant sees, the bar's
// collaboration button and navigation state.
#include "Collaboration/ZTCollaborationManager.h"
#include "Dictation/BaseDictationViewController.h"
#include "Dictation/OrvixDictationControlsViewController.h"
#include "Logging/Logger.h"
#include "Framework/ZTFramework.h"
#include "ImagingSession/ImagingServiceController.h"
#include "ImagingSession/ZTCollaborationManager+Orvix.h"
#include "Services/AppServices.h"
#include "TovUIElements/OrvixMainNavigationItemController.h"
#include "TovUIElements/OrvixWorkflowControllerDelegate.h"
#include "TovUIElements/ContentControllerPresentation.h"
#include "Viewer/HostNotSharingImagesViewController.h"
#include "Viewer/OrvixLayoutController.h"
#include "Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "Viewer/TovLayoutViewController.h"
#include "ViewerScreen/ImagingViewController.h"
#include "ViewerScreen/OrvixFeaturesManager.h"
#include "base/Bundle.h"
#include "ui/View.h"
#include "ui/ViewAnimation.h"

namespace {

constexpr std::int64_t kShowAlertAction = 21;
constexpr std::int64_t kSessionEndedAlertTag = 1;
constexpr std::int64_t kCollaborationFailedAlertTag = 2;
constexpr double kLayoutFadeInDuration = 0.5;
constexpr const char* kEndedByHostMessage = "The collaboration session has been ended by the host.";
constexpr const char* kRemovedByHostMessage = "The host has removed you from the collaboration session.";

std::string localized(const std::string& text) { return base::Bundle::mainBundle()->localizedString(text); }

// Whether this client may turn its input on: the grant lives in a participant's own user information, which
// only the host writes; a host (or a user outside a collaboration) has no grant to wait for.
bool mayTurnInputOn(const ImagingServiceController& imaging, std::uint64_t type) {
    if (type != CollaboratingTypeParticipant) return true;
    const auto manager = imaging.framework() ? imaging.framework()->collaborationManager() : nullptr;
    const auto own = manager && manager->isInitialized() ? manager->sessionId() : nullptr;
    return own && getSessionCanInteract(*manager, *own) && !getSessionIsRemoved(*manager, *own);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------- events

void ImagingViewController::collaborationStartedChanged(bool started) {
    if (_imagingServiceController) _imagingServiceController->updateMetadata();
    if (!started) {
        // The "false" of a session's first state, before any collaboration, ends nothing.
        if (!_collaborationHasStarted) return;
        _collaborationHasStarted = false;
        collaborationSessionEndedMessage(localized(kEndedByHostMessage));
        return;
    }
    _collaborationHasStarted = true;
    // The dictation controls make way for the shared session.
    const auto& dictation = _featuresManager ? _featuresManager->dictationViewController() : nullptr;
    const auto& controls = dictation ? dictation->dictationControlsController() : nullptr;
    if (controls && controls->parentViewController()) dismissContentViewController(*this, controls);
    if (collaboratingType() == CollaboratingTypeHost)
        if (auto items = navigationItemController()) items->setNavigationState(OrvixNavigationStateCollaborationHost);
}

void ImagingViewController::collaborationSessionHasBeenRemoved() {
    collaborationSessionEndedMessage(localized(kRemovedByHostMessage));
}

void ImagingViewController::collaborationSessionEndedMessage(const std::string& message) {
    if (collaboratingType() != CollaboratingTypeParticipant) {
        if (auto items = navigationItemController()) items->setNavigationState(OrvixNavigationStateNormal);
        if (_imagingServiceController) _imagingServiceController->updateMetadata();
        updateDictationButtonVisibility();
        return;
    }
    if (_imagingServiceController && _imagingServiceController->collaborationModel())
        _imagingServiceController->collaborationModel()->setCollaboratingType(CollaboratingTypeNone);
    if (_layoutViewController) _layoutViewController->detachView();
    disconnectAndCleanup();
    performWorkflowAction({{WorkflowActionTypeKey, kShowAlertAction},
                           {"AlertTag", kSessionEndedAlertTag},
                           {"AlertTitle", localized("Session Ended")},
                           {"AlertMessage", message},
                           {"AlertPositiveActionTitle", localized("OK")}});
}

void ImagingViewController::collaborationFailedWithMessage(const std::string& message) {
    if (_layoutViewController) _layoutViewController->stopProgressSpinner();
    performWorkflowAction({{WorkflowActionTypeKey, kShowAlertAction},
                           {"AlertTag", kCollaborationFailedAlertTag},
                           {"AlertTitle", localized("Collaboration Failed")},
                           {"AlertMessage", message},
                           {"AlertPositiveActionTitle", localized("OK")}});
}

// ---------------------------------------------------------------------------------------------------- rights

void ImagingViewController::collaboratingTypeChanged(std::uint64_t type) {
    // The visibility belongs to the shared session, which every participant's pictures show: a participant that
    // leaves or is removed (its type falls to none) leaves it as the host set it. Only the host hides it, and shows
    // it again once its collaboration no longer runs.
    if (const auto controller = layoutController()) {
        if (type == CollaboratingTypeHost) {
            controller->cmdSetConfidentialMetadataVisibility(false);
            _hidConfidentialMetadataAsHost = true;
        } else if (type == CollaboratingTypeNone && _hidConfidentialMetadataAsHost) {
            controller->cmdSetConfidentialMetadataVisibility(true);
            _hidConfidentialMetadataAsHost = false;
        }
    }
    if (auto tracker = studyContentInImageViewerTracker()) tracker->setCollaboratingType(type);
    updateCollaborationButtonVisibility();
}

void ImagingViewController::collaborationCanInteractChanged(bool canInteract) {
    const auto model = _imagingServiceController ? _imagingServiceController->collaborationModel() : nullptr;
    // A host's right is not a grant anyone writes: its own user information holds none, which must not take the
    // host's input away when its share starts.
    if (model && collaboratingType() == CollaboratingTypeHost && !canInteract) {
        canInteract = true;
        model->setCollaborationCanInteract(true);
    }
    if (const auto controller = layoutController()) {
        controller->setCanInteract(canInteract);
        controller->updateInputTransmissionEnabled();
    }
    updateCollaborationButtonVisibility();
    closeImageViewerMenuAndStudyBrowser();
}

// ---------------------------------------------------------------------------------------------------- what a participant sees

void ImagingViewController::collaborationHostSharingImagesChanged(bool sharing) {
    if (collaboratingType() != CollaboratingTypeParticipant) return;
    const auto layoutView = _layoutViewController ? _layoutViewController->view() : nullptr;
    if (!sharing) {
        if (layoutView) layoutView->setHidden(true);
        // One notice at a time: a repeated "not sharing" keeps the one shown.
        if (_hostNotSharingImagesMessage) return;
        _hostNotSharingImagesMessage = HostNotSharingImagesViewController::create();
        if (const auto root = viewIfLoaded()) {
            _hostNotSharingImagesMessage->view()->setFrame(root->bounds());
            _hostNotSharingImagesMessage->view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth |
                                                                      ui::AutoresizingFlexibleHeight);
        }
        showContentViewController(*this, _hostNotSharingImagesMessage);
        return;
    }
    // Only a layout that was taken away fades back in: a repeated "sharing" leaves the one shown alone.
    if (!_hostNotSharingImagesMessage && (!layoutView || !layoutView->isHidden())) return;
    if (_hostNotSharingImagesMessage) {
        dismissContentViewController(*this, _hostNotSharingImagesMessage);
        _hostNotSharingImagesMessage.reset();
    }
    if (!layoutView) return;
    layoutView->setAlpha(0.0);
    layoutView->setHidden(false);
    ui::ViewAnimation::animateWithDuration(kLayoutFadeInDuration, [layoutView] { layoutView->setAlpha(1.0); });
}

void ImagingViewController::collaborationSessionDidChange(double aspectRatio) {
    if (_layoutViewController) _layoutViewController->setTargetAspectRatio(aspectRatio);
}

// ---------------------------------------------------------------------------------------------------- the button

void ImagingViewController::updateCollaborationButtonVisibility() {
    const auto type = collaboratingType();
    auto items = navigationItemController();
    if (!items) return;
    if (_imagingServiceController && _imagingServiceController->isAllowedToInteract() && type != CollaboratingTypeNone) {
        items->addBarButtonItem(_interactionEnabledButton, CollaborationAcetateButtonKey);
        items->setNavigationState(type == CollaboratingTypeHost ? OrvixNavigationStateCollaborationHost
                                                                : OrvixNavigationStateCollaborationParticipantWithAcetate);
    } else if (type == CollaboratingTypeParticipant) {
        items->addBarButtonItem(_interactionDisabledButton, CollaborationAcetateButtonKey);
        items->setNavigationState(OrvixNavigationStateCollaborationParticipant);
    }
}

void ImagingViewController::toggleCollaborationAcetate() {
    const auto model = _imagingServiceController ? _imagingServiceController->collaborationModel() : nullptr;
    if (!model) return;
    bool canInteract = !model->collaborationCanInteract();
    if (canInteract && !mayTurnInputOn(*_imagingServiceController, collaboratingType())) {
        Logger::logInfo("The collaboration input stays off: the host has not granted it");
        canInteract = false;
    }
    model->setCollaborationCanInteract(canInteract);
    if (auto items = navigationItemController()) {
        items->addBarButtonItem(canInteract ? _interactionEnabledButton : _interactionDisabledButton,
                                CollaborationAcetateButtonKey);
        items->updateNavigationBar();
    }
    if (const auto controller = layoutController()) {
        controller->updateInputTransmissionEnabled();
        controller->setCanInteract(canInteract);
    }
}
