/*
 * Counts running requests from two notifications and turns the count into the application's
 * indicator, with a delay before showing and none before hiding. A notification reaches
 * changeCount on the thread that delivers it, which adjusts the count under the lock and then has
 * update run on the main thread. There update reads the count afresh, so several queued runs do no
 * harm: each acts on the state it finds. The lock guards the flag, the delay and the count; the
 * timer is handled by update and its callback on the main run loop.
 */
#include "platform/ui/NetworkActivityIndicatorManager.h"

#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/base/Timer.h"
#include "platform/ui/Application.h"

namespace net {

std::shared_ptr<NetworkActivityIndicatorManager> NetworkActivityIndicatorManager::shared() {
    // The heap-allocated pointer is never deleted, so the manager outlives the destruction of
    // static objects at exit.
    static auto* manager = new std::shared_ptr<NetworkActivityIndicatorManager>(new NetworkActivityIndicatorManager);
    return *manager;
}

NetworkActivityIndicatorManager::~NetworkActivityIndicatorManager() {
    if (_activationTimer) _activationTimer->invalidate();
}

bool NetworkActivityIndicatorManager::isEnabled() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _enabled;
}

void NetworkActivityIndicatorManager::setEnabled(bool enabled) {
    {
        std::lock_guard<std::mutex> guard(_lock);
        // An unchanged value returns here, so enabling twice does not add the observers twice and
        // count every request double.
        if (enabled == _enabled) return;
        _enabled = enabled;
        _count = 0;
    }
    auto center = base::NotificationCenter::defaultCenter();
    if (enabled) {
        // The blocks hold the manager weakly, so being registered does not keep it alive.
        std::weak_ptr<NetworkActivityIndicatorManager> weak =
            std::static_pointer_cast<NetworkActivityIndicatorManager>(shared_from_this());
        center->addObserver(weak, NetworkActivityTaskDidResumeNotification, nullptr, [weak](const base::Notification&) {
            if (auto self = weak.lock()) self->changeCount(1);
        });
        center->addObserver(weak, NetworkActivityTaskDidCompleteNotification, nullptr, [weak](const base::Notification&) {
            if (auto self = weak.lock()) self->changeCount(-1);
        });
    } else {
        center->removeObserver(this);
    }
    // A change of zero leaves the count alone but runs update, which hides the indicator and drops
    // a pending timer after disabling. The lock must be released by now, as changeCount takes the
    // same non-recursive mutex.
    changeCount(0);
}

double NetworkActivityIndicatorManager::activationDelay() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _activationDelay;
}

void NetworkActivityIndicatorManager::setActivationDelay(double seconds) {
    std::lock_guard<std::mutex> guard(_lock);
    // Negative values and NaN become 0. A timer already pending keeps the delay it was started
    // with.
    _activationDelay = seconds > 0 ? seconds : 0;
}

long NetworkActivityIndicatorManager::activityCount() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _count;
}

bool NetworkActivityIndicatorManager::isNetworkActivityIndicatorVisible() const {
    return ui::Application::sharedApplication()->isNetworkActivityIndicatorVisible();
}

void NetworkActivityIndicatorManager::changeCount(long delta) {
    {
        std::lock_guard<std::mutex> guard(_lock);
        // Stops at zero: a request already running when listening began is not in the count, and
        // its completion would otherwise take 0 to -1.
        _count = std::max(0L, _count + delta);
    }
    std::weak_ptr<NetworkActivityIndicatorManager> weak =
        std::static_pointer_cast<NetworkActivityIndicatorManager>(shared_from_this());
    auto run = [weak] {
        if (auto self = weak.lock()) self->update();
    };
    if (base::isMainThread())
        run();
    else
        base::RunLoop::main().post(run);
}

void NetworkActivityIndicatorManager::update() {
    bool active;
    double delay;
    {
        std::lock_guard<std::mutex> guard(_lock);
        active = _enabled && _count > 0;
        delay = _activationDelay;
    }
    auto app = ui::Application::sharedApplication();
    if (!active) {
        if (_activationTimer) _activationTimer->invalidate();
        _activationTimer.reset();
        app->setNetworkActivityIndicatorVisible(false);
        return;
    }
    // A pending timer is not restarted by further requests. With a delay of 1 second, requests
    // starting at 0 and 0.5 show the indicator at 1; if the count reaches zero at 0.6 and a new
    // request starts at 0.7, it shows at 1.7.
    if (app->isNetworkActivityIndicatorVisible() || _activationTimer) return;
    std::weak_ptr<NetworkActivityIndicatorManager> weak =
        std::static_pointer_cast<NetworkActivityIndicatorManager>(shared_from_this());
    _activationTimer = base::Timer::timer(delay, false, [weak](base::Timer&) {
        auto self = weak.lock();
        if (!self) return;
        // Cleared first, since a timer left here would make update believe a delay is still
        // pending and start no other.
        self->_activationTimer.reset();
        bool still;
        {
            std::lock_guard<std::mutex> guard(self->_lock);
            // Checked again because another thread may have lowered the count while its update
            // still waits in the main run loop.
            still = self->_enabled && self->_count > 0;
        }
        if (still) ui::Application::sharedApplication()->setNetworkActivityIndicatorVisible(true);
    });
    base::RunLoop::main().addTimer(_activationTimer);
}

}  // namespace net
