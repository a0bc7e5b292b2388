#pragma once
// The time-to-first-slice timer: from the moment the user picks a study to the first image of it on screen.
//
// Starts and ends are announced anywhere in the application with the notification
// TimeToFirstSliceEventNotification ("TtfsState" 1 to start, 2 to end; "TtfsTime" the moment). The logger keeps
// the start and, on the end of a running measurement, hands the elapsed seconds to its delegate as the workflow
// action TtfsLogWorkflowAction ({"WorkflowActionType": 24, "ActionParam": seconds}), which the app controller sends
// to the server. A start replaces a running one; an end with nothing running, a second end, or anything else resets
// the logger, so a measurement is reported at most once.
//
// Notifications arrive on the posting thread; the state is changed under the logger's lock, and the delegate is
// called after the lock is released (so a delegate that posts another event does not deadlock). The delegate is
// held weakly.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace base {
struct Notification;
}

namespace orvix {

inline constexpr const char* TimeToFirstSliceEventNotification = "com.tovanelabz.orvix.TimeToFirstSliceEvent";
inline constexpr const char* TtfsStateKey = "TtfsState";
inline constexpr const char* TtfsTimeKey = "TtfsTime";
inline constexpr long TtfsLogWorkflowAction = 24;

// Whoever receives the measurement (the app controller).
class TtfsLoggerDelegate {
public:
    virtual ~TtfsLoggerDelegate() = default;
    virtual void performAction(const base::Dictionary& action) = 0;
};

class TtfsLogger : public base::Object {
public:
    enum State : unsigned long { Idle = 0, Started = 1, Finished = 2 };

    static std::shared_ptr<TtfsLogger> create();
    ~TtfsLogger() override;

    void onTimeToFirstSliceEvent(const base::Notification& notification);
    void calculateAndLogTime(const base::Date& date);
    void sendTtfsLogToServer(double seconds);
    // Posts a start with the current time.
    static void resetTtfsLogger();
    // 1 for "Started", 2 for "Finished" (either case), 0 for anything else.
    static unsigned long stateForString(const std::string& text);

    std::optional<base::Date> startTime() const;
    unsigned long currentState() const;
    std::shared_ptr<TtfsLoggerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<TtfsLoggerDelegate> delegate);

private:
    TtfsLogger() = default;

    mutable std::recursive_mutex _lock;
    std::optional<base::Date> _startTime;
    unsigned long _currentState = Idle;
    std::weak_ptr<TtfsLoggerDelegate> _delegate;
};

}  // namespace orvix
