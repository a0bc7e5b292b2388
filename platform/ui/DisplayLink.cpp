#include "platform/ui/DisplayLink.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/graphics/Screen.h"

namespace ui {

namespace {

// The links added to a run loop and not yet invalidated. Holding them here is what keeps a scheduled link (and
// so its target) alive, as the platform's run loop does.
struct Scheduled {
    struct Entry {
        std::shared_ptr<DisplayLink> link;
        const base::RunLoop* loop;
    };
    std::mutex lock;
    std::vector<Entry> links;  // in the order they were added
};

Scheduled& scheduled() {
    static auto* s = new Scheduled;  // lives as long as the process
    return *s;
}

std::atomic<bool> steppedByHand{false};

}  // namespace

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
    const long rate = Screen::mainScreen()->maximumFramesPerSecond();
    _refreshInterval = rate > 0 ? 1.0 / static_cast<double>(rate) : kRefreshInterval;
    {
        auto& s = scheduled();
        std::lock_guard<std::mutex> guard(s.lock);
        auto found = std::find_if(s.links.begin(), s.links.end(), [this](const auto& e) { return e.link.get() == this; });
        if (found != s.links.end()) {
            found->loop = &loop;
        } else {
            s.links.push_back({std::static_pointer_cast<DisplayLink>(shared_from_this()), &loop});
        }
    }
    schedule();
}

void DisplayLink::schedule() {
    if (_timer) _timer->invalidate();
    _timer.reset();
    if (!_valid || !_runLoop || steppedByHand.load()) return;
    std::weak_ptr<DisplayLink> weak = std::static_pointer_cast<DisplayLink>(shared_from_this());
    _timer = base::Timer::timer(_refreshInterval, true, [weak](base::Timer&) {
        if (auto link = weak.lock()) link->refresh();
    });
    _runLoop->addTimer(_timer);
}

void DisplayLink::refresh() {
    if (!_valid || _paused || !_target) return;
    if (++_refreshesSinceCall < _frameInterval) return;
    _refreshesSinceCall = 0;
    auto keep = shared_from_this();  // the call may invalidate the link and so release the registry's hold on it
    _timestamp = base::monotonicNow();
    auto target = _target;
    _selector.perform(*target, base::Value(keep));
}

void DisplayLink::setFrameInterval(long interval) {
    if (interval < 1) interval = 1;
    _frameInterval = interval;
    if (_refreshesSinceCall >= _frameInterval) _refreshesSinceCall = _frameInterval - 1;
}

void DisplayLink::invalidate() {
    if (!_valid) return;
    _valid = false;
    if (_timer) _timer->invalidate();
    _timer.reset();
    _runLoop.reset();
    auto target = std::move(_target);  // released after the registry's entry, outside its lock
    std::shared_ptr<DisplayLink> entry;
    {
        auto& s = scheduled();
        std::lock_guard<std::mutex> guard(s.lock);
        auto found = std::find_if(s.links.begin(), s.links.end(), [this](const auto& e) { return e.link.get() == this; });
        if (found != s.links.end()) {
            entry = std::move(found->link);
            s.links.erase(found);
        }
    }
}

namespace {

// The links added to the calling thread's loop, taken under the lock and used outside it.
std::vector<std::shared_ptr<DisplayLink>> linksOfCurrentLoop() {
    const base::RunLoop* loop = &base::RunLoop::current();
    auto& s = scheduled();
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<std::shared_ptr<DisplayLink>> out;
    for (const auto& entry : s.links)
        if (entry.loop == loop) out.push_back(entry.link);
    return out;
}

}  // namespace

void DisplayLink::setSteppedByHand(bool stepped) {
    steppedByHand.store(stepped);
    for (const auto& link : linksOfCurrentLoop()) link->schedule();
}

bool DisplayLink::isSteppedByHand() { return steppedByHand.load(); }

std::size_t DisplayLink::stepDisplay(int refreshes) {
    std::size_t stepped = 0;
    for (int i = 0; i < refreshes; ++i) {
        stepped = 0;
        for (const auto& link : linksOfCurrentLoop()) {
            if (!link->isValid()) continue;  // invalidated by an earlier link's call in this refresh
            link->refresh();
            ++stepped;
        }
    }
    return stepped;
}

std::size_t DisplayLink::activeLinkCount() {
    // Invalidation takes a link out of the registry, so every link listed is valid.
    return linksOfCurrentLoop().size();
}

}  // namespace ui
