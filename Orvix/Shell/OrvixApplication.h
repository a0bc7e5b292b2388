#pragma once
// The one application object of the program. Besides the platform's application it owns the idle timer that
// ends an inactive session: every touch and every key press (which stands for a touch on the on-screen keyboard)
// starts a new idle period; the delegate (an OrvixApplicationTimeoutDelegate) is warned before the timeout and told
// of the timeout; a timeout that ran out in the background is told when the application becomes active again,
// without an alert.
//
// Schedule: the warning comes max(timeout - 30 s, timeout / 2) after the last activity and the timeout at the
// timeout itself, so that a short timeout still leaves time to act on the warning (from 60 s on the warning is
// 30 s before the timeout). A timeout of 0 switches the timer off; a negative one is logged and taken as 0.
//
// States: Off (no timer: timeout 0, in the background, or after a reported timeout), Counting (armed for the
// warning), Warned (armed for the timeout), Pending (ran out in the background, reported on becoming active unless
// cancelTimeout comes first). The timer is a repeating timer on the main run loop, on the installed clock.
//
// Main thread only: events, the lifecycle notifications and the timer all arrive there.
#include <memory>
#include <optional>

#include "platform/base/Value.h"
#include "platform/ui/Application.h"

namespace base {
class Timer;
struct Notification;
}

namespace orvix {

class OrvixApplicationTimeoutDelegate;

class OrvixApplication : public ui::Application {
public:
    using Ref = std::shared_ptr<OrvixApplication>;
    static Ref create();
    ~OrvixApplication() override;

    // Time left between the warning and the timeout for timeouts of 60 s and more.
    static constexpr double kWarningLeadTime = 30.0;

    bool hasWarned() const { return _hasWarned; }
    void setHasWarned(bool warned) { _hasWarned = warned; }
    bool processTimeoutOnDidBecomeActive() const { return _processTimeoutOnDidBecomeActive; }
    void setProcessTimeoutOnDidBecomeActive(bool flag) { _processTimeoutOnDidBecomeActive = flag; }
    double idleTimeout() const { return _idleTimeout; }
    void setIdleTimeout(double seconds);
    const std::optional<base::Date>& startTime() const { return _startTime; }
    const std::shared_ptr<base::Timer>& idleTimer() const { return _idleTimer; }

    // Seconds from the last activity to the warning.
    double calculateWarnInterval() const;
    void resetIdleTimer();
    void startIdleTimer();
    void cancelIdleTimer();
    void cancelTimeout();
    void idleTimerExceeded();
    void processWarning();
    void processTimeoutDisplayTimeoutAlert(bool displayTimeoutAlert);

    // The platform's dispatch, then any event (touches in any phase, a key press, a wheel's turn) resets the idle
    // timer.
    void sendEvent(const ui::Event& event) override;

    void applicationDidEnterBackgroundNotification(const base::Notification& notification);
    void applicationWillEnterForegroundNotification(const base::Notification& notification);
    void applicationDidBecomeActiveNotification(const base::Notification& notification);

    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixApplication() = default;
    void init();
    OrvixApplicationTimeoutDelegate* timeoutDelegate();

    bool _hasWarned = false;
    bool _processTimeoutOnDidBecomeActive = false;
    double _idleTimeout = 0;
    std::optional<base::Date> _startTime;
    std::shared_ptr<base::Timer> _idleTimer;
};

}  // namespace orvix
