#include "ui/DisplayLink.h"

#include "base/Clock.h"
#include "base/RunLoop.h"
#include "base/Timer.h"

namespace ui {

std::shared_ptr<DisplayLink> DisplayLink::displayLinkWithTarget(std::shared_ptr<base::Object> target,
                                                                base::Selector selector) {
    auto link = std::shared_ptr<DisplayLink>(new DisplayLink);
    link->_target = std::move(target);
    link->_selector = std::move(selector);
    return link;
}

DisplayLink::~DisplayLink() {
    if (_timer) _timer->invalidate();
}

void DisplayLink::addToRunLoop(base::RunLoop& loop) {
    if (!_valid) return;
    _runLoop = loop.handle();
    schedule();
}

void DisplayLink::schedule() {
    if (_timer) _timer->invalidate();
    _timer.reset();
    if (!_valid || !_runLoop) return;
    // The timer's block keeps the link alive while it is scheduled, as the loop keeps a display link.
    auto self = std::static_pointer_cast<DisplayLink>(shared_from_this());
    _timer = base::Timer::timer(kRefreshInterval * static_cast<double>(_frameInterval), true,
                                [self](base::Timer&) { self->tick(); });
    _runLoop->addTimer(_timer);
}

void DisplayLink::tick() {
    if (!_valid || _paused || !_target) return;
    auto keep = shared_from_this();  // the call may invalidate the link and so release the block that holds it
    _timestamp = base::monotonicNow();
    auto target = _target;
    _selector.perform(*target, base::Value(keep));
}

void DisplayLink::setFrameInterval(long interval) {
    if (interval < 1) interval = 1;
    if (interval == _frameInterval) return;
    _frameInterval = interval;
    if (_timer) schedule();
}

void DisplayLink::invalidate() {
    _valid = false;
    if (_timer) _timer->invalidate();
    _timer.reset();
    _target.reset();
    _runLoop.reset();
}

}  // namespace ui
