/*
 * Keeps each delayed call as a request in one process-wide list and as a one-shot timer on the
 * scheduling thread's run loop. The list owns the request, which owns its target and timer, while
 * the timer's callback refers back to it weakly. Firing and cancelling both take the request off
 * the list under the lock, then perform the action or stop the timer after releasing it.
 */
#include "platform/base/DelayedPerform.h"

#include <mutex>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"

namespace base {

namespace {

struct Request {
    std::shared_ptr<Object> target;
    Selector action;
    std::shared_ptr<Timer> timer;
};

struct Pending {
    std::mutex lock;
    std::vector<std::shared_ptr<Request>> requests;
};

Pending& pending() {
    static auto* p = new Pending;  // lives as long as the process
    return *p;
}

}  // namespace

void DelayedPerform::performAfterDelay(std::shared_ptr<Object> target, Selector action, double delay, Value argument) {
    if (!target || action.isNull()) return;
    auto request = std::make_shared<Request>();
    request->target = std::move(target);
    request->action = std::move(action);
    // A strong capture would close a cycle from request to timer to callback and back, keeping the
    // target alive after a cancellation.
    std::weak_ptr<Request> weak = request;
    request->timer = Timer::timer(delay > 0 ? delay : 0, false, [weak, argument](Timer&) {
        std::shared_ptr<Request> r;
        {
            auto& p = pending();
            std::lock_guard<std::mutex> guard(p.lock);
            r = weak.lock();
            if (!r) return;
            std::erase(p.requests, r);
        }
        // The lock is released by now, so the action may itself schedule or cancel calls;
        // std::mutex can't be locked twice by one thread.
        r->action.perform(*r->target, argument);
    });
    {
        auto& p = pending();
        std::lock_guard<std::mutex> guard(p.lock);
        // Listed before the timer joins the loop, so the callback finds its request however short
        // the delay.
        p.requests.push_back(request);
    }
    RunLoop::current().addTimer(request->timer);
}

void DelayedPerform::cancelPreviousPerformRequests(const Object* target, const Selector& action) {
    std::vector<std::shared_ptr<Request>> cancelled;  // released outside the lock
    {
        auto& p = pending();
        std::lock_guard<std::mutex> guard(p.lock);
        for (auto it = p.requests.begin(); it != p.requests.end();) {
            if ((*it)->target.get() == target && (action.isNull() || (*it)->action == action)) {
                cancelled.push_back(*it);
                it = p.requests.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& r : cancelled) r->timer->invalidate();
}

std::size_t DelayedPerform::pendingCount(const Object* target) {
    auto& p = pending();
    std::lock_guard<std::mutex> guard(p.lock);
    std::size_t n = 0;
    for (const auto& r : p.requests)
        if (r->target.get() == target) ++n;
    return n;
}

}  // namespace base
