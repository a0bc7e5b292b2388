#pragma once
// A timer that fires at the display's refresh (60 Hz), or every n-th refresh (frameInterval).
//
// Like the platform's display link, it holds its target strongly, and once added to a run loop it stays alive
// until invalidated, however many references callers keep. The selector receives the display link (a Value
// holding it). While paused it skips refreshes. Ticks follow the installed clock, so tests step them by running
// the loop under a virtual clock. Used on one thread (the loop's).
#include <memory>

#include "base/Object.h"
#include "base/Selector.h"

namespace base {
class RunLoop;
class Timer;
}  // namespace base

namespace ui {

class DisplayLink : public base::Object {
public:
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
    double duration() const { return kRefreshInterval; }

private:
    DisplayLink() = default;
    void schedule();
    void tick();

    std::shared_ptr<base::Object> _target;
    base::Selector _selector;
    std::shared_ptr<base::Timer> _timer;
    std::shared_ptr<base::RunLoop> _runLoop;
    long _frameInterval = 1;
    bool _paused = false;
    bool _valid = true;
    double _timestamp = 0;
};

}  // namespace ui
