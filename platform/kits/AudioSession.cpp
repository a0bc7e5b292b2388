/*
 * Each activation request becomes the current state and is appended to a log, repeats included,
 * and the error argument is never written.
 */
#include "platform/kits/AudioSession.h"

namespace kits {

std::shared_ptr<AudioSession> AudioSession::sharedInstance() {
    static auto* shared = new std::shared_ptr<AudioSession>(new AudioSession);  // lives as long as the process
    return *shared;
}

bool AudioSession::setActive(bool active, base::Error*) {
    _requests.push_back(active);
    _active = active;
    return true;
}

void AudioSession::reset() {
    _active = false;
    _requests.clear();
}

}  // namespace kits
