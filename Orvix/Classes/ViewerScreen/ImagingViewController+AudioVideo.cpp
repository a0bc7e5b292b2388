// The viewer's audio-video call: the call screen of the features manager shown over the viewer as a child screen.
#include "AudioVideo/TovAudioVideoViewController.h"
#include "Logging/Logger.h"
#include "ImagingSession/ImagingServiceController.h"
#include "TovUIElements/ContentControllerPresentation.h"
#include "Viewer/TovLayoutViewController.h"
#include "ViewerScreen/ImagingViewController.h"
#include "ViewerScreen/OrvixFeaturesManager.h"

namespace {
// The property name observed on the imaging service controller; it must match the name that
// controller reports changes under.
constexpr const char* kAudioVideoSessionStartedKey = "isAudioVideoSessionStarted";
}  // namespace

// Works as a toggle: a call made while a call screen exists stops it instead of starting a second
// one.
void ImagingViewController::startAudioVideo() {
    if (!_featuresManager) return;
    if (_featuresManager->audioVideoViewController()) {
        stopAudioVideo();
        return;
    }
    // A participant and a user outside any collaboration both give false.
    const bool host = collaboratingType() == CollaboratingTypeHost;
    _featuresManager->startAudioVideoAsHost(host, view()->bounds());
    // Read again after the start, because the features manager may still have no call screen to
    // show.
    if (const auto& call = _featuresManager->audioVideoViewController()) showContentViewController(*this, call);
    if (_layoutViewController) _layoutViewController->setIsAudioVideoVisible(true);
}

void ImagingViewController::stopAudioVideo() {
    if (!_featuresManager) return;
    // A copy, so the controller outlives the manager's own reference while the call is being
    // stopped. Without a call screen nothing happens, so repeated stops are harmless.
    const auto call = _featuresManager->audioVideoViewController();
    if (!call) return;
    // The screen leaves the viewer before the manager ends the call.
    dismissContentViewController(*this, call);
    _featuresManager->stopAudioVideo();
    if (_layoutViewController) _layoutViewController->setIsAudioVideoVisible(false);
}

void ImagingViewController::endAudioVideoSession() {
    // The refresh needs the call screen, so it has to come before the stop.
    if (_featuresManager && _featuresManager->audioVideoViewController()) _featuresManager->refreshAudioVideoSession();
    stopAudioVideo();
}

// The new value is not read. Since startAudioVideo toggles, the first change opens a participant's
// call and the next one closes it. A host's viewer ignores the change.
void ImagingViewController::audioVideoSessionStartedChanged() {
    if (collaboratingType() == CollaboratingTypeParticipant && _featuresManager && _featuresManager->audioVideoModel())
        startAudioVideo();
}

void ImagingViewController::observeAudioVideoSession() {
    if (!_imagingServiceController) return;
    // The service keeps the callback, so a strong capture would keep the viewer alive with it.
    std::weak_ptr<ImagingViewController> weak = me();
    _imagingServiceController->addObserver(me(), kAudioVideoSessionStartedKey, [weak](base::Object&, const std::string&) {
        if (auto strong = weak.lock()) strong->audioVideoSessionStartedChanged();
    });
}
