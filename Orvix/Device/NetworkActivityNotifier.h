#pragma once
// The platform's network-activity spinner for the application's requests: switched on at launch, it shows while
// requests of the HTTP client run for longer than 0.2 s. Code whose requests do not go through the HTTP client
// (the imaging session's framework connection) reports them with taskResumed and taskCompleted, in pairs.
// The notifications are posted on the caller's thread; the spinner changes on the main thread.
#include "platform/base/Object.h"

namespace orvix {

class NetworkActivityNotifier : public base::Object {
public:
    static constexpr double kActivationDelay = 0.2;
    static void startObservingNetworkActivity();
    static void taskResumed();
    static void taskCompleted();

private:
    NetworkActivityNotifier() = default;
};

}  // namespace orvix
