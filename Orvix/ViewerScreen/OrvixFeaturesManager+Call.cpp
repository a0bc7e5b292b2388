// The viewer's audio-video call: one call screen from each start to the next stop.
#include <optional>
#include <string>

#include "Orvix/AudioVideo/TOVAudioVideoModel.h"
#include "Orvix/AudioVideo/TovAudioVideoViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"

namespace orvix {

using namespace zentile;

void OrvixFeaturesManager::startAudioVideoAsHost(bool host, const ui::Rect& frame) {
    // A screen replaced while connected would keep the camera and microphone sending with nothing to show them.
    if (_audioVideoViewController) _audioVideoViewController->disconnect();
    _audioVideoViewController = TovAudioVideoViewController::create();
    _audioVideoViewController->setIsHost(host);
    _audioVideoViewController->view()->setFrame(frame);
    // Before the model has the call's details its texts are empty: the screen tries them, and the kit's refusal is
    // the screen's alert.
    std::optional<std::string> apiKey, sessionId, token;
    if (_audioVideoModel) {
        apiKey = _audioVideoModel->avApiKey();
        sessionId = _audioVideoModel->avSessionId();
        token = _audioVideoModel->avToken();
    }
    _audioVideoViewController->connectWithApiKey(apiKey, sessionId, token);
}

void OrvixFeaturesManager::stopAudioVideo() {
    if (!_audioVideoViewController) return;
    _audioVideoViewController->disconnect();
    _audioVideoViewController.reset();
}

void OrvixFeaturesManager::refreshAudioVideoSession() {
    if (_audioVideoViewController && _audioVideoModel) _audioVideoModel->getNewAudioVideoSessionId();
}

void OrvixFeaturesManager::updateAudioVideoFrame(const ui::Rect& frame) {
    if (!_audioVideoViewController) return;
    _audioVideoViewController->view()->setFrame(frame);
    _audioVideoViewController->resetSubviews();
}

}  // namespace orvix
