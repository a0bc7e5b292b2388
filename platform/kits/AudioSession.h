#pragma once
// The process's audio session: whether the application's audio is active. The headless platform has no audio
// system to ask, so activation always succeeds; it is recorded (the state and every request in order) so that
// tests can read what the application asked for. Main thread only.
#include <memory>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Exception.h"

namespace kits {

class AudioSession : public base::Object {
public:
    static std::shared_ptr<AudioSession> sharedInstance();

    // Answers whether it succeeded; an error, when there is one, goes to the out place.
    bool setActive(bool active, base::Error* error = nullptr);
    bool isActive() const { return _active; }
    // Every setActive, in order.
    const std::vector<bool>& activationRequests() const { return _requests; }
    // Back to inactive with no requests recorded (tests).
    void reset();

private:
    AudioSession() = default;
    bool _active = false;
    std::vector<bool> _requests;
};

}  // namespace kits
