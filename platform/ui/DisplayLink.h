#pragma once
// A timer that fires at the display's refresh, or every n-th refresh (frameInterval).
//
// Refreshes come at the main screen's rate (60 a second unless the screen says otherwise) from a timer on the run
// loop the link was added to, so they follow the installed clock and tests may run the loop under a virtual
// clock. Tests and benchmarks can also step the display by hand: while stepping by hand no link keeps a timer,
// and stepDisplay() delivers refreshes to every link added to the calling thread's loop, exactly as the timer
// would. A paused link lets refreshes pass without counting them.
//
// Like the platform's display link, it holds its target strongly, and once added to a run loop it stays alive
// until invalidated, however many references callers keep. The selector receives the display link (a Value
// holding it). Used on one thread (the loop's); the stepping switch and stepDisplay act on the calling thread's
// links.
#include <cstddef>
#include <memory>

#include "platform/base/Object.h"
#include "platform/base/Selector.h"

namespace base {
class RunLoop;
class Timer;
}  // namespace base

namespace ui {

class DisplayLink : public base::Object {
public:
    // The refresh period of a 60 Hz display.
    static constexpr double kRefreshInterval = 1.0 / 60.0;

    static std::shared_ptr<DisplayLink> displayLinkWithTarget(std::shared_ptr<base::Object> target,
                                                              base::Selector selector);
    ~DisplayLink() override;

    void addToRunLoop(base::RunLoop& loop);
    // Releases the target and stops for good.
    void invalidate();
    bool isValid() const { return _valid; }

    bool isPaused() const { return _paused; }
    void setPaused(bool paused) { _paused = paused; }
    // Refreshes per call, at least 1.
    long frameInterval() const { return _frameInterval; }
    void setFrameInterval(long interval);

    // The time of the last call, and one refresh.
    double timestamp() const { return _timestamp; }
    double duration() const { return _refreshInterval; }

    // One refresh of the display for this link: the target is called on every frameInterval-th one.
    void refresh();

    // Switches stepping by hand on or off; links already added to the calling thread's loop follow at once.
    static void setSteppedByHand(bool stepped);
    static bool isSteppedByHand();
    // Delivers that many refreshes to every valid link added to the calling thread's loop, in the order the links
    // were added (a link added during a step first sees the next refresh). Answers how many links were stepped
    // by the last refresh.
    static std::size_t stepDisplay(int refreshes = 1);
    // Valid links added to the calling thread's loop.
    static std::size_t activeLinkCount();

private:
    DisplayLink() = default;
    void schedule();

    std::shared_ptr<base::Object> _target;
    base::Selector _selector;
    std::shared_ptr<base::Timer> _timer;
    std::shared_ptr<base::RunLoop> _runLoop;
    long _frameInterval = 1;
    long _refreshesSinceCall = 0;
    double _refreshInterval = kRefreshInterval;
    bool _paused = false;
    bool _valid = true;
    double _timestamp = 0;
};

}  // namespace ui
