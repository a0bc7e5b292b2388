/*
 * Starts, shows and stops the viewer's audio-video call. The features manager owns the call
 * screen, and whether it has one is the test for a running call throughout; the link keeps no call
 * state of its own. Changes of the observed session key lead to audioVideoSessionStartedChanged,
 * which reuses the same start and stop methods as direct callers.
 */
#include "Orvix/ViewerScreen/ViewerAudioVideoLink.h"

#include "Orvix/AudioVideo/TOVAudioVideoModel.h"
#include "Orvix/AudioVideo/TovAudioVideoViewController.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "platform/ui/View.h"

namespace orvix {

using namespace zentile;

namespace {
// The observation is registered under this exact text, so it has to match the key that the imaging
// session reports.
constexpr const char* kAudioVideoSessionStartedKey = "isAudioVideoSessionStarted";
}  // namespace

ViewerAudioVideoLink::ViewerAudioVideoLink(std::weak_ptr<ImagingViewController> viewer) : _viewer(std::move(viewer)) {}

void ViewerAudioVideoLink::startAudioVideo() const {
    const auto viewer = _viewer.lock();
    const auto& features = viewer ? viewer->featuresManager() : nullptr;
    if (!features) return;
    if (features->audioVideoViewController()) {
        stopAudioVideo();
        return;
    }
    const bool host = viewer->collaboratingType() == CollaboratingTypeHost;
    features->startAudioVideoAsHost(host, viewer->view()->bounds());
    // The call screen is read again after the start, and is shown only if the manager now has one.
    if (const auto& call = features->audioVideoViewController()) showContentViewController(*viewer, call);
    if (const auto& layout = viewer->layoutViewController()) layout->setIsAudioVideoVisible(true);
}

void ViewerAudioVideoLink::stopAudioVideo() const {
    const auto viewer = _viewer.lock();
    const auto& features = viewer ? viewer->featuresManager() : nullptr;
    if (!features) return;
    // Held by value, so the call screen stays alive here while it is taken off the viewer and the
    // manager ends the call.
    const auto call = features->audioVideoViewController();
    if (!call) return;
    dismissContentViewController(*viewer, call);
    features->stopAudioVideo();
    if (const auto& layout = viewer->layoutViewController()) layout->setIsAudioVideoVisible(false);
}

void ViewerAudioVideoLink::endAudioVideoSession() const {
    const auto viewer = _viewer.lock();
    const auto& features = viewer ? viewer->featuresManager() : nullptr;
    if (features && features->audioVideoViewController()) features->refreshAudioVideoSession();
    stopAudioVideo();
}

void ViewerAudioVideoLink::audioVideoSessionStartedChanged() const {
    const auto viewer = _viewer.lock();
    const auto& features = viewer ? viewer->featuresManager() : nullptr;
    const auto& imaging = viewer ? viewer->imagingServiceController() : nullptr;
    if (!features || !imaging) return;
    // The current state is read from the imaging session, not from the notification, so the
    // outcome depends on how things stand when this runs.
    if (!imaging->isAudioVideoSessionStarted()) {
        stopAudioVideo();
        return;
    }
    const auto& model = features->audioVideoModel();
    // Turning off is handled above for every role, but only a participant with a model goes on to
    // join.
    if (viewer->collaboratingType() != CollaboratingTypeParticipant || !model) return;
    if (const auto& shown = features->audioVideoViewController()) {
        if (shown->isForSessionId(model->avSessionId())) return;
        // The stop must come before the start, because startAudioVideo is a toggle: with a call
        // still shown it would end that call and return. If the shown call belongs to session A
        // and the model names B, A is stopped here and B started below.
        stopAudioVideo();
    }
    startAudioVideo();
}

void ViewerAudioVideoLink::observeAudioVideoSession() const {
    const auto viewer = _viewer.lock();
    const auto& imaging = viewer ? viewer->imagingServiceController() : nullptr;
    if (!imaging) return;
    std::weak_ptr<ImagingViewController> weak = _viewer;
    // The viewer is the observer: its destructor ends every observation of the imaging session it registered. The
    // link holds nothing but the viewer, so one made for the change acts as the viewer's own.
    imaging->addObserver(viewer, kAudioVideoSessionStartedKey, [weak](base::Object&, const std::string&) {
        // The viewer may be gone by the time a change arrives, and then nothing is built or
        // called.
        if (!weak.expired()) ViewerAudioVideoLink(weak).audioVideoSessionStartedChanged();
    });
}

}  // namespace orvix
