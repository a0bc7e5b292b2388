#pragma once
// Drives the application's network-activity indicator from the HTTP client's task notifications: every
// "task did resume" counts one more running request, every "task did complete" one less (never below none).
// While enabled, the indicator shows once requests have been running for the activation delay without a break
// (so a request shorter than that shows nothing) and hides as soon as none runs.
//
// The notifications may be posted on any thread; the count is kept under a lock and the indicator is changed on
// the main run loop, where the delay's timer also runs (on the installed clock).
//
// It is the HTTP client's facility and keeps that client's namespace, but lives with the UI layer, as what it
// drives is the application object's indicator.
#include <memory>
#include <mutex>

#include "platform/base/Object.h"
#include "platform/net/HTTPClient.h"

namespace base {
class Timer;
}

namespace net {

// The HTTP client's notifications of a request task starting and finishing (posted on the default center).
inline constexpr const char* NetworkActivityTaskDidResumeNotification = HTTPClientTaskDidResumeNotification;
inline constexpr const char* NetworkActivityTaskDidCompleteNotification = HTTPClientTaskDidCompleteNotification;

class NetworkActivityIndicatorManager : public base::Object {
public:
    static std::shared_ptr<NetworkActivityIndicatorManager> shared();
    ~NetworkActivityIndicatorManager() override;

    bool isEnabled() const;
    // Starts (or stops) listening; turning it off hides the indicator and forgets the count.
    void setEnabled(bool enabled);
    double activationDelay() const;
    void setActivationDelay(double seconds);
    long activityCount() const;
    bool isNetworkActivityIndicatorVisible() const;

private:
    NetworkActivityIndicatorManager() = default;
    void changeCount(long delta);
    // On the main thread: shows after the delay, or hides.
    void update();

    mutable std::mutex _lock;
    bool _enabled = false;
    double _activationDelay = 1.0;
    long _count = 0;
    std::shared_ptr<base::Timer> _activationTimer;
};

}  // namespace net
